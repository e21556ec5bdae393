// The runtime's own trace file under umask 022: owner-only (or the trace mode setting), appended to
// line by line, and never written through a link planted at its name.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../files/file_checks.h"
#include "../foundation/TempDir.h"
#include "client_trace.h"

namespace {

using vxfiletest::Contents;
using vxfiletest::ModeOf;

// Points the runtime at a fresh folder for each test and clears both settings afterwards, so no
// mode or path leaks into the next test. The file name holds only the process id, so it is the
// folder that keeps the tests' files apart.
class RuntimeTraceFile : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("RFC_TRACE_DIR", dir_.path().c_str(), 1); }
  void TearDown() override {
    ::unsetenv("RFC_TRACE_DIR");
    ::unsetenv("VORLINKEX_TRACE_MODE");
  }
  std::string TraceFile() const {
    return (dir_.path() / ("vxrfc_" + std::to_string(static_cast<long>(::getpid())) + ".trc")).string();
  }

  vxfiletest::ScopedUmask umask_{022};
  TempDir dir_;
};

TEST_F(RuntimeTraceFile, IsTheOwnersAloneAndGrowsByALinePerEvent) {
  vxrfc::WriteRuntimeTrace(7, "first");
  vxrfc::WriteRuntimeTrace(7, "second");
  // Umask 022 alone would leave a file created with 0666 at 0644, so 0600 has to come from the
  // runtime.
  EXPECT_EQ(ModeOf(TraceFile()), 0600);
  const std::string text = Contents(TraceFile());
  EXPECT_NE(text.find(" [7] first\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" [7] second\n"), std::string::npos) << text;
}

TEST_F(RuntimeTraceFile, TakesItsModeFromTheTraceModeSetting) {
  ::setenv("VORLINKEX_TRACE_MODE", "0640", 1);
  vxrfc::WriteRuntimeTrace(1, "shared with the group");
  // The umask takes nothing from 0640, as group write is not among its bits.
  EXPECT_EQ(ModeOf(TraceFile()), 0640);
}

TEST_F(RuntimeTraceFile, IsNeverWrittenThroughAPlantedLink) {
  const std::string precious = dir_.write("precious", "precious bytes\n");
  // The link must exist before the first write, so that the runtime meets it when it opens the
  // file.
  ASSERT_EQ(::symlink(precious.c_str(), TraceFile().c_str()), 0);
  vxrfc::WriteRuntimeTrace(1, "must not land anywhere");
  EXPECT_EQ(Contents(precious), "precious bytes\n");
  EXPECT_EQ(ModeOf(precious), 0644);
}

}  // namespace
