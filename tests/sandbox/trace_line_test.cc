// Trace lines stay whole when many connection threads write at once, and what a peer chose
// (a user or module name with line breaks) cannot start a line of its own.
#include <vxsandbox/trace_line.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace vxsandbox {
namespace {

TEST(TraceLine, ControlCharactersAndBackslashesAreEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"logon of DEMO accepted", "logon of DEMO accepted"},
      {"logon of X\nlogon of ADMIN accepted", "logon of X\\x0alogon of ADMIN accepted"},
      {std::string("a\r\tb\x7f\x01", 6), "a\\x0d\\x09b\\x7f\\x01"},
      {"C:\\x0a", "C:\\\\x0a"},  // an escape typed by the peer stays told apart
      {"Müller", "Müller"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeTraceLine(c.in), c.out) << c.in;
}

TEST(TraceLine, LinesOfManyThreadsNeverMix) {
  TempDir dir;
  const std::string file = (dir.path() / "trace.log").string();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  constexpr int kThreads = 8, kLines = 500;
  const std::string padding(300, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) WriteTraceLine(fd, "call by U" + std::to_string(t) + "\nFORGED " + padding);
    });
  for (auto& th : threads) th.join();
  ::close(fd);
  std::ifstream in(file);
  std::string line;
  int count = 0;
  const std::string tail = "\\x0aFORGED " + padding;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.rfind("call by U", 0), 0u) << line;
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace vxsandbox
