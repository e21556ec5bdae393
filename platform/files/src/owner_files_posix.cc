/*
 * Opens, creates and replaces files and makes folders with exact permissions, on POSIX calls that
 * refuse links and special files. Writing in place tries an existing file first and creates one
 * only when the name is absent, repeating when the name changes in between. Whole-file replacement
 * runs Begin, writes to stream(), then Commit; Discard, which the destructor also runs, cleans up
 * whatever was not committed. Internal helpers report failure through both *why and errno, and the
 * retry loop steers by errno, so it has to survive the building of messages.
 */
#include "vxfiles/owner_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vxfiles {

namespace {

constexpr unsigned kPermissionBits = 0666;

// Messages are all stored here, so the null test for why is needed only once.
void Say(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

void SayCannot(std::string* why, const char* what, const std::string& path, int error) {
  Say(why, std::string("cannot ") + what + " " + path + ": " + ErrorText(error));
}

void SayRefused(std::string* why, const std::string& path, const char* reason) {
  Say(why, "refusing " + path + ": " + reason);
}

// Closes a descriptor on every path that does not hand it on.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int get() const { return fd_; }
  // Hands ownership to the caller: with fd_ at -1 the destructor closes nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opening never blocks (a FIFO planted at the name would hold us until a reader came); the flag
// is cleared once the descriptor is known to be a regular file.
bool ClearNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int OpenExisting(const std::string& path, int flags, WriteMode mode, std::string* why) {
  ScopedDescriptor fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    // Saved first, because building the message may overwrite errno, and OpenOwnerDescriptor tests
    // it for ENOENT.
    const int error = errno;
    // O_NOFOLLOW yields ELOOP for a link. Opening for writing yields EISDIR for a folder and, with
    // O_NONBLOCK, ENXIO for a FIFO that has no reader.
    if (error == ELOOP)
      SayRefused(why, path, "it is a symbolic link");
    else if (error == EISDIR || error == ENXIO)
      SayRefused(why, path, "it is not a regular file");
    else
      SayCannot(why, "open", path, error);
    errno = error;
    return -1;
  }
  // Inspects the open descriptor rather than the name, so the answer holds for the very file that
  // will be written even if the name is changed meanwhile.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    SayCannot(why, "inspect", path, errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    SayRefused(why, path, "it is not a regular file");
    return -1;
  }
  // Truncated only now: nothing but a regular file we have opened ever loses its contents.
  if (!ClearNonBlocking(fd.get()) || (mode == WriteMode::kTruncate && ::ftruncate(fd.get(), 0) != 0)) {
    SayCannot(why, "open", path, errno);
    return -1;
  }
  return fd.release();
}

int CreateNew(const std::string& path, int flags, unsigned createMode, std::string* why) {
  // O_EXCL makes creation fail on a name that already exists, a dangling link included. The file
  // starts at 0600 and gets wider rights only through the fchmod below.
  ScopedDescriptor fd(::open(path.c_str(), flags | O_CREAT | O_EXCL, kOwnerFileMode));
  if (fd.get() < 0) {
    const int error = errno;
    // EEXIST gets no message: it means someone else created the name first, and the caller goes
    // round again.
    if (error != EEXIST) SayCannot(why, "create", path, error);
    errno = error;
    return -1;
  }
  // The umask may have taken bits away, or the setting grants more than the creation mode.
  if (::fchmod(fd.get(), createMode & kPermissionBits) != 0 || !ClearNonBlocking(fd.get())) {
    SayCannot(why, "create", path, errno);
    return -1;
  }
  return fd.release();
}

}  // namespace

int OpenOwnerDescriptor(const std::string& path, WriteMode mode, std::string* why, unsigned createMode) {
  const int flags =
      O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | (mode == WriteMode::kAppend ? O_APPEND : 0);
  // The name may come and go between the two opens; a few rounds settle it.
  for (int round = 0; round < 3; ++round) {
    int fd = OpenExisting(path, flags, mode, why);
    // Only ENOENT leads on to creation; success and other errors end the search here.
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = CreateNew(path, flags, createMode, why);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // Three rounds without a result have no single system error to report, so EAGAIN stands in for
  // one.
  SayCannot(why, "open", path, EAGAIN);
  return -1;
}

std::FILE* OpenOwnerFile(const std::string& path, WriteMode mode, std::string* why, unsigned createMode) {
  ScopedDescriptor fd(OpenOwnerDescriptor(path, mode, why, createMode));
  if (fd.get() < 0) return nullptr;
  // Unlike fopen, fdopen with "w" does not truncate; OpenExisting has already done that.
  std::FILE* stream = ::fdopen(fd.get(), mode == WriteMode::kAppend ? "a" : "w");
  if (stream == nullptr) {
    SayCannot(why, "open", path, errno);
    return nullptr;
  }
  // The stream now owns the descriptor and fclose will close it; keeping it here would close it
  // twice.
  fd.release();
  return stream;
}

bool MakeOwnerFolder(const std::string& path, std::string* why) {
  if (::mkdir(path.c_str(), kOwnerFolderMode) != 0) {
    // The stat below may overwrite errno.
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    if (error == EEXIST)
      SayRefused(why, path, "it is not a folder");
    else
      SayCannot(why, "create folder", path, error);
    return false;
  }
  // The umask may have taken the owner's own rights away.
  ScopedDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0 || ::fchmod(fd.get(), kOwnerFolderMode) != 0) {
    SayCannot(why, "create folder", path, errno);
    return false;
  }
  return true;
}

unsigned TraceFileMode() {
  const char* setting = std::getenv("VORLINKEX_TRACE_MODE");
  if (setting == nullptr || *setting == '\0') return kOwnerFileMode;
  unsigned mode = 0;
  for (const char* p = setting; *p != '\0'; ++p) {
    // The range test comes before the multiplication, so a long digit string cannot overflow: the
    // value stays at or below 07777.
    if (*p < '0' || *p > '7' || mode > 0777) return kOwnerFileMode;
    mode = mode * 8 + static_cast<unsigned>(*p - '0');
  }
  // "0640" is accepted. "0440" lacks owner writing and "0700" has an execute bit, so both give
  // 0600.
  const bool ownerReadsAndWrites = (mode & 0600) == 0600;
  const bool nothingBeyond = (mode & ~kPermissionBits) == 0;
  return ownerReadsAndWrites && nothingBeyond ? mode : kOwnerFileMode;
}

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin(const std::string& path, std::string* why, unsigned createMode) {
  // Beginning again drops an uncommitted replacement, temporary file included.
  Discard();
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      SayRefused(why, path, "it is a symbolic link");
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      SayRefused(why, path, "it is not a regular file");
      return false;
    }
  } else if (errno != ENOENT) {
    SayCannot(why, "inspect", path, errno);
    return false;
  }

  // ".<name>.XXXXXX" beside the target, so that the rename stays within one file system.
  const std::string::size_type slash = path.rfind('/');
  // The slash stays with the folder: "logs/a.txt" gives "logs/.a.txt.XXXXXX", and a bare "a.txt"
  // gives ".a.txt.XXXXXX" in the working directory.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  // mkostemp writes the chosen name over the X characters, hence the writable buffer.
  ScopedDescriptor fd(::mkostemp(&temporary[0], O_CLOEXEC));
  if (fd.get() < 0) {
    SayCannot(why, "create a temporary file for", path, errno);
    return false;
  }
  std::FILE* stream = nullptr;
  if (::fchmod(fd.get(), createMode & kPermissionBits) != 0 || (stream = ::fdopen(fd.get(), "wb")) == nullptr) {
    SayCannot(why, "create a temporary file for", path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  fd.release();
  target_ = path;
  temporary_ = std::move(temporary);
  stream_ = stream;
  return true;
}

bool FileReplacement::Commit(std::string* why) {
  if (stream_ == nullptr) {
    Say(why, "nothing to replace " + target_ + " with");
    return false;
  }
  std::FILE* stream = stream_;
  // Cleared before anything can fail, so that a later Discard does not close the stream again.
  stream_ = nullptr;
  // Flushing to disk comes before the rename, so the target's name does not move to contents that
  // are still incomplete.
  bool written = std::fflush(stream) == 0 && !std::ferror(stream) && ::fsync(::fileno(stream)) == 0;
  int error = errno;
  // fclose runs even after a failed write, to free the stream, but its error counts only when
  // nothing failed earlier.
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    if (written) error = errno;
    SayCannot(why, "write", target_, error);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  // After the rename the temporary name is no longer ours, so Discard must not unlink it.
  temporary_.clear();
  return true;
}

void FileReplacement::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* why, unsigned createMode) {
  FileReplacement replacement;
  if (!replacement.Begin(path, why, createMode)) return false;
  // Written as one item, so any short write returns 0. Empty contents skip the call, which would
  // return 0 as well, and Commit then leaves an empty file.
  if (!contents.empty() && std::fwrite(contents.data(), contents.size(), 1, replacement.stream()) != 1) {
    SayCannot(why, "write", path, errno);
    return false;
  }
  return replacement.Commit(why);
}

}  // namespace vxfiles
