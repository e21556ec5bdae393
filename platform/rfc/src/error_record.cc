// The per-thread error record, the environment and the error handler call path.
#include "error_record.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vxrfc {
namespace {

// One row per ErrorKey, in enumeration order.
constexpr ErrorKeyInfo kKeys[] = {
    {ErrorKey::kInvalidHandle, RFC_ERROR_PROGRAM, "RFC_INVALID_HANDLE", RFC_INVALID_HANDLE},
    {ErrorKey::kInvalidParameter, RFC_ERROR_PROGRAM, "RFC_INVALID_PARAMETER", RFC_INVALID_PARAMETER},
    {ErrorKey::kInvalidState, RFC_ERROR_PROGRAM, "RFC_INVALID_STATE", RFC_FAILURE},
    {ErrorKey::kUnknownType, RFC_ERROR_PROGRAM, "RFC_UNKNOWN_TYPE", RFC_INVALID_PARAMETER},
    {ErrorKey::kConnectString, RFC_ERROR_CONNECT, "RFC_CONNECT_STRING", RFC_FAILURE},
    {ErrorKey::kDestination, RFC_ERROR_CONNECT, "RFC_DESTINATION", RFC_FAILURE},
    {ErrorKey::kConnectFailed, RFC_ERROR_CONNECT, "RFC_CONNECT_FAILED", RFC_FAILURE},
    {ErrorKey::kNoServer, RFC_ERROR_CONNECT, "RFC_NO_SERVER", RFC_FAILURE},
    {ErrorKey::kLogonFailure, RFC_ERROR_LOGON, "RFC_LOGON_FAILURE", RFC_FAILURE},
    {ErrorKey::kTicket, RFC_ERROR_LOGON, "RFC_TICKET", RFC_FAILURE},
    {ErrorKey::kPasswordChange, RFC_ERROR_LOGON, "RFC_PASSWORD_CHANGE", RFC_FAILURE},
    {ErrorKey::kClosed, RFC_ERROR_COMMUNICATION, "RFC_CLOSED", RFC_CLOSED},
    {ErrorKey::kTimeout, RFC_ERROR_COMMUNICATION, "RFC_TIMEOUT", RFC_FAILURE},
    {ErrorKey::kIoError, RFC_ERROR_COMMUNICATION, "RFC_IO_ERROR", RFC_FAILURE},
    {ErrorKey::kProtocol, RFC_ERROR_PROTOCOL, "RFC_PROTOCOL", RFC_FAILURE},
    {ErrorKey::kFrameTooLarge, RFC_ERROR_PROTOCOL, "RFC_FRAME_TOO_LARGE", RFC_FAILURE},
    {ErrorKey::kVersion, RFC_ERROR_PROTOCOL, "RFC_VERSION", RFC_FAILURE},
    {ErrorKey::kSystemFailure, RFC_ERROR_SYSTEM, "RFC_SYSTEM_FAILURE", RFC_SYS_EXCEPTION},
    {ErrorKey::kFunctionNotFound, RFC_ERROR_SYSTEM, "RFC_FUNCTION_NOT_FOUND", RFC_SYS_EXCEPTION},
    {ErrorKey::kConversionFailure, RFC_ERROR_SYSTEM, "RFC_CONVERSION_FAILURE", RFC_SYS_EXCEPTION},
    {ErrorKey::kInternal, RFC_ERROR_SYSTEM, "RFC_INTERNAL", RFC_FAILURE},
    {ErrorKey::kAbapException, RFC_ERROR_APPLICATION, "RFC_ABAP_EXCEPTION", RFC_EXCEPTION},
    {ErrorKey::kNoMemory, RFC_ERROR_RESOURCE, "RFC_NO_MEMORY", RFC_FAILURE},
    {ErrorKey::kLimit, RFC_ERROR_RESOURCE, "RFC_LIMIT", RFC_FAILURE},
    {ErrorKey::kCanceled, RFC_ERROR_CANCELED, "RFC_CANCELED", RFC_CANCELED},
    {ErrorKey::kNotAvailable, RFC_ERROR_UNSUPPORTED, "RFC_NOT_AVAILABLE", RFC_FAILURE},
    {ErrorKey::kSncUnavailable, RFC_ERROR_UNSUPPORTED, "RFC_SNC_UNAVAILABLE", RFC_FAILURE},
    {ErrorKey::kCodePage, RFC_ERROR_UNSUPPORTED, "RFC_CODEPAGE", RFC_FAILURE},
};

// Describe uses the key as an index, so row i must carry key i; a swapped row would report another
// failure's group and code. Checked at compile time.
constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "kKeys rows follow the ErrorKey order");

// set turns true with the thread's first failure and is not reset by a later success. Until then
// info stays zeroed.
struct ThreadError {
  bool set = false;
  RFC_ERROR_INFO_EX info{};
};

// Each thread gets its own record, built on first use, so recording and reading need no lock.
ThreadError& ThisThread() {
  thread_local ThreadError error;
  return error;
}

// Shared by all threads, hence atomic: one may install a handler while another is failing. Null
// means no handler, or the default allocator.
std::atomic<RFC_ERROR_HANDLER> g_handler{nullptr};
std::atomic<RFC_ALLOCATOR> g_allocator{nullptr};

// One function allocates (null ptr), resizes and frees (size 0). Size 0 is handled apart because
// realloc leaves that case to the implementation. When realloc fails it returns null and the old
// block stays valid.
void* DefaultAllocate(void* ptr, std::size_t size) {
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}

// capacity must be at least 1, or capacity - 1 wraps around. With capacity 64, a text of 100 bytes
// keeps 63 and a terminator, while one of 10 is followed by 54 zeros, which also clear what a
// longer earlier text left behind.
void CopyCut(char* out, std::size_t capacity, std::string_view text) {
  std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  std::memset(out + n, 0, capacity - n);
}

}  // namespace

const ErrorKeyInfo& Describe(ErrorKey key) { return kKeys[static_cast<std::size_t>(key)]; }

// The record is complete before the handler runs, so the handler can already read it with
// RfcLastErrorEx. It runs on the failing thread, and return_code is handed back whatever it does.
RFC_RC FailWith(RFC_ERROR_GROUP group, std::string_view key, RFC_RC return_code, std::string_view operation,
                std::string_view message) {
  ThreadError& error = ThisThread();
  error.set = true;
  error.info.group = group;
  CopyCut(error.info.key, sizeof(error.info.key), key);
  CopyCut(error.info.message, sizeof(error.info.message), message);
  if (RFC_ERROR_HANDLER handler = g_handler.load(std::memory_order_acquire)) {
    // The handler gets a terminated copy: operation names are usually literals, not always.
    char name[64];
    CopyCut(name, sizeof(name), operation);
    // A handler written in C++ may throw; nothing of it may cross back into a C caller.
    try {
      // An operation without a name reaches the handler as null, not as an empty string.
      handler(operation.empty() ? nullptr : name);
    } catch (...) {
    }
  }
  return return_code;
}

RFC_RC Fail(ErrorKey key, std::string_view operation, std::string_view message) {
  const ErrorKeyInfo& row = Describe(key);
  return FailWith(row.group, row.name, row.return_code, operation, message);
}

RFC_RC FailFromException(std::string_view operation) noexcept {
  // Fail copies into fixed buffers and allocates nothing, so that it works when memory is out.
  try {
    // Rethrows the exception in flight to sort it by type; with none in flight this would end the
    // process. The specific types must stay ahead of std::exception, their base, which would
    // otherwise catch them first. A std::length_error, for example, ends up as kInternal.
    throw;
  } catch (const std::bad_alloc&) {
    return Fail(ErrorKey::kNoMemory, operation, "out of memory");
  } catch (const std::invalid_argument& e) {
    return Fail(ErrorKey::kInvalidParameter, operation, e.what());
  } catch (const std::out_of_range& e) {
    return Fail(ErrorKey::kInvalidParameter, operation, e.what());
  } catch (const std::exception& e) {
    return Fail(ErrorKey::kInternal, operation, e.what());
  } catch (...) {
    return Fail(ErrorKey::kInternal, operation, "unexpected failure inside the runtime");
  }
}

// Copies the record even when nothing has failed, which then yields zeros. Reading does not clear
// it, so a second call gives the same failure.
bool LastError(RFC_ERROR_INFO_EX* info) {
  const ThreadError& error = ThisThread();
  *info = error.info;
  return error.set;
}

// Loads the pointer once, so that the one tested is the one returned even if RfcEnvironment runs
// in between.
RFC_ALLOCATOR CurrentAllocator() {
  RFC_ALLOCATOR allocate = g_allocator.load(std::memory_order_acquire);
  return allocate ? allocate : &DefaultAllocate;
}

}  // namespace vxrfc

extern "C" {

// Neither can throw: two atomic stores and a copy.
RFC_API RFC_RC RfcEnvironment(const RFC_ENV* env) {
  // Each call replaces both settings: a null env, or a null field in it, restores the default. The
  // release stores pair with the acquire loads above, so a thread that sees a new pointer also
  // sees what was written before it was installed.
  vxrfc::g_handler.store(env ? env->errorhandler : nullptr, std::memory_order_release);
  vxrfc::g_allocator.store(env ? env->allocate : nullptr, std::memory_order_release);
  return RFC_OK;
}

RFC_API int RfcLastErrorEx(RFC_ERROR_INFO_EX* info) {
  // Answers without calling Fail, which would overwrite the very failure being asked about.
  if (info == nullptr) return RFC_INVALID_PARAMETER;
  return vxrfc::LastError(info) ? 0 : 1;
}

}  // extern "C"
