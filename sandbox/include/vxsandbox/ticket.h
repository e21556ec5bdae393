// ticket.h - logon tickets: user, client, system id and expiry, signed with HMAC-SHA256.
#ifndef VXSANDBOX_TICKET_H
#define VXSANDBOX_TICKET_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxsandbox {

struct TicketIdentity {
  std::string user;
  std::string client;
  int64_t expiresAt = 0;  // seconds since the epoch
};

class TicketService {
 public:
  using Clock = std::chrono::system_clock;

  // key: the signing key's bytes (at least 16); lifetime: how long an issued ticket holds.
  TicketService(std::string key, std::string systemId, std::chrono::seconds lifetime);

  std::string Issue(const std::string& user, const std::string& client, Clock::time_point now = Clock::now()) const;
  // The identity of a ticket whose signature holds, that this system issued and that has not
  // expired at now; nullopt otherwise, with the reason in *why when given.
  std::optional<TicketIdentity> Verify(std::string_view ticket, Clock::time_point now = Clock::now(),
                                       std::string* why = nullptr) const;

 private:
  std::string Sign(std::string_view payload) const;

  std::string key_;
  std::string systemId_;
  std::chrono::seconds lifetime_;
};

// Hexadecimal text to bytes; nullopt for an odd length or a character that is not a hex digit.
std::optional<std::string> DecodeHex(std::string_view hex);

}  // namespace vxsandbox

#endif
