/*
 * Issues and verifies tickets that carry a user, client, system id and expiry under an HMAC-SHA256
 * signature. Issue joins the four values with line breaks, signs them and writes prefix, payload
 * and signature as three parts separated by dots. Verify undoes these steps in reverse and splits
 * the payload only after the signature has matched. No record of issued tickets is kept here, so
 * the key, the system id and the clock decide. The payload is encoded, not encrypted.
 */
#include <vxsandbox/ticket.h>

#include "base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <vector>

namespace vxsandbox {

namespace {

constexpr char kPrefix[] = "VXT1";
constexpr size_t kMacBytes = 32;

void SetWhy(std::string* why, const char* text) {
  if (why) *why = text;
}

}  // namespace

// An odd length or a non-hex character gives nullopt, while empty input gives an empty string.
// "4a" becomes 4 * 16 + 10 = 74, the letter J.
std::optional<std::string> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The lifetime sets the expiry in Issue and also bounds what Verify accepts, so a service set up
// with a shorter one refuses older tickets that still have longer to run.
TicketService::TicketService(std::string key, std::string systemId, std::chrono::seconds lifetime)
    : key_(std::move(key)), systemId_(std::move(systemId)), lifetime_(lifetime) {
  if (key_.size() < 16) throw std::invalid_argument("the ticket key must have at least 16 bytes");
}

std::string TicketService::Sign(std::string_view payload) const {
  // The prefix is signed too, so that a signature never serves another kind of text.
  std::string input = std::string(kPrefix) + "\n" + std::string(payload);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
            reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length) ||
      length != kMacBytes)
    throw std::runtime_error("HMAC-SHA256 failed");
  // The signature is raw bytes that may include zeros, so the length must be passed along.
  return std::string(reinterpret_cast<char*>(mac), length);
}

// A line break inside user or client would add a fifth part, which Verify refuses.
std::string TicketService::Issue(const std::string& user, const std::string& client, Clock::time_point now) const {
  int64_t expiry = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + lifetime_.count();
  std::string payload = user + "\n" + client + "\n" + systemId_ + "\n" + std::to_string(expiry);
  return std::string(kPrefix) + "." + EncodeBase64(payload, true) + "." + EncodeBase64(Sign(payload), true);
}

std::optional<TicketIdentity> TicketService::Verify(std::string_view ticket, Clock::time_point now,
                                                    std::string* why) const {
  size_t first = ticket.find('.');
  // Without a first dot, second is npos too, so one test below covers both.
  size_t second = first == std::string_view::npos ? first : ticket.find('.', first + 1);
  if (second == std::string_view::npos || ticket.substr(0, first) != kPrefix ||
      ticket.find('.', second + 1) != std::string_view::npos) {
    SetWhy(why, "not a ticket of this system");
    return std::nullopt;
  }
  auto payload = DecodeBase64(ticket.substr(first + 1, second - first - 1), true);
  auto mac = DecodeBase64(ticket.substr(second + 1), true);
  // The length must be checked here, since the comparison below reads kMacBytes from both buffers.
  if (!payload || !mac || mac->size() != kMacBytes) {
    SetWhy(why, "not a ticket of this system");
    return std::nullopt;
  }
  std::string expected = Sign(*payload);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
  // much of a signature matched.
  if (CRYPTO_memcmp(expected.data(), mac->data(), kMacBytes) != 0) {
    SetWhy(why, "the signature does not hold");
    return std::nullopt;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = payload->find('\n', start);
    // Empty pieces are kept, so an empty client still counts as one of the four parts.
    parts.push_back(payload->substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  // Eighteen digits always fit in 64 bits, so stoll below cannot throw.
  if (parts.size() != 4 || parts[0].empty() || parts[3].empty() || parts[3].size() > 18 ||
      parts[3].find_first_not_of("0123456789") != std::string::npos) {
    SetWhy(why, "not a ticket of this system");
    return std::nullopt;
  }
  if (parts[2] != systemId_) {
    SetWhy(why, "issued by another system");
    return std::nullopt;
  }
  TicketIdentity id{parts[0], parts[1], std::stoll(parts[3])};
  const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The expiry second itself is too late: a ticket expiring at 1000 is last accepted at 999.
  if (nowSeconds >= id.expiresAt) {
    SetWhy(why, "the ticket has expired");
    return std::nullopt;
  }
  // No ticket this service issued outlives its lifetime; one that claims to was not issued here.
  if (id.expiresAt > nowSeconds + lifetime_.count()) {
    SetWhy(why, "its expiry lies beyond the ticket lifetime");
    return std::nullopt;
  }
  return id;
}

}  // namespace vxsandbox
