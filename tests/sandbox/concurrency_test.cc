// Fifty connections calling at once.
#include "client_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vxsandbox {
namespace {

// Holds fifty client threads at a common gate until each has tried to connect, then lets them all
// call the same sandbox. Each thread echoes a text of its own and reads one table row, so a reply
// delivered to the wrong connection shows up as a mismatch. Threads record failures in their own
// slot, and the main thread reads the slots only after joining.
TEST(Concurrency, FiftyConnectionsCallAtOnce) {
  constexpr int kClients = 50;
  RunningSandbox sandbox;
  std::mutex mutex;
  std::condition_variable ready;
  int connected = 0;
  std::atomic<int> succeeded{0};
  std::vector<std::string> failures(kClients);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Connection c(sandbox.ConnectString());
      {
        // Every client holds its connection open before any of them calls.
        std::unique_lock<std::mutex> lock(mutex);
        // Counted even when the open failed, so that one refused client does not keep the others
        // waiting until the deadline.
        ++connected;
        ready.notify_all();
        if (!ready.wait_until(lock, deadline, [&] { return connected == kClients; })) {
          failures[i] = "not all clients connected in time";
          return;
        }
      }
      if (!c) {
        failures[i] = c.error().message;
        return;
      }
      std::string text = "client " + std::to_string(i);
      Call echo(sandbox->repository(), "STFC_CONNECTION");
      echo.Export("REQUTEXT", text, 255).Import("ECHOTEXT", 255).Import("RESPTEXT", 255);
      Call read(sandbox->repository(), "RFC_READ_TABLE");
      read.Export("QUERY_TABLE", "ZVX_ORDERS", 30).Table("OPTIONS", "RDTAB_OPTIONS").Table("FIELDS", "RDTAB_FIELDS");
      // Spreads the clients over keys 1 to 10: client 0 asks for 1, client 49 for 10.
      read.Table("DATA", "RDTAB_DATA").Row("OPTIONS", {{"TEXT", "ORDER_ID = '" + std::to_string(i % 10 + 1) + "'"}});
      if (echo.On(c.handle()).Run() != RFC_OK || echo.Text("ECHOTEXT") != text) {
        failures[i] = "STFC_CONNECTION: " + echo.message();
      } else if (read.On(c.handle()).Run() != RFC_OK || read.Rows("DATA") != 1) {
        failures[i] = "RFC_READ_TABLE: " + read.message();
      } else {
        ++succeeded;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(failures[i], "") << "client " << i;
  EXPECT_EQ(succeeded.load(), kClients);
}

}  // namespace
}  // namespace vxsandbox
