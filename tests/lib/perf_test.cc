// The performance callback brackets remote calls, on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vorlinkex/cbapiperf.h>

namespace {

std::vector<std::string> g_events;

int Record(bool bStart, int nId)
{
    g_events.push_back((bStart ? "start " : "end ") + std::to_string(nId));
    return 0;
}

// Replaces itself while it runs: only possible because it is called outside the slot's lock.
int RemoveItself(bool bStart, int nId)
{
    Record(bStart, nId);
    CBapi_SetPerformanceCB(NULL);
    return 1;
}

// The slot's lock is re-entrant, so only another thread can tell whether the callback runs inside it:
// that thread must get at the slot while the callback waits for it.
// The thread is joined by the test, not here: were the lock held, joining here would never end.
bool g_bOtherThreadReachedTheSlot = false;
std::thread g_OtherThread;

int WaitForAnotherThread(bool bStart, int nId)
{
    Record(bStart, nId);
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    g_OtherThread = std::thread([promise = std::move(reached)]() mutable {
        CBapi_SetPerformanceCB(&Record);
        promise.set_value();
    });
    g_bOtherThreadReachedTheSlot = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return 0;
}

class PerformanceCallback : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    void TearDown() override { CBapi_SetPerformanceCB(NULL); }
};

TEST_F(PerformanceCallback, IsStoredAndRemoved)
{
    EXPECT_EQ(nullptr, CBapi_GetPerformanceCB());
    CBapi_SetPerformanceCB(&Record);
    EXPECT_EQ(&Record, CBapi_GetPerformanceCB());
    CBapi_SetPerformanceCB(NULL);
    EXPECT_EQ(nullptr, CBapi_GetPerformanceCB());
    {
        AutoBapiPerformanceCB bracket(0);
    }
    EXPECT_TRUE(g_events.empty());
}

TEST_F(PerformanceCallback, BracketsWithStartAndEnd)
{
    CBapi_SetPerformanceCB(&Record);
    {
        AutoBapiPerformanceCB bracket(7);
        g_events.push_back("call");
    }
    EXPECT_EQ((std::vector<std::string>{"start 7", "call", "end 7"}), g_events);
}

TEST_F(PerformanceCallback, ExceptionStillGivesTheEnd)
{
    CBapi_SetPerformanceCB(&Record);
    EXPECT_THROW(
        {
            AutoBapiPerformanceCB bracket(0);
            throw std::runtime_error("call failed");
        },
        std::runtime_error);
    EXPECT_EQ((std::vector<std::string>{"start 0", "end 0"}), g_events);
}

TEST_F(PerformanceCallback, RegisteredDuringACallSeesOnlyItsEnd)
{
    {
        AutoBapiPerformanceCB bracket(3);
        CBapi_SetPerformanceCB(&Record);
    }
    EXPECT_EQ((std::vector<std::string>{"end 3"}), g_events);
}

TEST_F(PerformanceCallback, MayReplaceItselfWhileCalled)
{
    CBapi_SetPerformanceCB(&RemoveItself);
    {
        AutoBapiPerformanceCB bracket(1);
        EXPECT_EQ(nullptr, CBapi_GetPerformanceCB());
    }
    EXPECT_EQ((std::vector<std::string>{"start 1"}), g_events);
}

TEST_F(PerformanceCallback, RunsOutsideTheSlotsLock)
{
    g_bOtherThreadReachedTheSlot = false;
    CBapi_SetPerformanceCB(&WaitForAnotherThread);
    {
        AutoBapiPerformanceCB bracket(2);
        g_OtherThread.join();
        EXPECT_TRUE(g_bOtherThreadReachedTheSlot);
        EXPECT_EQ(&Record, CBapi_GetPerformanceCB());
    }
    EXPECT_EQ((std::vector<std::string>{"start 2", "end 2"}), g_events);
}

}  // namespace
