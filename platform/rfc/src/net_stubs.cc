// Placeholders for the network operations until the connection and call code lands.
// h3: delete this file when the real operations are in place.
#include "error_record.h"
#include "rfc/rfc.h"

namespace {
// Records the error under the operation's name and passes on the code, so that a stub can fail in
// one statement.
RFC_RC NotAvailable(const char* operation) {
  return vxrfc::Fail(vxrfc::ErrorKey::kNotAvailable, operation,
                     "connections are not available in this build");
}
// Must follow the Fail whose record it copies out. A null pointer means that the caller wants no
// details.
void CopyLastError(RFC_ERROR_INFO_EX* error) {
  if (error) RfcLastErrorEx(error);
}
}  // namespace

extern "C" {

// Handle 0 tells the caller that nothing was opened; the reason is in the last error and, if asked
// for, in *error.
RFC_API RFC_HANDLE RfcOpenEx(const char*, RFC_ERROR_INFO_EX* error) {
  NotAvailable("RfcOpenEx");
  CopyLastError(error);
  return 0;
}
// Answers invalid for whatever handle it gets, as RfcOpenEx above hands out none.
RFC_API int RfcIsValidHandle(RFC_HANDLE, RFC_ERROR_INFO_EX* error) {
  vxrfc::Fail(vxrfc::ErrorKey::kInvalidHandle, "RfcIsValidHandle", "invalid connection handle");
  CopyLastError(error);
  return RFC_INVALID_HANDLE;
}
// Nothing to release, since no connection was opened.
RFC_API void RfcClose(RFC_HANDLE) {}
RFC_API RFC_RC RfcCleanupContext(RFC_HANDLE) { return NotAvailable("RfcCleanupContext"); }
// Succeeds without keeping the function: without connections no logon could call it.
RFC_API RFC_RC RfcRegisterPasswordChanger(RFC_PASSWORD_CHANGER) { return RFC_OK; }
RFC_API RFC_RC RfcGetTicket(RFC_HANDLE, char*) { return NotAvailable("RfcGetTicket"); }
RFC_API RFC_RC RfcGetAttributes(RFC_HANDLE, RFC_ATTRIBUTES*) {
  return NotAvailable("RfcGetAttributes");
}
RFC_API RFC_RC RfcGetCodePagesInfo(RFC_HANDLE, char*, char*, char*, char*, int*, int*) {
  return NotAvailable("RfcGetCodePagesInfo");
}
RFC_API RFC_RC RfcSetCodePage(RFC_HANDLE, const char*) { return NotAvailable("RfcSetCodePage"); }
RFC_API RFC_RC RfcCall(RFC_HANDLE, const char*, const RFC_PARAMETER*, RFC_TABLE*) {
  return NotAvailable("RfcCall");
}
RFC_API RFC_RC RfcListen(RFC_HANDLE) { return NotAvailable("RfcListen"); }
RFC_API RFC_RC RfcReceive(RFC_HANDLE, RFC_PARAMETER*, RFC_TABLE*, const char**) {
  return NotAvailable("RfcReceive");
}
RFC_API RFC_RC RfcCallReceive(RFC_HANDLE, const char*, const RFC_PARAMETER*, RFC_PARAMETER*,
                              RFC_TABLE*, const char**) {
  return NotAvailable("RfcCallReceive");
}
RFC_API RFC_RC RfcCancel(RFC_HANDLE, RFC_CANCEL_TYPE) { return NotAvailable("RfcCancel"); }

}  // extern "C"
