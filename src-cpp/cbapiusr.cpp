// User administration: users and roles, logon checks and password changes.
#include <vorlinkex/cbapiusr.h>

#include <cstdio>

// Each request here wraps one remote function module: the method obtains a CBapiFunction, fills
// its import parameters, passes it to CallFunction and returns that same object, so the caller
// reads the results from it. No results are kept in this class, and no return table is evaluated
// here. The methods are independent of each other and need no order among themselves; within each
// one the parameters must be set before CallFunction runs.
CBapiUser::CBapiUser(uint64_t hConnection) : CBapiBClass(hConnection)
{
}

CBapiUser::~CBapiUser()
{
}

// The generic name goes into the call as given, with no null test and no change, so the caller
// decides what pattern is sent. The returned object is the one that was called and carries the
// list.
WQFSmartPointer<CBapiFunction> CBapiUser::GetSOUser(const char* genericName)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(SO_USER_LIST_READ);
    SetImportParameter(pFunction, "USER_GENERIC_NAME", genericName);
    CallFunction(pFunction);
    return pFunction;
}

// Both filters are optional and are sent only when usable: a row limit of zero or less, or a null
// name, leaves the parameter out of the call instead of sending an empty value.
WQFSmartPointer<CBapiFunction> CBapiUser::GetUserList(int maxRows, const char* withUserName, const char*, const char*)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("BAPI_USER_GETLIST", "CBapiUser::GetUserList");
    if (maxRows > 0) {
        // The limit travels as decimal text. The largest 32-bit value, 2147483647, takes ten
        // digits and a terminator, so 16 bytes hold it; the test above excludes a minus sign.
        char szRows[16];
        std::snprintf(szRows, sizeof(szRows), "%d", maxRows);
        SetParam(pFunction, "MAX_ROWS", szRows);
    }
    if (withUserName != NULL)
        SetParam(pFunction, "WITH_USERNAME", withUserName);
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiUser::GetUserDetails(const char* userName)
{
    TraceMethodEntry("CBapiUser::GetUserDetails", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(BAPI_USER_GET_DETAIL);
    SetImportParameter(pFunction, "USERNAME", userName);
    CallFunction(pFunction);
    return pFunction;
}

// The role is passed on without a null test, so callers must supply one.
WQFSmartPointer<CBapiFunction> CBapiUser::GetRoleUsers(const char* role)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("ESS_USERS_OF_ROLE_GET", "CBapiUser::GetRoleUsers");
    SetParam(pFunction, "ROLE", role);
    CallFunction(pFunction);
    return pFunction;
}

// The two flags are turned into text by FlagText before they are sent, unlike the integer switches
// of the logon methods, which go through SetImportIntParam. All four parameters are set on each
// call.
WQFSmartPointer<CBapiFunction> CBapiUser::GetUserRoles(const char* userName, const char* languageIso,
                                                       int replaceDerived, int j2eeOnly)
{
    TraceMethodEntry("CBapiUser::GetUserRoles", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("PRGN_J2EE_USER_GET_ROLES", "CBapiUser::GetUserRoles");
    SetImportParameter(pFunction, "IF_UNAME", TextOr(userName, ""));
    SetImportParameter(pFunction, "IF_REPLACE_DERIVED", FlagText(replaceDerived));
    SetImportParameter(pFunction, "IF_J2EE_ONLY", FlagText(j2eeOnly));
    // EN is the fallback language handed to TextOr; GetAllRoles uses the same one, so both role
    // queries agree on their default.
    SetImportParameter(pFunction, "IF_LAISO", TextOr(languageIso, "EN"));
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiUser::GetAllRoles(const char* languageIso, int replaceDerived, int j2eeOnly)
{
    TraceMethodEntry("CBapiUser::GetAllRoles", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(PRGN_J2EE_GET_ROLES);
    SetImportParameter(pFunction, "IF_REPLACE_DERIVED", FlagText(replaceDerived));
    SetImportParameter(pFunction, "IF_J2EE_ONLY", FlagText(j2eeOnly));
    SetImportParameter(pFunction, "IF_LAISO", TextOr(languageIso, "EN"));
    CallFunction(pFunction);
    return pFunction;
}

// Each of the four texts is set only when it is not null, which lets a caller send either a
// password or a code word with its version and leave the rest out of the request.
WQFSmartPointer<CBapiFunction> CBapiUser::UserLoginCheck(const char* userName, const char* password,
                                                         const char* codeWord, const char* codeVersion,
                                                         int useNewException, char* exceptionName, int)
{
    TraceMethodEntry("CBapiUser::UserLoginCheck", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("SUSR_LOGIN_CHECK_RFC", "CBapiUser::UserLoginCheck");
    if (userName != NULL)
        SetParam(pFunction, "BNAME", userName);
    if (password != NULL)
        SetParam(pFunction, "PASSWORD", password);
    if (codeWord != NULL)
        SetParam(pFunction, "XBCODE", codeWord);
    if (codeVersion != NULL)
        SetParam(pFunction, "XCODVN", codeVersion);
    SetImportIntParam(pFunction, "USE_NEW_EXCEPTION", useNewException);
    // The caller's buffer is cleared before the call, so text from an earlier check cannot be
    // mistaken for the result of this one. A buffer that is passed needs room for at least one
    // character.
    if (exceptionName != NULL)
        exceptionName[0] = '\0';
    CallFunction(pFunction);
    return pFunction;
}

// Old and new credentials travel in one call, and a null text leaves its parameter unset. The two
// switches are sent every time, zero included.
WQFSmartPointer<CBapiFunction> CBapiUser::UserChangePassword(const char* userName, const char* password,
                                                             const char* newPassword, const char* newCodeWord,
                                                             const char* newCodeVersion, int useNewException,
                                                             int useBapiReturn, char*, int)
{
    TraceMethodEntry("CBapiUser::UserChangePassword", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("SUSR_USER_CHANGE_PASSWORD_RFC", "CBapiUser::UserChangePassword");
    if (userName != NULL)
        SetParam(pFunction, "BNAME", userName);
    if (password != NULL)
        SetParam(pFunction, "PASSWORD", password);
    if (newPassword != NULL)
        SetParam(pFunction, "NEW_PASSWORD", newPassword);
    if (newCodeWord != NULL)
        SetParam(pFunction, "NEW_BCODE", newCodeWord);
    if (newCodeVersion != NULL)
        SetParam(pFunction, "NEW_CODVN", newCodeVersion);
    SetImportIntParam(pFunction, "USE_NEW_EXCEPTION", useNewException);
    SetImportIntParam(pFunction, "USE_BAPI_RETURN", useBapiReturn);
    CallFunction(pFunction);
    return pFunction;
}
