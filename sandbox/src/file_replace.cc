/*
 * Replaces a file by writing a temporary one beside it and renaming that into place. Until the
 * rename the target is untouched, and a failed write, flush or rename removes the temporary file
 * before the message is returned.
 */
#include "file_replace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vxsandbox {

namespace {

std::string Failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::string ReplaceFileOwnerOnly(const std::filesystem::path& target, const std::string& content) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return target.string() + " is a symbolic link; it is not replaced";
  // The temporary file must share the target's file system, as rename cannot cross to another. A
  // bare file name has no parent, hence ".".
  std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::random_device random;
  std::filesystem::path temp;
  int fd = -1;
  // Only a name already taken is worth another random number; other errors end the attempt at
  // once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Failure("cannot create", temp, errno);
  }
  if (fd < 0) return Failure("cannot create", temp, EEXIST);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close and unlink can overwrite it; a write of 0 bytes sets none, so
      // EIO stands in.
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return Failure("cannot write", temp, e);
    }
    // write may take only part of the content; the loop goes on from there.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return Failure("cannot write", temp, e);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return Failure("cannot replace", target, e);
  }
  return "";
}

}  // namespace vxsandbox
