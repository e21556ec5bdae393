// CBapiUser: ready-made calls that list users and roles, read a user's details, check a logon and
// change a password.
#ifndef VORLINKEX_CBAPIUSR_H
#define VORLINKEX_CBAPIUSR_H

#include <cstdint>

#include <wqf/WQFSmartPointer.h>

#include <vorlinkex/cbapibclass.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/vorlinkex_export.h>

// Passwords and code words are sent but never traced. A refused check or change (wrong password,
// locked user, refused new password) arrives as the CBapiException of the module's ABAP exception.
class VORLINKEX_API CBapiUser : public CBapiBClass {
public:
    explicit CBapiUser(uint64_t hConnection);
    ~CBapiUser() override;

    WQFSmartPointer<CBapiFunction> GetSOUser(const char* genericName);
    // maxRows is sent when above 0; the last two arguments are not used.
    WQFSmartPointer<CBapiFunction> GetUserList(int maxRows, const char* withUserName, const char* reserved1,
                                               const char* reserved2);
    WQFSmartPointer<CBapiFunction> GetUserDetails(const char* userName);
    WQFSmartPointer<CBapiFunction> GetRoleUsers(const char* role);
    // Flags are sent as "X" for 1 and " " otherwise; the language defaults to "EN".
    WQFSmartPointer<CBapiFunction> GetUserRoles(const char* userName, const char* languageIso, int replaceDerived,
                                                int j2eeOnly);
    WQFSmartPointer<CBapiFunction> GetAllRoles(const char* languageIso, int replaceDerived, int j2eeOnly);
    // exceptionName, when given, is emptied before the call and not written afterwards.
    WQFSmartPointer<CBapiFunction> UserLoginCheck(const char* userName, const char* password, const char* codeWord,
                                                  const char* codeVersion, int useNewException, char* exceptionName,
                                                  int exceptionNameSize);
    WQFSmartPointer<CBapiFunction> UserChangePassword(const char* userName, const char* password,
                                                      const char* newPassword, const char* newCodeWord,
                                                      const char* newCodeVersion, int useNewException,
                                                      int useBapiReturn, char* exceptionName, int exceptionNameSize);
};

#endif  // VORLINKEX_CBAPIUSR_H
