// base64.h - base64 text for hashes and tickets.
#ifndef VXSANDBOX_BASE64_H
#define VXSANDBOX_BASE64_H

#include <optional>
#include <string>
#include <string_view>

namespace vxsandbox {

// Standard alphabet with padding, or URL-safe without padding.
std::string EncodeBase64(std::string_view bytes, bool urlSafe);
// nullopt for any character outside the alphabet or a length that cannot be.
std::optional<std::string> DecodeBase64(std::string_view text, bool urlSafe);

}  // namespace vxsandbox

#endif
