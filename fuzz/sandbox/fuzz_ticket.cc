// Logon tickets from arbitrary bytes (a caller's MYSAPSSO2): verification never crashes, never
// accepts a ticket this system did not sign, and a ticket it issues for any user and client
// verifies to exactly that identity or, when the names could be confused with the ticket's own
// separators, not at all.
#include <vxsandbox/ticket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const vxsandbox::TicketService& Service() {
  static const vxsandbox::TicketService service(std::string(32, 'k'), "SBX", std::chrono::seconds(3600));
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto now = vxsandbox::TicketService::Clock::time_point(std::chrono::seconds(1700000000));
  std::string why;
  if (auto id = Service().Verify(text, now, &why)) {
    // Only a ticket that reproduces byte for byte can carry a valid signature.
    auto issuedAt = now - std::chrono::seconds(3600) + std::chrono::seconds(id->expiresAt - 1700000000);
    if (Service().Issue(id->user, id->client, issuedAt) != text) std::abort();
  } else if (why.empty()) {
    std::abort();
  }

  // The input cut at its first NUL into a user and a client.
  size_t cut = text.find('\0');
  std::string user(text.substr(0, cut));
  std::string client(cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));
  std::string ticket = Service().Issue(user, client, now);
  auto id = Service().Verify(ticket, now);
  bool plain = !user.empty() && user.find('\n') == std::string::npos && client.find('\n') == std::string::npos;
  if (plain != id.has_value()) std::abort();
  if (id && (id->user != user || id->client != client)) std::abort();
  return 0;
}
