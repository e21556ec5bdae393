/*
 * Writes trace messages to a file descriptor, one line each, with control characters escaped so
 * that a message cannot break into several lines.
 */
#include <vxsandbox/trace_line.h>

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vxsandbox {

std::string EscapeTraceLine(std::string_view line) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    // Doubled so that a literal "\x0a" in the text stays distinct from an escaped line break.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

void WriteTraceLine(int fd, std::string_view line) {
  // Shared by all calls, whatever the descriptor, so lines from different threads do not mix even
  // when write takes several rounds.
  static std::mutex mutex;
  const std::string text = EscapeTraceLine(line) + "\n";
  std::lock_guard<std::mutex> lock(mutex);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a trace that cannot be written is given up, never the server
    done += static_cast<size_t>(n);
  }
}

}  // namespace vxsandbox
