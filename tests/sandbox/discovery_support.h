// discovery_support.h - the two discovery calls as the client library makes them.
#ifndef VXSANDBOX_TESTS_DISCOVERY_SUPPORT_H
#define VXSANDBOX_TESTS_DISCOVERY_SUPPORT_H

#include "client_support.h"

namespace vxsandbox {

struct ParamRow {
  std::string cls, name, tabname, exid, optional, text;
  long position = 0, offset = 0, length = 0, decimals = 0;
};

struct FieldRow {
  std::string tabname, name, exid;
  long position = 0, offset = 0, length = 0, decimals = 0;
};

inline long Number(const std::string& s) { return s.empty() ? 0 : std::stol(s); }

// RFC_GET_FUNCTION_INTERFACE_P; rc other than RFC_OK is returned with the rows empty.
inline RFC_RC Interface(const Repository& repo, RFC_HANDLE h, const std::string& function, bool noneUnicode,
                        std::vector<ParamRow>* rows, std::string* exception = nullptr) {
  Call call(repo, "RFC_GET_FUNCTION_INTERFACE_P");
  call.Export("FUNCNAME", function, 30).Export("NONE_UNICODE_LENGTH", noneUnicode ? "X" : "", 1);
  call.Table("PARAMS_P", "RFC_FINT_P");
  RFC_RC rc = call.On(h).Run();
  if (exception) *exception = call.exception();
  rows->clear();
  for (size_t i = 0; rc == RFC_OK && i < call.Rows("PARAMS_P"); ++i) {
    auto t = [&](const char* f) { return call.RowText("PARAMS_P", i, f); };
    rows->push_back({t("PARAMCLASS"), t("PARAMETER"), t("TABNAME"), t("EXID"), t("OPTIONAL"), t("PARAMTEXT"),
                     Number(t("POSITION")), Number(t("OFFSET")), Number(t("INTLENGTH")), Number(t("DECIMALS"))});
  }
  return rc;
}

// RFC_GET_STRUCTURE_DEFINITION_P with UCLEN 0x01, as the client library sends it.
inline RFC_RC StructureDefinition(const Repository& repo, RFC_HANDLE h, const std::string& name,
                                  std::vector<FieldRow>* rows, long* tabLength, std::string* exception = nullptr) {
  Call call(repo, "RFC_GET_STRUCTURE_DEFINITION_P");
  call.Export("TABNAME", name, 30).Export("UCLEN", "\x01", 1, RFCTYPE_BYTE).Import("TABLENGTH", 6, RFCTYPE_NUM);
  call.Table("FIELDS", "RFC_FLDS_P");
  RFC_RC rc = call.On(h).Run();
  if (exception) *exception = call.exception();
  rows->clear();
  *tabLength = rc == RFC_OK ? Number(call.Text("TABLENGTH")) : 0;
  for (size_t i = 0; rc == RFC_OK && i < call.Rows("FIELDS"); ++i) {
    auto t = [&](const char* f) { return call.RowText("FIELDS", i, f); };
    rows->push_back({t("TABNAME"), t("FIELDNAME"), t("EXID"), Number(t("POSITION")), Number(t("OFFSET")),
                     Number(t("INTLENGTH")), Number(t("DECIMALS"))});
  }
  return rc;
}

inline SandboxConfig UnicodeConfig() {
  SandboxConfig c = ShippedConfig();
  c.unicode = true;
  c.codePage = "4103";
  return c;
}

// The client library asks for lengths in the non-Unicode form and holds UTF-8 texts: against a
// Unicode partner it speaks UTF-8, which the runtime converts into the partner's code page.
inline std::string LibraryConnectString(const RunningSandbox& sandbox, bool unicode) {
  return sandbox.ConnectString() + (unicode ? " CODEPAGE=4110" : "");
}

}  // namespace vxsandbox

#endif
