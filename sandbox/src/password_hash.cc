/*
 * Turns passwords into PBKDF2-SHA256 text of the form scheme$iterations$salt$hash and checks
 * passwords against such text. HashPassword draws a random salt, so hashing one password twice
 * gives different texts. Verification parses the text, derives again with the salt and count found
 * in it and compares the two hashes.
 */
#include <vxsandbox/password_hash.h>

#include "base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vxsandbox {

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr unsigned kMinIterations = 1000;
// The count in a stored text sets the cost of a check, so it is bounded above too. The messages
// below spell out both limits and must change with them.
constexpr unsigned kMaxIterations = 10000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

struct ParsedHash {
  unsigned iterations = 0;
  std::string salt;
  std::string hash;
};

// Empty parts are kept: "a$$b" gives three parts and an empty text gives one.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

// Returns an empty string on success, else the reason for refusal; out is written only on success.
std::string Parse(std::string_view text, ParsedHash* out) {
  std::vector<std::string_view> parts = Split(text, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return "is not of the form pbkdf2-sha256$iterations$salt$hash";
  // At most 8 digits keep the number below 100000000, so stoul cannot overflow, and the digit test
  // refuses the signs and blanks stoul would accept.
  if (parts[1].empty() || parts[1].size() > 8 || parts[1].find_first_not_of("0123456789") != std::string_view::npos)
    return "has no valid iteration count";
  unsigned long n = std::stoul(std::string(parts[1]));
  if (n < kMinIterations || n > kMaxIterations) return "has an iteration count outside 1000 to 10000000";
  auto salt = DecodeBase64(parts[2], false);
  auto hash = DecodeBase64(parts[3], false);
  if (!salt || salt->size() < 8) return "has no valid salt";
  // The exact size matters because VerifyPassword compares kHashBytes bytes without looking at the
  // length.
  if (!hash || hash->size() != kHashBytes) return "has no valid hash";
  out->iterations = static_cast<unsigned>(n);
  out->salt = *salt;
  out->hash = *hash;
  return "";
}

std::string Derive(std::string_view password, const std::string& salt, unsigned iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

std::string HashPassword(std::string_view password, unsigned iterations) {
  if (iterations < kMinIterations || iterations > kMaxIterations)
    throw std::invalid_argument("the iteration count must be 1000 to 10000000");
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes for a password salt");
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + EncodeBase64(salt, false) + "$" +
         EncodeBase64(Derive(password, salt, iterations), false);
}

bool VerifyPassword(std::string_view password, std::string_view hash) {
  ParsedHash parsed;
  if (!Parse(hash, &parsed).empty()) return false;
  std::string derived = Derive(password, parsed.salt, parsed.iterations);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much
  // of the hash matched.
  return CRYPTO_memcmp(derived.data(), parsed.hash.data(), kHashBytes) == 0;
}

std::string CheckPasswordHash(std::string_view hash) {
  ParsedHash parsed;
  return Parse(hash, &parsed);
}

}  // namespace vxsandbox
