// The trace's exact output, file naming, directories and call statistics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wqf/WQFThread.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapitrace.h>

#include "support/temp_dir.h"

namespace {

using vxtest::ReadFile;
using vxtest::TempDir;

// Builds the "[Thread N]" line for whichever thread calls it, so a test that expects another
// thread's marker has to call this on that thread.
std::string Marker()
{
    return "[Thread " + std::to_string(static_cast<long>(reinterpret_cast<intptr_t>(WQFThread::currentThreadId()))) +
        "]\n";
}

// A trace of its own (not the process-wide one) writing trace.trc in a scratch directory.
class TraceFile : public ::testing::Test {
protected:
    // The path is set before the level because the first positive level is what opens the file.
    // The 1 from SetTraceLevel reports that opening; a call that finds the file already open
    // returns 0.
    void SetUp() override
    {
        ASSERT_EQ(1, trace.SetTracePath(("trace.trc@" + dir.path()).c_str(), 1));
        ASSERT_EQ(1, trace.SetTraceLevel(1));
        ASSERT_EQ(dir.file("trace.trc"), trace.GetFilePath());
    }

    // Reads the whole file while the trace still has it open, so the tests depend on each write
    // being visible to other readers as soon as it returns.
    std::string Content() const { return ReadFile(dir.file("trace.trc")); }

    // Declared before trace, so it is destroyed after it and the directory outlives the object
    // writing into it.
    TempDir dir;
    CBapiTrace trace;
};

TEST_F(TraceFile, PrimitivesWriteTheirExactTexts)
{
    trace.WriteText(4, "abc", 0);
    // A positive third argument limits the characters written, so "abcdef" with 3 gives "abc"; 0
    // writes the whole text.
    trace.WriteText(0, "abcdef", 3);
    // A negative indent counts as 0, and the 45 given to WriteFormat below is cut to 30 spaces. A
    // NULL text or format writes nothing, not even a newline.
    trace.WriteText(-3, "neg", 0);
    trace.WriteText(0, NULL, 0);
    trace.WriteFormat(45, "x=%d", 5);
    trace.WriteFormat(2, NULL);
    // A separator is a newline, the dashes and another newline. 200 is cut to 80 dashes and -1
    // also gives 80, while 0 leaves just the two newlines.
    trace.WriteSeparator(200);
    trace.WriteSeparator(0);
    trace.WriteSeparator(5);
    trace.WriteSeparator(-1);
    trace.WriteNewLines(3);
    trace.WriteNewLines(-1);
    // The file name is what follows the last slash or backslash. An empty name writes the indent
    // alone with no newline, which is why three bare spaces stand before the first error in the
    // expected text; NULL writes nothing.
    trace.WriteLocation(4, "/src/lib/cbapifunc.cpp", 154);
    trace.WriteLocation(2, "src\\win\\x.cpp", 1);
    trace.WriteLocation(0, "plain.cpp", 7);
    trace.WriteLocation(3, "", 9);
    trace.WriteLocation(0, NULL, 1);
    // The indent goes between the "Error : " prefix and the message, and the location is indented
    // four further: 2 becomes 6 here. The last argument limits the message, so 5 leaves "trunc".
    trace.WriteError(2, "bad thing", "src/f.cpp", 10, 0);
    trace.WriteError(0, "truncated", "g.cpp", 11, 5);
    trace.WriteError(0, NULL, "g.cpp", 12, 0);
    trace.WriteLog(2, "Title", 0, "dir/g.cpp", 5, "v=%s", "q");
    // A NULL title drops the quoted part of the header but keeps the entry, whereas a NULL format
    // drops the whole entry. An empty source file omits the location entirely, without the stray
    // indent that WriteLocation leaves.
    trace.WriteLog(0, NULL, 0, "h.cpp", 6, "n=%d", 3);
    trace.WriteLog(0, "x", 0, "h.cpp", 6, NULL);
    trace.WriteLog(3, "e", 0, "", 7, "no file");

    std::string dashes80(80, '-');
    // One marker at the front is enough, since a single thread makes all these calls.
    std::string expected = Marker() +
        "    abc\n"
        "abc\n"
        "neg\n" +
        std::string(30, ' ') + "x=5\n" + "\n" + dashes80 + "\n" +
        "\n\n"
        "\n-----\n" +
        "\n" + dashes80 + "\n" +
        "\n\n\n"
        "    cbapifunc.cpp - Line 154\n"
        "  x.cpp - Line 1\n"
        "plain.cpp - Line 7\n"
        "   "
        "\n\n>>> Error :   bad thing\n"
        "      f.cpp - Line 10\n"
        "\n\n>>> Error : trunc\n"
        "    g.cpp - Line 11\n"
        "\n\n>>> Log: \"Title\"\n"
        "  v=q\n"
        "  g.cpp - Line 5\n"
        "\n\n>>> Log:\n"
        "n=3\n"
        "h.cpp - Line 6\n"
        "\n\n>>> Log: \"e\"\n"
        "   no file\n";
    EXPECT_EQ(expected, Content());
}

TEST_F(TraceFile, TitleAndLogTimeUseTheCtimeForm)
{
    trace.WriteTitle();
    trace.WriteLog(3, "T", 1, "a.cpp", 1, "%s", "body");
    // ctime pads a one-digit day with a space, hence the [ 0-9] before the second digit. The text
    // also brings its own newline.
    const std::string ctime = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d{2}:\\d{2}:\\d{2} \\d{4}\n";
    // The marker's square brackets are escaped so the regex takes them literally. The log entry's
    // two leading newlines come before the marker, and its time line comes between header and
    // message, with the same indent.
    std::regex expected("\nBAPI Class Library Trace at " + ctime + "\n\n" +
                        std::regex_replace(Marker(), std::regex("[\\[\\]]"), "\\$&") + ">>> Log: \"T\"\n   " + ctime +
                        "   body\n   a.cpp - Line 1\n");
    EXPECT_TRUE(std::regex_match(Content(), expected)) << Content();
}

TEST_F(TraceFile, LogWithoutSourceFileAssertsAfterWritingAndReleasesTheLock)
{
    try {
        trace.WriteLog(0, "T", 0, NULL, 1, "before %d", 1);
        FAIL() << "no assertion";
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ("WQF_ASSERT(pCh != NULL);", e.getText());
        // The backtrace holds one frame, naming the method that asserted and the macro that threw.
        ASSERT_EQ(1u, e.getBackTrace().size());
        EXPECT_EQ("CBapiTrace::WriteLog", e.getBackTrace()[0].function);
        EXPECT_EQ("WQF_THROW", e.getBackTrace()[0].macro);
    }
    // Another thread can still write: the lock left with the exception.
    std::thread other([this] { trace.WriteText(0, "other", 0); });
    // This join would hang if the lock were still held after the exception.
    other.join();
    // The message is in the file although the call threw: the entry is written up to its location
    // before the NULL file name is checked.
    EXPECT_THAT(Content(), ::testing::StartsWith("\n\n" + Marker() + ">>> Log: \"T\"\nbefore 1\n[Thread "));
    EXPECT_THAT(Content(), ::testing::EndsWith("]\nother\n"));
}

TEST_F(TraceFile, LongLinesAreCutNeverWrittenPastTheBuffer)
{
    std::string longText(3000, 'x');
    trace.WriteFormat(10, "%s", longText.c_str());
    trace.WriteLog(0, NULL, 0, "a.cpp", 1, "%s", longText.c_str());
    trace.WriteText(0, longText.c_str(), 5000);
    trace.WriteText(0, longText.c_str(), 0);
    // Formatted output holds 1023 characters including the indent, so 10 spaces leave room for
    // 1013 of the x's. WriteText with a limit of 5000 is cut to 1024, but with 0 it writes all
    // 3000.
    std::string expected = Marker() + std::string(10, ' ') + std::string(1013, 'x') + "\n" + "\n\n>>> Log:\n" +
        std::string(1023, 'x') + "\na.cpp - Line 1\n" + std::string(1024, 'x') + "\n" + longText + "\n";
    EXPECT_EQ(expected, Content());
}

TEST_F(TraceFile, ThreadMarkerPrecedesEveryChangeOfWriter)
{
    std::string mine = Marker();
    std::string theirs;
    trace.WriteText(0, "a", 0);
    trace.WriteNewLines(1);  // never marks
    std::thread other([&] {
        // Taken inside the thread because the marker depends on the caller; it is read only after
        // the join.
        theirs = Marker();
        // Since separators carry no marker, this one appears under the first thread's marker
        // although another thread wrote it. The new marker waits for the WriteFormat that follows.
        trace.WriteSeparator(1);  // never marks
        trace.WriteFormat(0, "%s", "b");
        trace.WriteLocation(0, "b.cpp", 2);
    });
    other.join();
    trace.WriteError(0, "c", "c.cpp", 3, 0);
    // The error's two blank lines come before the returning thread's marker, not after it.
    EXPECT_EQ(mine + "a\n\n\n-\n" + theirs + "b\nb.cpp - Line 2\n\n\n" + mine + ">>> Error : c\n    c.cpp - Line 3\n",
              Content());
}

TEST_F(TraceFile, ConcurrentWritersNeverInterleaveWithinALine)
{
    const int kThreads = 4;
    const int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                trace.WriteFormat(2, "writer %d line %d of a line long enough to be torn", t, i);
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::istringstream lines(Content());
    std::string line;
    int nLines = 0;
    // Each line must be a complete marker or a complete message; a torn line matches neither.
    std::regex ok("\\[Thread \\d+\\]|  writer \\d line \\d+ of a line long enough to be torn");
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, ok)) << line;
        // Messages are indented and markers start with a bracket, so this counts messages alone.
        // The number of markers depends on scheduling and is not checked.
        nLines += line[0] == ' ';
    }
    // 4 threads of 200 lines must give 800, so a lost line fails the test as well as a torn one.
    EXPECT_EQ(kThreads * kLines, nLines);
}

TEST_F(TraceFile, LevelZeroSilencesAnOpenFile)
{
    // Level 0 stops the output but leaves the file open. The silenced calls do not use up the
    // marker either, so it still precedes "shown" below.
    EXPECT_EQ(0, trace.SetTraceLevel(0));
    trace.WriteText(0, "hidden", 0);
    trace.WriteFormat(0, "hidden");
    trace.WriteError(0, "hidden", "a.cpp", 1, 0);
    EXPECT_EQ("", Content());
    EXPECT_EQ(0, trace.SetTraceLevel(5));  // the file is already open
    trace.WriteText(0, "shown", 0);
    EXPECT_EQ(Marker() + "shown\n", Content());
}

TEST(TraceLevel, IsClampedAndOpensOnlyWhenPositive)
{
    TempDir dir;
    CBapiTrace trace;
    ASSERT_EQ(1, trace.SetTracePath(("t.trc@" + dir.path()).c_str(), 1));
    // Levels are kept within 0 to 9999: -5 becomes 0, which opens nothing, and 20000 becomes 9999.
    // Setting the path alone creates no file.
    EXPECT_EQ(0, trace.SetTraceLevel(-5));
    EXPECT_EQ(0, trace.GetTraceLevel());
    EXPECT_STREQ("", trace.GetFilePath());
    EXPECT_FALSE(vxtest::FileExists(dir.file("t.trc")));
    EXPECT_EQ(1, trace.SetTraceLevel(20000));
    EXPECT_EQ(9999, trace.GetTraceLevel());
    EXPECT_TRUE(vxtest::FileExists(dir.file("t.trc")));
}

TEST(TracePath, LocationsAreSplitAndStoredWithBackslashes)
{
    struct Case {
        const char* location;
        int result;
        const wchar_t* directory;
        const char* fileName;
    };
    // The split is at the first @, so "a@b@c" gives the name "a" and the directory "b@c". Without
    // an @ the whole text is the directory. An @ with nothing after it returns 0, yet the name
    // before it is still stored.
    const Case cases[] = {
        {"mytrace.trc@C:/tmp/logs", 1, L"C:\\tmp\\logs", "mytrace.trc"},
        {"../a/b", 1, L"..\\a\\b", ""},
        {"@logs/x", 1, L"logs\\x", ""},
        {"name.trc@", 0, L"", "name.trc"},
        {"", 1, L"", ""},
        {"a@b@c", 1, L"b@c", "a"},
        {"/var/tmp/\xc3\xa9t\xc3\xa9", 1, L"\\var\\tmp\\\u00e9t\u00e9", ""},
        {"/tmp/\xe9", 1, L"\\tmp\\\u00e9", ""},  // not UTF-8: taken as ISO-8859-1
    };
    for (const Case& c : cases) {
        // A new object for each case, so no directory or name carries over from the previous one.
        CBapiTrace trace;
        EXPECT_EQ(c.result, trace.SetTracePath(c.location, 0)) << c.location;
        EXPECT_STREQ(c.directory, trace.GetTraceDirectory()) << c.location;
        EXPECT_STREQ(c.fileName, trace.GetFileNameOverride()) << c.location;
    }

    CBapiTrace trace;
    // These are the values before any SetTracePath call. A NULL location then clears the directory
    // and, like any other, takes its creation flag from the second argument.
    EXPECT_STREQ(L"..\\logs", trace.GetTraceDirectory());
    EXPECT_EQ(1, trace.GetCreateDirectories());
    EXPECT_EQ(1, trace.SetTracePath(NULL, 0));
    EXPECT_STREQ(L"", trace.GetTraceDirectory());
    EXPECT_EQ(0, trace.GetCreateDirectories());

    std::string longName(200, 'n');
    EXPECT_EQ(1, trace.SetTracePath((longName + "@d").c_str(), 1));
    // The file name is cut to 128 characters and the call still succeeds.
    EXPECT_EQ(std::string(128, 'n'), trace.GetFileNameOverride());
}

TEST(TraceFileName, DefaultDirectoryIsLogsBesideTheWorkingDirectory)
{
    TempDir dir;
    vxtest::MakeDirs(dir.file("run"));
    // Running one level down keeps the default ../logs inside the scratch directory.
    vxtest::ScopedWorkingDir cwd(dir.file("run"));
    CBapiTrace trace;
    ASSERT_EQ(1, trace.SetTraceLevel(1));
    std::regex name("\\.\\./logs/vorlinkex_" + std::to_string(getpid()) + "_[0-6][0-9]{5}\\.trc");
    EXPECT_TRUE(std::regex_match(std::string(trace.GetFilePath()), name)) << trace.GetFilePath();
    // The last ten characters are six digits and ".trc", so this picks out the digits. The lower
    // five must stay below 86400, the number of seconds in a day: 312345 would leave 12345.
    std::string stamp = std::string(trace.GetFilePath()).substr(std::string(trace.GetFilePath()).size() - 10, 6);
    EXPECT_LT(std::stol(stamp) % 100000, 86400);
    EXPECT_TRUE(vxtest::FileExists(dir.file("logs")));
}

TEST(TraceFileName, EmptyLocationOpensTheGeneratedNameInTheWorkingDirectory)
{
    TempDir dir;
    vxtest::ScopedWorkingDir cwd(dir.path());
    CBapiTrace trace;
    ASSERT_EQ(1, trace.SetTracePath("", 1));
    ASSERT_EQ(1, trace.SetTraceLevel(1));
    std::regex name("vorlinkex_" + std::to_string(getpid()) + "_[0-6][0-9]{5}\\.trc");
    EXPECT_TRUE(std::regex_match(std::string(trace.GetFilePath()), name)) << trace.GetFilePath();
    // With an empty directory the path is a bare file name, so it is joined to the scratch
    // directory to find the file.
    EXPECT_TRUE(vxtest::FileExists(dir.file(trace.GetFilePath())));
}

TEST(TraceDirectories, AreCreatedLevelByLevel)
{
    TempDir dir;
    CBapiTrace trace;
    // Both kinds of slash separate levels, so a, a/b and a/b/c are each created before the file
    // opens.
    ASSERT_EQ(1, trace.SetTracePath(("t.trc@" + dir.path() + "/a/b\\c").c_str(), 1));
    ASSERT_EQ(1, trace.SetTraceLevel(1));
    EXPECT_EQ(dir.file("a/b/c/t.trc"), trace.GetFilePath());
}

TEST(TraceDirectories, BelowADriveTheFirstLevelMustExist)
{
    TempDir dir;
    vxtest::ScopedWorkingDir cwd(dir.path());
    {
        // "C:\tmp" has six characters and is never created, so nothing can open.
        CBapiTrace trace;
        // Returns 1 because the location parses; whether the directory can be used is not found
        // out until a positive level tries to open the file. Here "C:" is an ordinary folder name
        // relative to the working directory.
        ASSERT_EQ(1, trace.SetTracePath("mytrace.trc@C:/tmp/logs", 1));
        EXPECT_EQ(0, trace.SetTraceLevel(1));
        EXPECT_STREQ("", trace.GetFilePath());
        trace.WriteText(0, "silent", 0);
        EXPECT_FALSE(vxtest::FileExists(dir.file("C:")));

        // A later positive level tries again.
        vxtest::MakeDirs(dir.file("C:/tmp"));
        // The location is remembered from the failed attempt. With C:/tmp now present, just logs
        // has to be created.
        EXPECT_EQ(1, trace.SetTraceLevel(2));
        EXPECT_STREQ("C:/tmp/logs/mytrace.trc", trace.GetFilePath());
    }
}

TEST(TraceDirectories, WithoutCreationAMissingDirectoryLeavesTracingOff)
{
    TempDir dir;
    CBapiTrace trace;
    ASSERT_EQ(1, trace.SetTracePath(("t.trc@" + dir.path() + "/missing").c_str(), 0));
    EXPECT_EQ(0, trace.SetTraceLevel(1));
    // The level is stored even though the open failed, so a positive level does not prove that
    // there is a file to write to.
    EXPECT_EQ(1, trace.GetTraceLevel());
    EXPECT_FALSE(vxtest::FileExists(dir.file("missing")));
}

// Each test runs in a process of its own, so the threads race for the very first instance.
TEST(TraceInstance, IsCreatedOnceWhenThreadsRace)
{
    // GetInstance does not create anything; it returns null until CreateInstance has run.
    EXPECT_EQ(nullptr, CBapiTrace::GetInstance());
    std::vector<CBapiTrace*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized, so storing the results
    // needs no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CBapiTrace::CreateInstance(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(nullptr, seen[0]);
    for (CBapiTrace* p : seen)
        EXPECT_EQ(seen[0], p);
    EXPECT_EQ(seen[0], CBapiTrace::GetInstance());
    EXPECT_EQ(0, seen[0]->GetTraceLevel());
}

TEST_F(TraceFile, CallStatisticsAddUpNewestFirst)
{
    // With no rows recorded the call returns -1 and writes nothing.
    EXPECT_EQ(-1, trace.WriteCallStatistic());
    EXPECT_EQ("", Content());

    EXPECT_EQ(-1, trace.AddCallStatistic(NULL, 1, 1.0, 1.0, 0));
    // The arguments after the name are calls, call time, receive time and errors. This row and the
    // later one of the same name add up to 3 calls, 11.50 and 5.00 msec and 1 error.
    EXPECT_EQ(0, trace.AddCallStatistic("BAPI_USER_GET_DETAIL", 1, 10.5, 4.0, 0));
    EXPECT_EQ(0, trace.AddCallStatistic("RFC_READ_TABLE", 7, 0.125, 0.0, 2));
    // Updating a row does not move it: the order follows when each name was first added, so this
    // function stays last in the block.
    EXPECT_EQ(0, trace.AddCallStatistic("BAPI_USER_GET_DETAIL", 2, 1.0, 1.0, 1));
    // Names are kept to 31 characters; the same long name still lands in one row.
    std::string longName = "Z_A_FUNCTION_MODULE_NAME_OF_FORTY_CHARS_";
    // The lookup has to compare the shortened name; comparing all 40 characters would miss the
    // stored row and add a second one.
    EXPECT_EQ(0, trace.AddCallStatistic(longName.c_str(), 1, 1.0, 2.0, 0));
    EXPECT_EQ(0, trace.AddCallStatistic(longName.c_str(), 1, 1.0, 2.0, 0));

    // Nothing in this program discovers an interface before: no time to show yet.
    ASSERT_EQ(0.0, CBapiTrace::GetDynamicInitTime());
    char szDyn[128];
    // The call count is read at run time, while the zero time is fixed text, hence the assertion
    // above.
    snprintf(szDyn, sizeof(szDyn), "Dyn. init calls : %d\nTotal init time : 0.000 sec\n",
             CBapiTrace::GetDynamicInitCalls());

    std::string block = std::string("\n\n=======================\nBAPI DYN INIT STATISTIC\n=======================\n") +
        szDyn +
        "=======================\nBAPI CALL STATISTIC\n=======================\n"
        "Function;# of calls;# of errors;call time[msec];receive time[msec]\n"
        "Z_A_FUNCTION_MODULE_NAME_OF_FOR;2;0;2.00;4.00\n"
        "RFC_READ_TABLE;7;2;0.12;0.00\n"
        "BAPI_USER_GET_DETAIL;3;1;11.50;5.00\n"
        "=======================\n\n";
    // The block has no thread marker, even as the first thing written to the file.
    EXPECT_EQ(0, trace.WriteCallStatistic());
    EXPECT_EQ(block, Content());
    // Each call writes the totals so far.
    EXPECT_EQ(0, trace.WriteCallStatistic());
    EXPECT_EQ(block + block, Content());
}

TEST(TraceStatistics, DynamicInitCountersAppearInTheBlock)
{
    TempDir dir;
    CBapiTrace trace;
    ASSERT_EQ(1, trace.SetTracePath(("t.trc@" + dir.path()).c_str(), 1));
    ASSERT_EQ(1, trace.SetTraceLevel(1));
    // These counters are static and shared by every trace object, so the test measures from their
    // values at the start.
    int nBefore = CBapiTrace::GetDynamicInitCalls();
    double dBefore = CBapiTrace::GetDynamicInitTime();
    CBapiTrace::AddDynamicInitCall();
    CBapiTrace::AddDynamicInitTime(0.25);
    CBapiTrace::AddDynamicInitCall();
    CBapiTrace::AddDynamicInitTime(1.5);
    EXPECT_EQ(nBefore + 2, CBapiTrace::GetDynamicInitCalls());
    EXPECT_DOUBLE_EQ(dBefore + 1.75, CBapiTrace::GetDynamicInitTime());

    // A row is needed here because the block, including its dynamic init part, is not written
    // without one.
    trace.AddCallStatistic("F", 1, 1.0, 1.0, 0);
    trace.WriteCallStatistic();
    char szDyn[128];
    ASSERT_EQ(0.0, dBefore) << "the expected text counts from no time";
    snprintf(szDyn, sizeof(szDyn), "Dyn. init calls : %d\nTotal init time : 1.750 sec\n", nBefore + 2);
    EXPECT_THAT(ReadFile(dir.file("t.trc")), ::testing::HasSubstr(szDyn));
}

TEST(TraceStatistics, NeedALevelAndAnOpenFile)
{
    TempDir dir;
    CBapiTrace off;
    // At level 0 the call returns 0 but stores nothing, so success here does not mean that a row
    // exists.
    EXPECT_EQ(0, off.AddCallStatistic("F", 1, 1.0, 1.0, 0));
    EXPECT_EQ(-1, off.WriteCallStatistic());  // nothing was recorded

    CBapiTrace unopened;
    ASSERT_EQ(1, unopened.SetTracePath(("t.trc@" + dir.path() + "/missing").c_str(), 0));
    // The directory is missing and creation is off, so this leaves a positive level with no open
    // file, the state in which AddCallStatistic throws an assertion.
    unopened.SetTraceLevel(1);
    try {
        unopened.AddCallStatistic("F", 1, 1.0, 1.0, 0);
        FAIL() << "no assertion";
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ("WQF_ASSERT(m_FP != NULL);", e.getText());
    }
}

}  // namespace
