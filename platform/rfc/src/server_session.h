// Internals shared by the server's connection code and the handler-facing views.
#ifndef VXRFC_SERVER_SESSION_H
#define VXRFC_SERVER_SESSION_H

#include <atomic>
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

struct CancellationToken::State {
  std::atomic<bool> cancelled{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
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
  Field field;          // a scalar's type and length under the parameter's name
  std::string buffer;   // scalar or structure bytes in the interface's layout
  std::string text;     // STRING value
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
