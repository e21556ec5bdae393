// Password hashes and logon tickets.
#include <vxsandbox/password_hash.h>
#include <vxsandbox/ticket.h>

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

// A stored hash carries its own scheme and iteration count, so verifying needs nothing but the
// password and that text. Letter case and a trailing blank both count.
TEST(PasswordHash, VerifiesOnlyTheRightPassword) {
  std::string hash = HashPassword("Welcome1", 1000);
  EXPECT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(VerifyPassword("Welcome1", hash));
  EXPECT_FALSE(VerifyPassword("welcome1", hash));
  EXPECT_FALSE(VerifyPassword("Welcome1 ", hash));
  EXPECT_FALSE(VerifyPassword("", hash));
  // An empty string means that the hash is well formed; otherwise the text names the problem.
  EXPECT_EQ(CheckPasswordHash(hash), "");
}

// The same password gives two different texts, so stored hashes cannot be compared with each
// other; use VerifyPassword.
TEST(PasswordHash, SaltDiffersEachTime) { EXPECT_NE(HashPassword("same", 1000), HashPassword("same", 1000)); }

TEST(PasswordHash, MalformedHashesNeverVerify) {
  std::string good = HashPassword("pw", 1000);
  // The scheme name has 13 characters, so the first dollar sign is at index 13 and the count 1000
  // at 14 to 17. Searching from 15 therefore finds the second dollar sign, at 18.
  std::string parts = good.substr(good.find('$', 15));  // "$salt$hash"
  // Each entry breaks one thing: no format at all, another scheme, too low or unreadable a count,
  // an undecodable salt, a part too many, or a hash cut short.
  const std::string bad[] = {"",
                             "Welcome1",
                             "pbkdf2-sha1$1000" + parts,
                             "pbkdf2-sha256$10" + parts,
                             "pbkdf2-sha256$x" + parts,
                             "pbkdf2-sha256$1000$!!$AAAA",
                             good + "$extra",
                             good.substr(0, good.size() - 4)};
  for (const std::string& h : bad) {
    EXPECT_FALSE(VerifyPassword("pw", h)) << h;
    EXPECT_NE(CheckPasswordHash(h), "") << h;
  }
  // The low count is also refused when a hash is made, so HashPassword cannot produce a text that
  // the check would reject.
  EXPECT_THROW(HashPassword("pw", 10), std::invalid_argument);
}

// The order of the members matters: service is built from key, so key must be declared first. The
// time is taken once and passed to each call, which lets the tests move it without waiting.
class Tickets : public ::testing::Test {
 protected:
  const std::string key = std::string(32, 'k');
  TicketService service{key, "SBX", std::chrono::seconds(3600)};
  TicketService::Clock::time_point now = TicketService::Clock::now();
};

TEST_F(Tickets, RoundTripCarriesUserClientAndExpiry) {
  std::string t = service.Issue("DEMO", "001", now);
  auto id = service.Verify(t, now);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->user, "DEMO");
  EXPECT_EQ(id->client, "001");
  // The expiry is in whole seconds since the clock's epoch: the issue time with its fraction cut
  // off, plus the lifetime of 3600.
  EXPECT_EQ(id->expiresAt, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + 3600);
}

// The lifetime excludes its last moment: after 3599 seconds the ticket holds, after 3600 it does
// not.
TEST_F(Tickets, ExpiredTicketIsRefused) {
  std::string t = service.Issue("DEMO", "001", now);
  std::string why;
  EXPECT_TRUE(service.Verify(t, now + std::chrono::seconds(3599)));
  EXPECT_FALSE(service.Verify(t, now + std::chrono::seconds(3600), &why));
  EXPECT_EQ(why, "the ticket has expired");
}

TEST_F(Tickets, ForgedTicketsAreRefused) {
  std::string t = service.Issue("DEMO", "001", now);
  TicketService otherKey(std::string(32, 'j'), "SBX", std::chrono::seconds(3600));
  // Shares the key, so the signature holds and only the system name can cause the refusal.
  TicketService otherSystem(key, "QAS", std::chrono::seconds(3600));
  std::string why;
  EXPECT_FALSE(otherKey.Verify(t, now, &why));
  EXPECT_EQ(why, "the signature does not hold");
  EXPECT_FALSE(otherSystem.Verify(t, now, &why));
  EXPECT_EQ(why, "issued by another system");

  // Another user signed with this key's ticket's signature: the payload no longer matches it.
  std::string admin = service.Issue("ADMIN", "001", now);
  // Keeps ADMIN's ticket up to the last dot and adds DEMO's signature, dot included.
  std::string spliced = admin.substr(0, admin.rfind('.')) + t.substr(t.rfind('.'));
  EXPECT_FALSE(service.Verify(spliced, now, &why));
  EXPECT_EQ(why, "the signature does not hold");

  // Samples every seventh character across the whole ticket. An 'A' becomes 'B' and anything else
  // becomes 'A', so the text really changes.
  for (size_t i = 0; i < t.size(); i += 7) {
    std::string flipped = t;
    flipped[i] = flipped[i] == 'A' ? 'B' : 'A';
    if (flipped != t) {
      EXPECT_FALSE(service.Verify(flipped, now)) << i;
    }
  }
  // Too few parts, empty parts, too many parts and a wrong prefix must all end in a refusal, not
  // in an exception.
  for (const char* garbage : {"", ".", "VXT1", "VXT1..", "VXT1.a.b", "VXT1.a.b.c", "XXXX.abc.def"})
    EXPECT_FALSE(service.Verify(garbage, now)) << garbage;
}

// The constructor throws, so a service with a short key never exists.
TEST_F(Tickets, ShortKeyIsRefused) {
  EXPECT_THROW(TicketService("short", "SBX", std::chrono::seconds(1)), std::invalid_argument);
}

TEST(Hex, DecodesOnlyHexDigits) {
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. Both letter cases are accepted.
  EXPECT_EQ(DecodeHex("00ff7A"), std::string("\x00\xff\x7a", 3));
  // An odd number of digits is refused, not padded.
  EXPECT_FALSE(DecodeHex("0"));
  EXPECT_FALSE(DecodeHex("0g"));
}

}  // namespace
}  // namespace vxsandbox
