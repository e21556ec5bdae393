// Internals shared by the server's connection code and the handler-facing views.
#ifndef VXRFC_SERVER_SESSION_H
#define VXRFC_SERVER_SESSION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "itab.h"
#include "rfc/server.h"

// The server API's implementation types stay inside the library although their outer classes are
// exported.
#define VXRFC_HIDDEN __attribute__((visibility("hidden")))

namespace rfc {

// Reads what the caller sends while a handler runs on the connection's own thread, so that a
// cancel is seen although nobody else reads the socket meanwhile.
class CancelWatch {
 public:
  virtual ~CancelWatch() = default;
  // Takes the messages that arrive within wait (zero: only those already there); a cancel of the
  // running call, or the end of the connection, cancels the token.
  virtual void check(std::chrono::milliseconds wait) = 0;
};

struct CancellationToken::State {
  std::atomic<bool> cancelled{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // Set while the handler runs; one thread at a time reads through it.
  mutable std::mutex watchMutex;
  CancelWatch* watch = nullptr;
  mutable std::atomic<int64_t> lastCheck{0};  // steady clock, ns: the socket is looked at sparingly
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
  }
  void setWatch(CancelWatch* w) {
    std::lock_guard<std::mutex> lock(watchMutex);
    watch = w;
  }
  enum class Checked { kRead, kBusy, kNoWatch };
  // Reads through the watch when there is one and no other thread does.
  Checked check(std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(watchMutex, std::try_to_lock);
    if (!lock.owns_lock()) return Checked::kBusy;
    if (watch == nullptr) return Checked::kNoWatch;
    watch->check(wait);
    return Checked::kRead;
  }
};

struct VXRFC_HIDDEN TableRef::Impl {
  Impl(const Parameter& p) : param(&p), rows(p.name, p.layout->length()) {}
  const Parameter* param;
  vxrfc::RowStore rows;
  bool supplied = false;
};

struct ParamSlot {
  const Parameter* param = nullptr;
  Field field;         // a scalar's type and length under the parameter's name
  std::string buffer;  // scalar or structure bytes in the interface's layout
  std::string text;    // STRING value
  bool supplied = false;
};

struct VXRFC_HIDDEN CallContext::Impl {
  std::string function;
  const Session* session = nullptr;
  CancellationToken token{nullptr};
  std::vector<ParamSlot> imports;
  std::vector<ParamSlot> exports;
  std::vector<std::unique_ptr<TableRef::Impl>> tables;

  ParamSlot* find(std::vector<ParamSlot>& list, std::string_view name, const char* what) const;
};

}  // namespace rfc

#endif
