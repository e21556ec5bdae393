// The trace file and the folders made for it under umask 022: owner-only unless the trace mode
// setting says otherwise, and never written through a link planted at the file's name. The trace
// opens once per process, so each case opens it in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <vorlinkex/cbapitrace.h>

#include "../files/file_checks.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using vxfiletest::ModeOf;

VXTEST_CHILD_SCENARIO(open_trace)
{
    CBapiTrace* pTrace = CBapiTrace::CreateInstance();
    pTrace->SetTracePath(std::getenv("VXTEST_TRACE_LOCATION"), 1);
    pTrace->SetTraceLevel(1);
    pTrace->WriteText(0, "traced", 0);
    std::printf("traceFile=%s\n", pTrace->GetFilePath());
    return 0;
}

// Opens the trace at location in a child; returns what it printed.
std::string OpenTraceInChild(const vxtest::TempDir& dir, const std::string& location,
                             const std::string& traceMode = std::string())
{
    vxfiletest::ScopedUmask umask(022);
    vxtest::ChildResult result = vxtest::RunChildScenario(
        "open_trace", dir.path(), {{"VXTEST_TRACE_LOCATION", location}, {"VORLINKEX_TRACE_MODE", traceMode}});
    EXPECT_TRUE(result.finished && result.exitCode == 0) << result.output;
    return result.output;
}

TEST(TraceFilePermissions, TheFileAndTheFoldersMadeForItAreTheOwnersAlone)
{
    vxtest::TempDir dir;
    const std::string output = OpenTraceInChild(dir, "vx.trc@" + dir.path() + "/logs/deeper");
    const std::string file = dir.file("logs/deeper/vx.trc");
    EXPECT_NE(std::string::npos, output.find("traceFile=" + file + "\n")) << output;
    EXPECT_EQ(0700, ModeOf(dir.file("logs")));
    EXPECT_EQ(0700, ModeOf(dir.file("logs/deeper")));
    EXPECT_EQ(0600, ModeOf(file));
}

TEST(TraceFilePermissions, TheTraceModeSettingWidensTheFileOnly)
{
    vxtest::TempDir dir;
    OpenTraceInChild(dir, "vx.trc@" + dir.path() + "/logs", "0640");
    EXPECT_EQ(0640, ModeOf(dir.file("logs/vx.trc")));
    EXPECT_EQ(0700, ModeOf(dir.file("logs")));
}

TEST(TraceFilePermissions, APlantedLinkLeavesTracingOffAndItsTargetUnchanged)
{
    vxtest::TempDir dir;
    vxtest::WriteFile(dir.file("precious"), "precious bytes\n");
    ASSERT_EQ(0, ::symlink(dir.file("precious").c_str(), dir.file("vxdemo.trc").c_str()));
    const std::string output = OpenTraceInChild(dir, "vxdemo.trc@" + dir.path());
    EXPECT_NE(std::string::npos, output.find("traceFile=\n")) << output;
    EXPECT_EQ("precious bytes\n", vxtest::ReadFile(dir.file("precious")));
    EXPECT_EQ(0644, ModeOf(dir.file("precious")));
}

}  // namespace
