// file_replace.h - replacing a file whole, owner-only, never through a symbolic link.
#ifndef VXSANDBOX_FILE_REPLACE_H
#define VXSANDBOX_FILE_REPLACE_H

#include <filesystem>
#include <string>

namespace vxsandbox {

// Writes content to a new temporary file in the target's folder (mode 0600, created
// exclusively, not following links), flushes it to disk and renames it over the target, so
// that a reader or a crash sees the old file or the new one, never a part. A target that is a
// symbolic link is refused. Returns "" on success, otherwise what went wrong.
std::string ReplaceFileOwnerOnly(const std::filesystem::path& target, const std::string& content);

}  // namespace vxsandbox

#endif
