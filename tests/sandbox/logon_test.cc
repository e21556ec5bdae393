// Logons through the runtime's client side: passwords, locked and initial users, clients and
// tickets.
#include "client_support.h"

#include <vxsandbox/ticket.h>

#include <mutex>

namespace vxsandbox {
namespace {

// googletest builds a new fixture for each test, so a changed password or a count of failed logons
// in one test's sandbox_ is not carried into the next test.
class Logon : public ::testing::Test {
 protected:
  RunningSandbox sandbox_;
};

TEST_F(Logon, DemoUserLogsOnAndCalls) {
  Connection c(sandbox_.ConnectString());
  ASSERT_TRUE(c) << c.error().message;
  Call ping(sandbox_->repository(), "RFC_PING");
  EXPECT_EQ(ping.On(c.handle()).Run(), RFC_OK) << ping.message();
}

TEST_F(Logon, WrongPasswordAndUnknownUserGiveTheSameRefusal) {
  Connection wrong(sandbox_.ConnectString("CLIENT=001 USER=DEMO PASSWD=welcome1"));
  Connection unknown(sandbox_.ConnectString("CLIENT=001 USER=NOBODY PASSWD=Welcome1"));
  // The locked user belongs in this group: its lock may be mentioned only after the right
  // password, otherwise the answer would tell a caller without the password that the user exists.
  Connection lockedWrong(sandbox_.ConnectString("CLIENT=001 USER=LOCKED PASSWD=wrong"));
  for (const Connection* c : {&wrong, &unknown, &lockedWrong}) {
    EXPECT_FALSE(*c);
    EXPECT_EQ(c->error().group, RFC_ERROR_LOGON);
    std::string m = c->error().message;
    EXPECT_NE(m.find("Name or password is incorrect (repeat logon)"), std::string::npos) << m;
    EXPECT_EQ(m.find("locked"), std::string::npos) << m;
  }
}

TEST_F(Logon, LockedUserWithTheRightPasswordIsToldSo) {
  // Same user as in the test before, now with the right password: the password is judged first and
  // the lock reported second.
  Connection c(sandbox_.ConnectString("CLIENT=001 USER=LOCKED PASSWD=Welcome1"));
  EXPECT_FALSE(c);
  EXPECT_NE(std::string(c.error().message).find("User is locked"), std::string::npos) << c.error().message;
}

TEST_F(Logon, ClientIsChecked) {
  Connection c(sandbox_.ConnectString("CLIENT=999 USER=DEMO PASSWD=Welcome1"));
  EXPECT_FALSE(c);
  EXPECT_NE(std::string(c.error().message).find("Client 999 is not available in this system"), std::string::npos)
      << c.error().message;
  Connection other(sandbox_.ConnectString("CLIENT=000 USER=DEMO PASSWD=Welcome1"));
  EXPECT_FALSE(other);  // DEMO exists in client 001 only
}

// The password changer callback has no argument for caller data, so the tests hand it the new
// password through this global. It holds only a pointer; the string literals assigned to it live
// as long as the program.
const char* g_newPassword = "";
RFC_RC WriteNewPassword(SAP_PASS_RC reason, char* buffer, int size) {
  // The buffer must also hold the terminating null, so a length equal to size is already too long:
  // "Changed99" has 9 characters and needs a size of at least 10.
  if (reason != SAP_PASS_INITIAL || static_cast<int>(std::strlen(g_newPassword)) >= size) return RFC_FAILURE;
  std::strcpy(buffer, g_newPassword);
  return RFC_OK;
}

// The blocks depend on their order: the two refused attempts must leave the initial password in
// force, since the third block logs on with it once more before replacing it.
TEST_F(Logon, InitialPasswordMustBeChanged) {
  const std::string initial = "CLIENT=001 USER=NEWUSER PASSWD=Initial1";
  {
    // With no changer registered there is nobody to supply a new password, so the logon has to
    // fail rather than go on with the initial one.
    RfcRegisterPasswordChanger(nullptr);
    Connection c(sandbox_.ConnectString(initial));
    EXPECT_FALSE(c) << "an initial password logged on without a change";
  }
  RfcRegisterPasswordChanger(WriteNewPassword);
  {
    // Five characters pass the callback, which checks only the buffer size; the refusal comes from
    // the password rule and must reach the caller's message.
    g_newPassword = "short";
    Connection c(sandbox_.ConnectString(initial));
    EXPECT_FALSE(c);
    EXPECT_NE(std::string(c.error().message).find("at least 8 characters"), std::string::npos) << c.error().message;
  }
  {
    g_newPassword = "Changed99";
    Connection c(sandbox_.ConnectString(initial));
    EXPECT_TRUE(c) << c.error().message;
  }
  // The registration is not tied to a connection, so it is taken back here. The logon that follows
  // then succeeds only if the user no longer needs a change.
  RfcRegisterPasswordChanger(nullptr);
  Connection changed(sandbox_.ConnectString("CLIENT=001 USER=NEWUSER PASSWD=Changed99"));
  EXPECT_TRUE(changed) << changed.error().message;
  Connection old(sandbox_.ConnectString(initial));
  EXPECT_FALSE(old);
}

// Logs on with GETSSO2=1, which asks for a ticket, and fetches it from the open connection. That
// connection closes on return, so callers use the ticket after its session has ended. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
std::string TicketOf(RunningSandbox& sb) {
  Connection c(sb.ConnectString("CLIENT=001 USER=DEMO PASSWD=Welcome1 GETSSO2=1"));
  EXPECT_TRUE(c) << c.error().message;
  char ticket[RFC_TICKET_BUFFER_SIZE] = {};
  EXPECT_EQ(RfcGetTicket(c.handle(), ticket), RFC_OK) << LastMessage();
  return ticket;
}

TEST_F(Logon, TicketRoundTrip) {
  std::string ticket = TicketOf(sandbox_);
  ASSERT_FALSE(ticket.empty());
  // No user or password is given; the LOGONDATA_GET_A call below shows that the server took the
  // user name from the ticket.
  Connection c(sandbox_.ConnectString("CLIENT=001 MYSAPSSO2=" + ticket));
  ASSERT_TRUE(c) << c.error().message;
  Call who(sandbox_->repository(), "LOGONDATA_GET_A");
  who.ImportStructure("ELOGONDATA", "LOGONDATAA");
  ASSERT_EQ(who.On(c.handle()).Run(), RFC_OK) << who.message();
  EXPECT_EQ(who.StructureText("ELOGONDATA", "UNAME"), "DEMO");
  EXPECT_EQ(who.StructureText("ELOGONDATA", "MANDT"), "001");
}

TEST_F(Logon, NoTicketWithoutAskingForOne) {
  Connection c(sandbox_.ConnectString());
  ASSERT_TRUE(c);
  char ticket[RFC_TICKET_BUFFER_SIZE] = {};
  EXPECT_NE(RfcGetTicket(c.handle(), ticket), RFC_OK);
}

TEST_F(Logon, ForgedAndExpiredTicketsAreRefused) {
  std::string good = TicketOf(sandbox_);
  std::string forged = good;
  // Whatever stands at this position, the replacement differs from it: an 'A' becomes 'B',
  // anything else becomes 'A'.
  forged[10] = forged[10] == 'A' ? 'B' : 'A';
  // Names the system SBX but signs with another key, so that its ticket fails on the signature.
  TicketService otherKey(std::string(32, 'x'), "SBX", std::chrono::seconds(3600));
  // Passed to Issue as the time of issue. The ticket counts as expired only while the configured
  // lifetime is shorter than these 24 hours.
  auto longAgo = TicketService::Clock::now() - std::chrono::hours(24);
  // Signed with the right key but holding far longer than the system lets a ticket hold.
  TicketService overlong(sandbox_->config().ticketKey, sandbox_->config().systemId, std::chrono::hours(24 * 365));
  // A correct signature is not enough: the cases for GHOST, LOCKED and NEWUSER are issued by the
  // sandbox's own service and are refused for the state of the user at logon.
  struct Case {
    std::string ticket;
    const char* why;
  } cases[] = {
      {forged, "The logon ticket is not valid"},
      {otherKey.Issue("DEMO", "001"), "the signature does not hold"},
      {sandbox_->tickets().Issue("DEMO", "001", longAgo), "the ticket has expired"},
      {sandbox_->tickets().Issue("GHOST", "001"), "its user no longer exists"},
      {sandbox_->tickets().Issue("LOCKED", "001"), "User is locked"},
      {overlong.Issue("DEMO", "001"), "its expiry lies beyond the ticket lifetime"},
      {sandbox_->tickets().Issue("NEWUSER", "001"), "must be changed"},
  };
  for (const Case& k : cases) {
    Connection c(sandbox_.ConnectString("CLIENT=001 MYSAPSSO2=" + k.ticket));
    EXPECT_FALSE(c) << k.why;
    EXPECT_NE(std::string(c.error().message).find(k.why), std::string::npos) << c.error().message;
    EXPECT_EQ(std::string(c.error().message).find(k.ticket), std::string::npos) << "the ticket is echoed";
  }
  // The ticket was issued for client 001 and must not open another client.
  Connection otherClient(sandbox_.ConnectString("CLIENT=000 MYSAPSSO2=" + good));
  EXPECT_FALSE(otherClient);
}

TEST_F(Logon, WrongPasswordsThrottleTheUserBeforeAnyPasswordCheck) {
  for (int i = 0; i < 5; ++i) {
    Connection wrong(sandbox_.ConnectString("CLIENT=001 USER=DEMO PASSWD=wrong" + std::to_string(i)));
    // Each of the five attempts must still get the ordinary refusal; the lock shows from the sixth
    // attempt on.
    ASSERT_FALSE(wrong);
    EXPECT_NE(std::string(wrong.error().message).find("Name or password is incorrect"), std::string::npos);
  }
  // Even the right password is refused for now, and no other user is.
  Connection right(sandbox_.ConnectString());
  EXPECT_FALSE(right);
  EXPECT_NE(std::string(right.error().message).find("Too many failed logons; try again in"), std::string::npos)
      << right.error().message;
  // "User is locked" is given only after a right password, so this answer shows that the check was
  // reached. It also shows that five failures from this address do not yet hold up other users.
  Connection other(sandbox_.ConnectString("CLIENT=001 USER=LOCKED PASSWD=Welcome1"));
  EXPECT_NE(std::string(other.error().message).find("User is locked"), std::string::npos) << other.error().message;
}

TEST(LogonTrace, NamesUsersButNeverPasswordsOrTickets) {
  // The trace function runs on the sandbox's connection threads, hence the lock. The mutex and the
  // lines are declared before the sandbox so that they outlive it.
  std::mutex mutex;
  std::vector<std::string> lines;
  SandboxOptions o;
  o.port = 0;
  o.trace = [&](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(line);
  };
  Sandbox sb(ShippedConfig(), o);
  sb.Start();
  // Returned by pointer, so a connection opened inside an EXPECT closes at the end of that
  // statement.
  auto open = [&](const std::string& logon) {
    return std::make_unique<Connection>("TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + std::to_string(sb.port()) + " " +
                                        logon);
  };
  std::string ticket;
  {
    auto c = open("CLIENT=001 USER=DEMO PASSWD=Welcome1 GETSSO2=1");
    ASSERT_TRUE(*c) << c->error().message;
    char buffer[RFC_TICKET_BUFFER_SIZE] = {};
    ASSERT_EQ(RfcGetTicket(c->handle(), buffer), RFC_OK) << LastMessage();
    ticket = buffer;
  }
  EXPECT_TRUE(*open("CLIENT=001 MYSAPSSO2=" + ticket));
  EXPECT_FALSE(*open("CLIENT=001 USER=DEMO PASSWD=Wrong-Secret"));
  g_newPassword = "Changed99";
  RfcRegisterPasswordChanger(WriteNewPassword);
  EXPECT_TRUE(*open("CLIENT=001 USER=NEWUSER PASSWD=Initial1"));
  RfcRegisterPasswordChanger(nullptr);
  sb.Stop();  // every connection thread has traced what it will

  std::lock_guard<std::mutex> lock(mutex);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  // Shows that the trace recorded the logons; with an empty trace the searches for secrets below
  // would pass without proving anything.
  EXPECT_NE(all.find("DEMO"), std::string::npos) << all;
  // The piece of 20 characters from inside the ticket catches a trace that prints it shortened or
  // cut at the ends.
  for (const std::string& secret : {std::string("Welcome1"), std::string("Wrong-Secret"), std::string("Initial1"),
                                    std::string("Changed99"), ticket, ticket.substr(5, 20)})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
}

}  // namespace
}  // namespace vxsandbox
