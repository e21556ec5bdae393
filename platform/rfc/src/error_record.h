// The runtime's failures: one table of error keys, each with its group and the return code it
// usually ends in, and the one path every failing operation takes to report itself.
//
// Table of error groups and keys (docs/protocol.md carries a copy):
//
//   group              key                      return code  meaning
//   1 PROGRAM          RFC_INVALID_HANDLE       18           handle 0, closed or never issued
//   1 PROGRAM          RFC_INVALID_PARAMETER    19           a NULL or out-of-range argument
//   1 PROGRAM          RFC_INVALID_STATE        1            e.g. RfcReceive without RfcCall,
//                                                            a second call on a busy connection
//   1 PROGRAM          RFC_UNKNOWN_TYPE         19           type handle neither code nor installed
//   2 CONNECT          RFC_CONNECT_STRING       1            connect string malformed or key unknown
//   2 CONNECT          RFC_DESTINATION          1            DEST not found or ini file unreadable
//   2 CONNECT          RFC_CONNECT_FAILED       1            partner unreachable, refused, timed out
//   2 CONNECT          RFC_NO_SERVER            1            message server knows no server of group
//   3 LOGON            RFC_LOGON_FAILURE        1            user or password refused
//   3 LOGON            RFC_TICKET               1            ticket refused, missing or too large
//   3 LOGON            RFC_PASSWORD_CHANGE      1            password change needed and not done
//   4 COMMUNICATION    RFC_CLOSED               6            connection lost or closed by partner
//   4 COMMUNICATION    RFC_TIMEOUT              1            partner silent beyond the deadline
//   4 COMMUNICATION    RFC_IO_ERROR             1            read or write failed
//   5 PROTOCOL         RFC_PROTOCOL             1            malformed message from the partner
//   5 PROTOCOL         RFC_FRAME_TOO_LARGE      1            frame or table beyond the limits
//   5 PROTOCOL         RFC_VERSION              1            partner speaks another version
//   6 SYSTEM           RFC_SYSTEM_FAILURE       3            partner reported a system failure
//   6 SYSTEM           RFC_FUNCTION_NOT_FOUND   3            partner does not know the function
//   6 SYSTEM           RFC_CONVERSION_FAILURE   3            partner could not convert a value
//   6 SYSTEM           RFC_INTERNAL             1            the runtime failed inside; a connection
//                                                            it happened on is closed
//   7 APPLICATION      RFC_ABAP_EXCEPTION       2            function module raised an exception
//   8 RESOURCE         RFC_NO_MEMORY            1            allocation failed
//   8 RESOURCE         RFC_LIMIT                1            a runtime limit reached
//   9 CANCELED         RFC_CANCELED             20           the call was cancelled
//  10 UNSUPPORTED      RFC_NOT_AVAILABLE        1            operation not available in this build
//  10 UNSUPPORTED      RFC_SNC_UNAVAILABLE      1            secure connections not built
//  10 UNSUPPORTED      RFC_CODEPAGE             1            code page unknown or not convertible
#ifndef VXRFC_SRC_ERROR_RECORD_H
#define VXRFC_SRC_ERROR_RECORD_H

#include <cstddef>
#include <string_view>
#include <utility>

#include "rfc/rfc.h"

namespace vxrfc {

enum class ErrorKey {
  kInvalidHandle,
  kInvalidParameter,
  kInvalidState,
  kUnknownType,
  kConnectString,
  kDestination,
  kConnectFailed,
  kNoServer,
  kLogonFailure,
  kTicket,
  kPasswordChange,
  kClosed,
  kTimeout,
  kIoError,
  kProtocol,
  kFrameTooLarge,
  kVersion,
  kSystemFailure,
  kFunctionNotFound,
  kConversionFailure,
  kInternal,
  kAbapException,
  kNoMemory,
  kLimit,
  kCanceled,
  kNotAvailable,
  kSncUnavailable,
  kCodePage,
};
constexpr std::size_t kErrorKeyCount = static_cast<std::size_t>(ErrorKey::kCodePage) + 1;

struct ErrorKeyInfo {
  ErrorKey key;
  RFC_ERROR_GROUP group;
  const char* name;    // the key text of the error record
  RFC_RC return_code;  // what an operation failing this way usually answers
};

// The table row of a key.
const ErrorKeyInfo& Describe(ErrorKey key);
// The key text of a key ("RFC_PROTOCOL"), as the error record and the wire carry it.
inline const char* KeyText(ErrorKey key) { return Describe(key).name; }

// Records a failure of `operation` on this thread and calls the installed error handler with
// the operation's name. The message is cut to fit the record. Returns the key's return code,
// so that callers can write `return Fail(ErrorKey::kClosed, "RfcCall", "...")`.
// The message must not hold a password or ticket.
RFC_RC Fail(ErrorKey key, std::string_view operation, std::string_view message);

// The same with an explicit group and key text, for failures the partner reports
// (a system failure or ABAP exception with the partner's own key).
RFC_RC FailWith(RFC_ERROR_GROUP group, std::string_view key, RFC_RC return_code, std::string_view operation,
                std::string_view message);

// Records the exception being handled as a failure of `operation`: std::bad_alloc as
// RFC_NO_MEMORY, std::invalid_argument and std::out_of_range as RFC_INVALID_PARAMETER, anything
// else as RFC_INTERNAL. Call it only inside a catch block.
RFC_RC FailFromException(std::string_view operation) noexcept;

// Runs the body of a C entry point, which must never let an exception reach its caller: whatever
// the body throws is recorded as a failure of `operation`, and the entry point answers `failed`.
template <typename R, typename Body>
R Guarded(std::string_view operation, R failed, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    FailFromException(operation);
    return failed;
  }
}

// The same for an entry point that answers a return code: the failure's own code.
template <typename Body>
RFC_RC Guarded(std::string_view operation, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return FailFromException(operation);
  }
}

// Copies this thread's last failure; false when there is none.
bool LastError(RFC_ERROR_INFO_EX* info);

// The string allocator installed with RfcEnvironment (never null).
RFC_ALLOCATOR CurrentAllocator();
// A string as RfcAllocString makes it, holding a copy of the bytes; null when memory runs out.
unsigned char* AllocStringCopy(const char* bytes, size_t size);

}  // namespace vxrfc

#endif  // VXRFC_SRC_ERROR_RECORD_H
