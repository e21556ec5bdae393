// Calls over TLS where threads meet: a cancel written while another thread waits for the reply,
// and large tables in many TLS records, plain and compressed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../support/scratch_folder.h"
#include "support/loopback.h"

namespace {

using rfctest::LastErrorMessage;

// The certificates are made once for the suite and shared through the static folder, while each
// test gets a server of its own.
class TlsCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new vxtest::ScratchFolder("vxrfc-tls");
    const std::string script =
        (std::filesystem::path(VXRFC_DOCS_DIR).parent_path() / "scripts" / "make-test-ca").string();
    // The single quotes keep a path with spaces together as one shell argument.
    ASSERT_EQ(std::system(("'" + script + "' '" + folder_->file("ca") + "'").c_str()), 0);
  }
  static void TearDownTestSuite() { delete folder_; }

  std::string secure(const std::string& extra) const {
    return server_->connectString("USER=ALICE PASSWD=secret SNC_MODE=1 SNC_TRUST=" + folder_->file("ca/ca.crt") + " " +
                                  extra);
  }
  void SetUp() override {
    // The TLS files must be set through tune, because the constructor starts the server before it
    // returns. The lambda needs no capture, as folder_ is static.
    server_ = std::make_unique<rfctest::LoopbackServer>(rfc::SystemAttributes{}, [](rfc::ServerOptions& o) {
      o.tls.certificateFile = folder_->file("ca/server.crt");
      o.tls.keyFile = folder_->file("ca/server.key");
      o.tls.required = true;
    });
  }

  static vxtest::ScratchFolder* folder_;
  std::unique_ptr<rfctest::LoopbackServer> server_;
};
vxtest::ScratchFolder* TlsCall::folder_ = nullptr;

TEST_F(TlsCall, CancelFromAnotherThreadWhileTheReplyIsAwaited) {
  const RFC_HANDLE h = rfctest::OpenOrFail(secure("LCHECK=1"));
  int32_t ms = 20000;
  RFC_PARAMETER exporting[] = {{"I_MS", 4, RFCTYPE_INT, 4, &ms}, {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(h, "Z_SLOW", exporting, nullptr), RFC_OK);
  std::thread canceller([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RfcCancel(h, RFC_CANCEL_SOFT);
  });
  // The cancel goes out after about 100 ms and Z_SLOW would wait 20 seconds, so staying under 5
  // shows that the cancel ended the wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RfcReceive(h, nullptr, nullptr, nullptr), RFC_CANCELED) << LastErrorMessage();
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The parameter points at ms, so the same array now asks for no wait; success shows the
  // connection is still usable after a soft cancel.
  ms = 0;
  EXPECT_EQ(RfcCallReceive(h, "Z_SLOW", exporting, nullptr, nullptr, nullptr), RFC_OK) << LastErrorMessage();
  RfcClose(h);
}

TEST_F(TlsCall, LargeTablesArriveWholeInManyRecords) {
  for (const char* extra : {"", "WAN_CONN=1"}) {
    const RFC_HANDLE h = rfctest::OpenOrFail(secure(extra));
    int32_t count = 20000;  // about 20 MB: many TLS records and frames
    RFC_PARAMETER exporting[] = {{"I_COUNT", 7, RFCTYPE_INT, 4, &count}, {nullptr, 0, 0, 0, nullptr}};
    // The null table handle is filled in by the call, and the test then has to delete that table
    // itself.
    RFC_TABLE tables[] = {{"LINES", 5, RFCTYPE_CHAR, 1000, nullptr, RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    ASSERT_EQ(RfcCallReceive(h, "Z_MANY", exporting, nullptr, tables, nullptr), RFC_OK) << LastErrorMessage();
    ASSERT_EQ(ItFill(tables[0].ithandle), 20000u) << extra;
    // Lines count from 1, so 20000 is the last one. The search gets an explicit length because a
    // row is 1000 raw bytes, not a terminated string.
    const char* last = static_cast<const char*>(ItGetLine(tables[0].ithandle, 20000));
    EXPECT_NE(std::string(last, 1000).find("line 20000"), std::string::npos) << extra;
    ItDelete(tables[0].ithandle);
    RfcClose(h);
  }
}

}  // namespace
