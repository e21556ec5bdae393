#include "client_trace.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <vxfiles/owner_files.h>

namespace vxrfc {

namespace {
std::mutex g_traceMutex;
}

std::string RuntimeTracePath() {
  const char* dir = std::getenv("RFC_TRACE_DIR");
  std::string path = dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : std::string();
  return path + "vxrfc_" + std::to_string(static_cast<long>(getpid())) + ".trc";
}

void WriteRuntimeTrace(unsigned handle, std::string_view line) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const long ms =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::lock_guard<std::mutex> lock(g_traceMutex);
  // Opened per line so that a trace survives a crash and never holds a descriptor for long; owner-only
  // unless the trace mode setting says otherwise, and never through a link planted at the name.
  std::FILE* f =
      vxfiles::OpenOwnerFile(RuntimeTracePath(), vxfiles::WriteMode::kAppend, nullptr, vxfiles::TraceFileMode());
  if (f == nullptr) return;
  std::fprintf(f, "%s.%03ld [%u] %.*s\n", stamp, ms, handle, static_cast<int>(line.size()), line.data());
  std::fclose(f);
}

}  // namespace vxrfc
