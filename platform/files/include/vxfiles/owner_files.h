// Files and folders that only their owner may read, created without following a planted link.
//
// Every writer of the library, the runtime and the sandbox creates its files here: a file is created
// with owner-only permissions and a folder with 0700 whatever the umask, the last component of a path
// is never followed when it is a symbolic link, and a name that holds a link or anything but a regular
// file is refused. Contents that replace a whole file go to a temporary file beside it, which is
// renamed over the old one only once it is complete and flushed. This header is the whole interface;
// a port to another platform replaces owner_files_posix.cc.
#ifndef VXFILES_OWNER_FILES_H
#define VXFILES_OWNER_FILES_H

#include <cstdio>
#include <string>
#include <string_view>

namespace vxfiles {

constexpr unsigned kOwnerFileMode = 0600;
constexpr unsigned kOwnerFolderMode = 0700;

// What an existing regular file at the name keeps: its contents dropped, or new bytes appended.
enum class WriteMode { kTruncate, kAppend };

// Opens path for writing and returns a close-on-exec descriptor, or -1 with the reason in *why
// (why may be null). A file that does not exist yet is created with createMode exactly (only the
// permission bits 0666 count); an existing regular file keeps its permissions.
[[nodiscard]] int OpenOwnerDescriptor(const std::string& path, WriteMode mode, std::string* why,
                                      unsigned createMode = kOwnerFileMode);

// The same as a stdio stream; null with the reason in *why.
[[nodiscard]] std::FILE* OpenOwnerFile(const std::string& path, WriteMode mode, std::string* why,
                                       unsigned createMode = kOwnerFileMode);

// Creates one folder with mode 0700 exactly. True when path names a folder afterwards (it may have
// existed before, with its own permissions); false with the reason in *why.
[[nodiscard]] bool MakeOwnerFolder(const std::string& path, std::string* why);

// The permissions trace files are created with: the octal value of VORLINKEX_TRACE_MODE when it is
// set to one that grants the owner reading and writing and nothing beyond 0666, else 0600.
unsigned TraceFileMode();

// Replaces a file's whole contents: writes go to a temporary file in the same folder, which Commit
// flushes to disk and renames over path. Until then path keeps its previous contents; a replacement
// that is not committed (any failure, or destruction) removes its temporary file.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing path. Refused when path names a link or anything but a regular file, or when
  // no temporary file can be created beside it; the reason goes to *why.
  [[nodiscard]] bool Begin(const std::string& path, std::string* why, unsigned createMode = kOwnerFileMode);
  // The temporary file to write to; null before Begin and after Commit or Discard.
  std::FILE* stream() const { return stream_; }
  // Flushes, closes and renames over the target. On failure the temporary file is removed, the
  // target is left as it was, and the reason goes to *why.
  [[nodiscard]] bool Commit(std::string* why);
  // Gives up: removes the temporary file.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Replaces path's contents with contents in one step, as FileReplacement does.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* why,
                                       unsigned createMode = kOwnerFileMode);

}  // namespace vxfiles

#endif  // VXFILES_OWNER_FILES_H
