// The TLS link under a socket pair on loopback: which cipher suite each level agrees on, parts
// sent apart arriving as one stream, and records taken from the socket ahead of a
// read still counting as readable.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch_folder.h"
#include "socket.h"
#include "tls_transport.h"

namespace {

using rfc::net::Clock;
using rfc::net::Socket;

class TlsTransport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new vxtest::ScratchFolder("vxrfc-tls-transport");
    const std::string script =
        (std::filesystem::path(VXRFC_DOCS_DIR).parent_path() / "scripts" / "make-test-ca").string();
    ASSERT_EQ(std::system(("'" + script + "' '" + folder_->file("ca") + "'").c_str()), 0);
  }
  static void TearDownTestSuite() { delete folder_; }

  // Connects a client and a server socket and handshakes both; the client's at index 0.
  void Connect(bool strongestOnly) {
    std::string error;
    rfc::net::Listener listener = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
    ASSERT_TRUE(listener.valid()) << error;
    rfc::net::TlsServerOptions so;
    so.certificateFile = folder_->file("ca/server.crt");
    so.keyFile = folder_->file("ca/server.key");
    const auto context = rfc::net::TlsServerContext::Create(so, &error);
    ASSERT_NE(context, nullptr) << error;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    auto server = std::async(std::launch::async, [&] {
      Socket s = listener.accept();
      std::string peer, failure;
      if (!rfc::net::StartServerTls(&s, *context, deadline, &peer, &failure)) ADD_FAILURE() << failure;
      return s;
    });
    client_ = Socket::Connect("127.0.0.1", listener.port(), std::chrono::seconds(10), &error);
    ASSERT_TRUE(client_.valid()) << error;
    rfc::net::TlsClientOptions co;
    co.partnerName = "localhost";
    co.trustFile = folder_->file("ca/ca.crt");
    co.strongestOnly = strongestOnly;
    ASSERT_TRUE(rfc::net::StartClientTls(&client_, co, deadline, &error)) << error;
    server_ = server.get();
    ASSERT_TRUE(server_.tls());
  }

  // Reads exactly n bytes from the client side.
  std::string Receive(size_t n) {
    std::string got(n, '\0');
    size_t have = 0;
    while (have < n) {
      const long r = client_.readSome(got.data() + have, n - have);
      if (r < 0 && errno == EAGAIN) {
        if (!client_.waitReadable(std::chrono::seconds(10))) break;
        continue;
      }
      if (r <= 0) break;
      have += static_cast<size_t>(r);
    }
    got.resize(have);
    return got;
  }

  static vxtest::ScratchFolder* folder_;
  Socket client_, server_;
};
vxtest::ScratchFolder* TlsTransport::folder_ = nullptr;

std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 251);
  return s;
}

TEST_F(TlsTransport, EachLevelAgreesOnItsCipherSuite) {
  // AES-128-GCM leads the default list; the strongest level never offers it.
  for (const auto& [strongest, suite] :
       {std::pair{false, "TLS_AES_128_GCM_SHA256"}, std::pair{true, "TLS_AES_256_GCM_SHA384"}}) {
    Connect(strongest);
    EXPECT_EQ(client_.tlsCipherSuite(), suite) << strongest;
    EXPECT_EQ(server_.tlsCipherSuite(), suite) << strongest;
  }
  EXPECT_EQ(Socket().tlsCipherSuite(), "");
}

TEST_F(TlsTransport, PartsSentApartArriveAsOneStream) {
  Connect(false);
  constexpr size_t kRecord = 16 * 1024;
  // Part sizes around a record's: gathered, topped up, written where they lie.
  const std::vector<std::vector<size_t>> cases = {{0, 5},
                                                  {7, 0},
                                                  {7, 3},
                                                  {7, kRecord - 7},
                                                  {7, kRecord - 6},
                                                  {kRecord - 1, 2},
                                                  {kRecord, 1},
                                                  {20000, 300000},
                                                  {9, 256 * 1024},
                                                  {3, 0, 4, kRecord, 5, 6, 40000, 1},
                                                  {}};
  char seed = 'a';
  for (const std::vector<size_t>& sizes : cases) {
    std::vector<std::string> parts;
    std::vector<std::string_view> views;
    std::string all;
    for (size_t n : sizes) parts.push_back(Pattern(n, seed++));
    for (const std::string& part : parts) {
      views.emplace_back(part);
      all += part;
    }
    std::string error;
    if (sizes.size() == 2) {
      ASSERT_TRUE(server_.sendPair(views[0], views[1], &error)) << error;
      EXPECT_EQ(Receive(all.size()), all) << sizes[0] << " + " << sizes[1];
    }
    ASSERT_TRUE(server_.sendAll(views.data(), views.size(), &error)) << error;
    EXPECT_EQ(Receive(all.size()), all) << sizes.size() << " parts";
  }
}

TEST_F(TlsTransport, RecordsTakenAheadOfAReadStayReadable) {
  Connect(false);
  // Three records; the client's first read takes the whole lot from the socket but decrypts
  // only the first one.
  const std::string sent = Pattern(40000, 'r');
  std::string error;
  ASSERT_TRUE(server_.sendAll(sent, &error)) << error;
  pollfd p{client_.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the rest of the burst
  std::string got = Receive(16 * 1024);
  p.revents = 0;
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the fixture should leave nothing on the socket";
  EXPECT_TRUE(client_.waitReadable(std::chrono::milliseconds(0)));
  got += Receive(sent.size() - got.size());
  EXPECT_EQ(got, sent);
}

}  // namespace
