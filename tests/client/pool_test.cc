// The pool under many threads, counted on the sandbox's side, and a checkout whose deadline passes.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vorlinkex/client.h>

#include "sandbox_partner.h"

namespace {

using namespace vorlinkex;
using namespace std::chrono_literals;

TEST(PoolTest, ManyThreadsShareAtMostMaxSizeConnections)
{
    vxtest::SandboxPartner partner;
    PoolOptions options;
    options.maxSize = 4;
    // One cache for all the pool's connections; the single discovery expected at the end depends
    // on it.
    options.connect.cache = std::make_shared<MetadataCache>();
    ConnectionPool pool(partner.logon(), options);
    constexpr int kThreads = 32, kCalls = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        // Everything else is taken by reference, which holds because all threads are joined before
        // those objects go.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                try {
                    // Declared inside the loop body, so the connection goes back to the pool after
                    // each call and the 32 threads can take turns on 4 connections.
                    PooledConnection c = pool.acquire(60s);
                    // Unique to thread and call, such as "7/42", so an answer that reached the
                    // wrong caller is noticed.
                    const std::string text = std::to_string(t) + "/" + std::to_string(i);
                    if (c->call("STFC_CONNECTION", {{"REQUTEXT", text}})["ECHOTEXT"].str() != text)
                        ++failures;
                } catch (const Error& e) {
                    // Caught inside the thread, since an exception that leaves a thread's function
                    // terminates the process.
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kThreads * kCalls, partner.calls("STFC_CONNECTION"));
    EXPECT_LE(partner.connections(), 4);
    EXPECT_LE(pool.openCount(), 4u);
    // Many threads need the same interface at once, yet the sandbox may be asked for it only once.
    EXPECT_EQ(1, partner.discoveries());
}

TEST(PoolTest, CheckoutDeadlinePassesWhileEveryConnectionIsOut)
{
    vxtest::SandboxPartner partner;
    PoolOptions options;
    options.maxSize = 1;
    ConnectionPool pool(partner.logon(), options);
    PooledConnection held = pool.acquire();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pool.acquire(100ms), Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    held.release();
    PooledConnection again = pool.acquire(100ms);
    again->ping();
    // The released connection was handed out again, and the checkout that timed out opened none of
    // its own.
    EXPECT_EQ(1, partner.connections());
}

TEST(PoolTest, ABrokenConnectionIsReplacedAndAStaleOneCheckedBeforeUse)
{
    auto partner = std::make_unique<vxtest::SandboxPartner>();
    PoolOptions options;
    options.maxSize = 2;
    options.pingAfterIdle = 0ms;
    ConnectionPool pool(partner->logon(), options);
    // The temporary checkout ends with this statement, so the connection is idle again on the next
    // line.
    pool.acquire()->ping();
    EXPECT_EQ(1u, pool.idleCount());
    partner->stop();
    // The idle connection fails its check, and so does every new one.
    EXPECT_THROW(pool.acquire(1s), CommunicationError);
    // A connection that fails its check must leave the pool's count, or it would take up one of
    // the two places for good.
    EXPECT_EQ(0u, pool.openCount());
}

}  // namespace
