// password_hash.h - password hashes of the users file: PBKDF2 with HMAC-SHA256.
#ifndef VXSANDBOX_PASSWORD_HASH_H
#define VXSANDBOX_PASSWORD_HASH_H

#include <string>
#include <string_view>

namespace vxsandbox {

constexpr unsigned kDefaultPasswordIterations = 100000;

// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>" with a fresh random salt.
// Throws std::runtime_error when no random salt can be had.
std::string HashPassword(std::string_view password, unsigned iterations = kDefaultPasswordIterations);

// True when password matches the hash; false for a wrong password and for a malformed hash.
// The comparison takes the same time wherever the first difference lies.
bool VerifyPassword(std::string_view password, std::string_view hash);

// "" when the text is a well-formed hash, otherwise what is wrong with it.
std::string CheckPasswordHash(std::string_view hash);

}  // namespace vxsandbox

#endif
