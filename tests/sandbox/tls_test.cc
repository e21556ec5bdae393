// Secure connections: the runtime's SNC_MODE=1 against the sandbox serving TLS, with a test CA
// made by scripts/make-test-ca into a scratch folder.
#include "client_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vxsandbox {
namespace {

// The test CA and its certificates, made once for all tests of this program.
class TestCa {
 public:
  static const TestCa& Get() {
    static const TestCa ca;
    return ca;
  }
  std::string file(const std::string& name) const { return dir_.file("ca/" + name); }
  std::string folder() const { return dir_.file("ca"); }

 private:
  TestCa() {
    const std::string script = (SourceSandbox().parent_path() / "scripts" / "make-test-ca").string();
    const std::string command = "'" + script + "' '" + dir_.file("ca") + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-test-ca failed");
  }
  TempDir dir_;
};

SandboxConfig TlsConfig(bool required = false, bool mutual = false) {
  const TestCa& ca = TestCa::Get();
  SandboxConfig c = ShippedConfig();
  c.tls.certificate = ca.file("server.crt");
  c.tls.key = ca.file("server.key");
  c.tls.required = required;
  if (mutual) {
    c.tls.clientCa = ca.file("ca.crt");
    c.tls.certificateUsers[rfc::CanonicalSubject("CN=alice")] = "DEMO";
  }
  c.handshakeTimeout = std::chrono::seconds(1);
  return c;
}

std::string Secure(const std::string& more = "") {
  return "SNC_MODE=1 SNC_TRUST=" + TestCa::Get().file("ca.crt") + " " + more;
}

bool Pings(const RunningSandbox& sandbox, const Connection& c) {
  Call ping(const_cast<RunningSandbox&>(sandbox)->repository(), "RFC_PING");
  return ping.On(c.handle()).Run() == RFC_OK;
}

TEST(Tls, PartnerNameMustMatchTheServerCertificate) {
  RunningSandbox sandbox(TlsConfig());
  struct Case {
    const char* keys;
    bool opens;
    const char* message;
  } cases[] = {
      {"", true, ""},                                // the address connected to: IP SAN
      {"SNC_PARTNERNAME=localhost", true, ""},       // DNS SAN
      {"SNC_PARTNERNAME=p:CN=localhost", true, ""},  // the subject
      {"SNC_PARTNERNAME=\"p:cn = localhost\" SNC_QOP=9", true, ""},
      {"SNC_PARTNERNAME=p:CN=otherhost", false, "partner name mismatch"},
      {"SNC_PARTNERNAME=\"p:CN=localhost, O=Elsewhere\"", false, "partner name mismatch"},
      {"SNC_PARTNERNAME=otherhost", false, "certificate not accepted"},
      {"SNC_PARTNERNAME=10.0.0.1", false, "certificate not accepted"},
  };
  for (const Case& k : cases) {
    Connection c(sandbox.ConnectString() + " " + Secure(k.keys));
    EXPECT_EQ(bool(c), k.opens) << k.keys << ": " << c.error().message;
    if (k.opens) {
      EXPECT_TRUE(Pings(sandbox, c)) << k.keys;
    } else {
      EXPECT_STREQ(c.error().key, "RFC_SNC_UNAVAILABLE") << k.keys;
      EXPECT_NE(std::string(c.error().message).find(k.message), std::string::npos) << c.error().message;
    }
  }
}

TEST(Tls, OnlyTheConfiguredTrustAnchorsCount) {
  RunningSandbox sandbox(TlsConfig());
  const std::string base = sandbox.ConnectString() + " SNC_MODE=1 ";
  for (const std::string& trust :
       {"SNC_TRUST=" + TestCa::Get().file("other-ca.crt"), std::string()}) {  // the system's store knows no test CA
    Connection c(base + trust);
    EXPECT_FALSE(c) << trust;
    EXPECT_STREQ(c.error().key, "RFC_SNC_UNAVAILABLE");
    EXPECT_NE(std::string(c.error().message).find("certificate not accepted"), std::string::npos) << c.error().message;
  }
  Connection missing(base + "SNC_TRUST=" + TestCa::Get().file("nothing.crt"));
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.error().message).find("cannot load the trust anchors"), std::string::npos)
      << missing.error().message;
}

TEST(Tls, SncSettingsThatCannotWorkFailTheOpen) {
  RunningSandbox sandbox(TlsConfig());
  for (const char* keys : {"SNC_QOP=5", "SNC_MYNAME=p:CN=alice"}) {  // no level; no certificate folder
    Connection c(sandbox.ConnectString() + " " + Secure(keys));
    EXPECT_FALSE(c) << keys;
    EXPECT_STREQ(c.error().key, "RFC_SNC_UNAVAILABLE") << keys;
  }
  EXPECT_EQ(sandbox->connectionCount(), 0u);
}

TEST(Tls, ClientCertificateLogsOnAsItsMappedUser) {
  RunningSandbox sandbox(TlsConfig(false, true));
  const std::string dir = " SNC_CERTDIR=" + TestCa::Get().folder();
  const std::string base =
      "TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox->port()) + " CLIENT=001 ";
  {
    Connection c(base + Secure("SNC_MYNAME=p:CN=alice") + dir);
    ASSERT_TRUE(c) << c.error().message;
    RFC_ATTRIBUTES a{};
    ASSERT_EQ(RfcGetAttributes(c.handle(), &a), RFC_OK);
    EXPECT_STREQ(a.user, "DEMO");
    EXPECT_TRUE(Pings(sandbox, c));
  }
  struct Case {
    std::string keys;
    const char* key;
    const char* message;
  } refused[] = {
      // The server demands a certificate; TLS 1.3 tells the client after its side of the handshake.
      {Secure(), "RFC_CLOSED", "the partner ended TLS: tlsv13 alert certificate required"},
      {Secure("SNC_MYNAME=p:CN=alice USER=LOCKED") + dir, "RFC_LOGON_FAILURE", "does not stand for user LOCKED"},
      {Secure("SNC_MYNAME=p:CN=nobody") + dir, "RFC_SNC_UNAVAILABLE", "no certificate for"},
  };
  for (const Case& k : refused) {
    Connection c(base + k.keys);
    EXPECT_FALSE(c) << k.keys;
    EXPECT_STREQ(c.error().key, k.key) << k.keys << ": " << c.error().message;
    EXPECT_NE(std::string(c.error().message).find(k.message), std::string::npos) << c.error().message;
  }
  // A password still logs on the user it names, certificate or not.
  Connection byPassword(base + Secure("SNC_MYNAME=p:CN=alice USER=DEMO PASSWD=Welcome1") + dir);
  EXPECT_TRUE(byPassword) << byPassword.error().message;
}

TEST(Tls, RequiredTlsRefusesClearConnectionsBeforeTheirLogon) {
  RunningSandbox sandbox(TlsConfig(true));
  Connection clear(sandbox.ConnectString());
  EXPECT_FALSE(clear);
  EXPECT_STREQ(clear.error().key, "RFC_LOGON_FAILURE");
  EXPECT_NE(std::string(clear.error().message).find("secure connections only"), std::string::npos)
      << clear.error().message;
  Connection secure(sandbox.ConnectString() + " " + Secure());
  EXPECT_TRUE(secure) << secure.error().message;
}

// Forwards one connection to the sandbox and keeps every byte that passed, both ways.
class Relay {
 public:
  explicit Relay(uint16_t target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("relay cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  std::string seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Run() {
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&l, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int a = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int b = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    t.sin_port = htons(target_);
    if (a < 0 || ::connect(b, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
      ::close(a);
      ::close(b);
      return;
    }
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buf[16384];
    while (!stop_) {
      if (::poll(p, 2, 50) <= 0) continue;
      bool closed = false;
      for (int i = 0; i < 2; ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0) {
          closed = true;
          break;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.append(buf, static_cast<size_t>(n));
        }
        if (::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) closed = true;
      }
      if (closed) break;
    }
    ::close(a);
    ::close(b);
  }

  uint16_t target_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string seen_;
};

TEST(Tls, NoPasswordOrDataInClearOnTheWire) {
  RunningSandbox sandbox(TlsConfig());
  const std::string password = "Welcome1";
  for (const bool secure : {false, true}) {
    Relay relay(sandbox->port());
    {
      Connection c("TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + std::to_string(relay.port()) +
                   " CLIENT=001 USER=DEMO PASSWD=" + password + " " + (secure ? Secure() : std::string()));
      ASSERT_TRUE(c) << c.error().message;
      EXPECT_TRUE(Pings(sandbox, c));
    }
    const std::string wire = relay.seen();
    ASSERT_GT(wire.size(), 100u);
    // The clear run shows that the relay sees what travels; TLS hides password and names.
    for (const std::string& text : {password, std::string("DEMO"), std::string("RFC_PING")})
      EXPECT_EQ(wire.find(text) != std::string::npos, !secure) << (secure ? "TLS" : "clear") << ": " << text;
  }
}

// Connects and sends bytes, then waits for the server to close the connection.
std::chrono::milliseconds ClosedAfter(uint16_t port, std::string_view bytes) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in t{};
  t.sin_family = AF_INET;
  t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  t.sin_port = htons(port);
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&t), sizeof t), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  char buf[4096];
  pollfd p{s, POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::recv(s, buf, sizeof buf, 0) > 0) {
  }
  ::close(s);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(Tls, HandshakeDeadlineAndForgedRecordsEndTheConnection) {
  RunningSandbox sandbox(TlsConfig());
  // A record header that never gets its body, and a stalled start of one.
  for (const std::string_view stall : {std::string_view("\x16\x03\x01\x00\x40", 5), std::string_view("\x16", 1)}) {
    const auto took = ClosedAfter(sandbox->port(), stall);
    EXPECT_GE(took.count(), 900);
    EXPECT_LT(took.count(), 5000);
  }
  // A handshake record of nonsense is refused at once.
  EXPECT_LT(ClosedAfter(sandbox->port(), std::string("\x16\x03\x01\x00\x08garbage!", 13)).count(), 900);
  // The sandbox still serves.
  Connection c(sandbox.ConnectString() + " " + Secure());
  EXPECT_TRUE(c) << c.error().message;
}

TEST(TlsConfigFile, EveryBadTlsMemberIsNamed) {
  TempDir dir;
  const TestCa& ca = TestCa::Get();
  const std::string crt = ca.file("server.crt");
  dir.Write("open.key", "-----BEGIN PRIVATE KEY-----\n");
  chmod(dir.file("open.key").c_str(), 0644);
  struct Case {
    std::string tls;
    const char* problem;
  } cases[] = {
      {R"({"key": ")" + ca.file("server.key") + R"("})", "tls.certificate: \"certificate\" is missing"},
      {R"({"certificate": ")" + crt + R"(", "key": "none.key"})", "tls.key: "},
      {R"({"certificate": ")" + crt + R"(", "key": "open.key"})", "may be read by others than its owner"},
      {R"({"certificate": ")" + crt + R"(", "key": ")" + ca.file("server.key") +
           R"(", "certificate_users": {"CN=alice": "DEMO"}})",
       "tls.certificate_users: needs \"client_ca\""},
      {R"({"certificate": ")" + crt + R"(", "key": ")" + ca.file("server.key") + R"(", "client_ca": ")" +
           ca.file("ca.crt") + R"(", "certificate_users": {"alice": "DEMO"}})",
       "tls.certificate_users.alice: \"alice\" is no distinguished name"},
      {R"({"certificate": ")" + crt + R"(", "key": ")" + ca.file("server.key") + R"(", "require": true})",
       "unknown member \"require\""},
  };
  const std::string shipped = (SourceSandbox() / "config").string();
  for (const Case& k : cases) {
    auto file = dir.Write("c.json", R"({"system_id": "SBX", "release": "740", "kernel_release": "753",
      "host": "h", "unicode": false, "code_page": "1100", "users_file": ")" +
                                        shipped + R"(/users.json",
      "repository": ")" + shipped + R"(/../repository", "ticket_key": "00112233445566778899aabbccddeeff",
      "tls": )" + k.tls + "}");
    try {
      SandboxConfig::Load(file);
      ADD_FAILURE() << "loaded: " << k.tls;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(k.problem), std::string::npos) << k.problem << "\n" << e.what();
    }
  }
}

}  // namespace
}  // namespace vxsandbox
