// User administration against the sandbox: what each operation sends, read on the sandbox's side;
// the users and roles that come back; logon checks and password changes with their refusals; and no
// password or code word in the library's trace at its highest level or in the runtime's own trace.
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapiusr.h>

#include "support/temp_dir.h"
#include "support/traced_test.h"
#include "svc_sandbox.h"
#include "trace_capture.h"

namespace {

// Reads one column of a table of fixed-width rows as trimmed strings, copied so that they stay
// usable after the table is gone. A column name the table does not know gives an empty list, which
// a following Contains turns into a failed check.
std::vector<std::string> Column(CBapiTable& table, const char* name)
{
    std::vector<std::string> rows;
    const BAPIFIELDINFO* info = table.GetFieldInfo(name);
    for (unsigned i = 0; info != nullptr && i < table.GetRowCount(); ++i) {
        // A cell has no terminator and the next column follows directly, so its length must come
        // from the field's description.
        std::string cell(static_cast<const char*>(table.Row(static_cast<int>(i))) + info->nOffset,
                         static_cast<size_t>(info->nLength));
        // For a cell of blanks alone find_last_not_of returns npos, and adding 1 wraps to 0, so
        // the whole cell is erased and an empty string remains.
        cell.erase(cell.find_last_not_of(' ') + 1);
        rows.push_back(cell);
    }
    return rows;
}

// Compares whole values, which works for padded cells because Column has already cut their blanks.
bool Contains(const std::vector<std::string>& rows, const std::string& value)
{
    return std::find(rows.begin(), rows.end(), value) != rows.end();
}

// The name of the ABAP exception that call raises, which its message names first; anything else is
// described as it came.
std::string RaisedKey(const std::function<void()>& call)
{
    // Only CBapiException is turned into text; another exception type passes through and fails the
    // test.
    try {
        call();
    } catch (const CBapiException& e) {
        const std::string key = e.GetRfcKey().c_str();
        const std::string message = e.GetRfcMessage().c_str();
        // Other failures, such as a lost connection, come back with key and message, so the failed
        // comparison shows the cause instead of a bare mismatch.
        if (key != "RFC_ABAP_EXCEPTION")
            return "key " + key + ": " + message;
        // A message like "WRONG_PASSWORD: text" gives WRONG_PASSWORD. Without a colon find returns
        // npos and the whole message is kept.
        return message.substr(0, message.find(':'));
    }
    // The call returned normally. The brackets keep this apart from the name of an exception.
    return "(none)";
}

class UserTest : public vxtest::TracedTest {
protected:
    // Must stay before m_user, which takes its handle while being constructed; members are
    // destroyed in reverse order, so the user object goes before the sandbox.
    vxtest::SvcSandbox m_sb;
    CBapiUser m_user{m_sb.handle()};
};

// One call and what it should put on the wire. methodEntry says whether the library traces the
// entry into the method, which not all of these methods do. Only the imports listed are compared,
// so a module may receive more.
struct SendCase {
    const char* name;
    const char* module;
    bool methodEntry;
    std::function<WQFSmartPointer<CBapiFunction>(CBapiUser&)> call;
    std::map<std::string, std::string> imports;
};

// GoogleTest finds this by the argument's type and prints the case by name; a struct holding a
// std::function would otherwise show up as raw bytes.
void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserSend : public UserTest, public testing::WithParamInterface<SendCase> {};

TEST_P(UserSend, ImportsArriveAsGivenWithTheirMethodEntry)
{
    const SendCase& c = GetParam();
    // Here it counts what the module received, not how it answered, so an exception from the
    // library is no failure.
    try {
        c.call(m_user);
    } catch (const CBapiException&) {
        // A refusal of the module still shows what was sent.
    }
    // Asks the sandbox for the call it received under this module name, so the values have been
    // through the library and the connection.
    const vxtest::SentCall sent = m_sb.Sent(c.module);
    for (const auto& [name, value] : c.imports)
        EXPECT_EQ(value, sent.Import(name)) << name;
    const bool entry = Trace().find(">>> Calling of method CBapiUser::") != std::string::npos;
    // Compared both ways: a method listed with false must not leave the entry line either.
    EXPECT_EQ(c.methodEntry, entry);
}

// Null texts arrive as empty imports, except the language, which becomes EN. Most flags arrive as
// X or empty, but USE_NEW_EXCEPTION and USE_BAPI_RETURN as 1 or 0. The two role cases set their
// two flags to opposite values, so passing them in the wrong order would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSend,
    testing::Values(SendCase{"SOUser",
                             "SO_USER_LIST_READ",
                             false,
                             [](CBapiUser& u) { return u.GetSOUser("D*"); },
                             {{"USER_GENERIC_NAME", "D*"}}},
                    SendCase{"UserListNothing",
                             "BAPI_USER_GETLIST",
                             false,
                             [](CBapiUser& u) { return u.GetUserList(0, nullptr, nullptr, nullptr); },
                             {{"MAX_ROWS", "0"}, {"WITH_USERNAME", ""}}},
                    SendCase{"UserListBoth",
                             "BAPI_USER_GETLIST",
                             false,
                             [](CBapiUser& u) { return u.GetUserList(25, "X", "unused", nullptr); },
                             {{"MAX_ROWS", "25"}, {"WITH_USERNAME", "X"}}},
                    SendCase{"UserDetails",
                             "BAPI_USER_GET_DETAIL",
                             true,
                             [](CBapiUser& u) { return u.GetUserDetails("DEMO"); },
                             {{"USERNAME", "DEMO"}}},
                    SendCase{"RoleUsers",
                             "ESS_USERS_OF_ROLE_GET",
                             false,
                             [](CBapiUser& u) { return u.GetRoleUsers("Z_VX_DISPLAY"); },
                             {{"ROLE", "Z_VX_DISPLAY"}}},
                    SendCase{"UserRolesDefaults",
                             "PRGN_J2EE_USER_GET_ROLES",
                             true,
                             [](CBapiUser& u) { return u.GetUserRoles(nullptr, nullptr, 0, 1); },
                             {{"IF_UNAME", ""}, {"IF_REPLACE_DERIVED", ""}, {"IF_J2EE_ONLY", "X"}, {"IF_LAISO", "EN"}}},
                    SendCase{"AllRolesDefaults",
                             "PRGN_J2EE_GET_ROLES",
                             true,
                             [](CBapiUser& u) { return u.GetAllRoles(nullptr, 1, 0); },
                             {{"IF_REPLACE_DERIVED", "X"}, {"IF_J2EE_ONLY", ""}, {"IF_LAISO", "EN"}}},
                    SendCase{"LoginCheck",
                             "SUSR_LOGIN_CHECK_RFC",
                             true,
                             [](CBapiUser& u) {
                                 // The first null is the code word, which arrives as an empty
                                 // XBCODE. The last two arguments are the buffer for an exception
                                 // name and its size, not wanted here.
                                 return u.UserLoginCheck("DEMO", "Welcome1", nullptr, nullptr, 1, nullptr, 0);
                             },
                             {{"BNAME", "DEMO"}, {"PASSWORD", "Welcome1"}, {"XBCODE", ""}, {"USE_NEW_EXCEPTION", "1"}}},
                    SendCase{"ChangePassword",
                             "SUSR_USER_CHANGE_PASSWORD_RFC",
                             true,
                             [](CBapiUser& u) {
                                 // The flags 0 and 1 differ on purpose: they must arrive as
                                 // USE_NEW_EXCEPTION 0 and USE_BAPI_RETURN 1, so a swap would be
                                 // seen.
                                 return u.UserChangePassword("DEMO", "Welcome1", "Changed-42", nullptr, nullptr, 0, 1,
                                                             nullptr, 0);
                             },
                             {{"BNAME", "DEMO"},
                              {"PASSWORD", "Welcome1"},
                              {"NEW_PASSWORD", "Changed-42"},
                              {"USE_NEW_EXCEPTION", "0"},
                              {"USE_BAPI_RETURN", "1"}}}),
    [](const testing::TestParamInfo<SendCase>& info) { return info.param.name; });

TEST_F(UserTest, UsersAndRolesComeFromTheUsersFile)
{
    WQFSmartPointer<CBapiFunction> so = m_user.GetSOUser("*");
    EXPECT_TRUE(Contains(Column(*so->GetTableParam("USER_DISPLAY_TAB"), "SAPNAM"), "LOCKED"));

    WQFSmartPointer<CBapiFunction> list = m_user.GetUserList(2, nullptr, nullptr, nullptr);
    // Exactly two rows prove that the limit reaches the module, provided the users file holds at
    // least that many users.
    EXPECT_EQ(2u, m_user.GetTableParameter(list, "USERLIST")->GetRowCount());

    WQFSmartPointer<CBapiFunction> details = m_user.GetUserDetails("DEMO");
    WQFSmartPointer<CBapiStruct> address = m_user.GetExportStruct(details, "ADDRESS");
    // Fatal, because the next line reads through the pointer.
    ASSERT_TRUE(address);
    EXPECT_STREQ("Demo", static_cast<const char*>(address->FieldValue("FIRSTNAME")));

    // The function object is a temporary that lives until the end of this statement. That is
    // enough, since Column returns copies of the cells.
    EXPECT_TRUE(Contains(Column(*m_user.GetAllRoles("EN", 0, 0)->GetTableParam("ET_AGR"), "AGR_NAME"), "Z_VX_ADMIN"));
    WQFSmartPointer<CBapiFunction> roles = m_user.GetUserRoles("DEMO", "EN", 0, 0);
    EXPECT_TRUE(Contains(Column(*roles->GetTableParam("ET_AGR"), "AGR_NAME"), "Z_VX_DISPLAY"));
    WQFSmartPointer<CBapiFunction> users = m_user.GetRoleUsers("Z_VX_DISPLAY");
    ASSERT_EQ(1, users->GetTableCount());
}

TEST_F(UserTest, LoginCheckRefusalsArriveAsExceptions)
{
    // The accepted logon comes first, so the refusals below are due to the password or the user
    // and not to the way the call is made.
    EXPECT_TRUE(m_user.UserLoginCheck("DEMO", "Welcome1", nullptr, nullptr, 1, nullptr, 0));

    struct Refusal {
        const char* user;
        const char* password;
        const char* exception;
    } refusals[] = {{"DEMO", "Wrong-Pass1", "WRONG_PASSWORD"}, {"LOCKED", "Welcome1", "USER_LOCKED"}};
    for (const Refusal& r : refusals) {
        // Filled beforehand, so that the empty text expected after the call proves the buffer was
        // cleared even though the refusal arrived as an exception.
        char exceptionName[32] = "stale";
        EXPECT_EQ(r.exception, RaisedKey([&] {
                      m_user.UserLoginCheck(r.user, r.password, nullptr, nullptr, 1, exceptionName,
                                            sizeof exceptionName);
                  }))
            << r.user;
        EXPECT_STREQ("", exceptionName);
    }
}

TEST_F(UserTest, ChangedPasswordLogsOn)
{
    // The steps build on one another: the later calls need Changed-42 as the current password.
    EXPECT_TRUE(m_user.UserChangePassword("DEMO", "Welcome1", "Changed-42", nullptr, nullptr, 1, 0, nullptr, 0));
    // Open gives 0 when the logon fails, so these two lines show that the new password works and
    // the old one no longer does.
    EXPECT_NE(0u, m_sb.Open("DEMO", "Changed-42"));
    EXPECT_EQ(0u, m_sb.Open("DEMO", "Welcome1"));
    EXPECT_EQ("PASSWORD_NOT_ALLOWED", RaisedKey([&] {
                  // The current password is right here, so the refusal can only concern the new
                  // one.
                  m_user.UserChangePassword("DEMO", "Changed-42", "short", nullptr, nullptr, 1, 0, nullptr, 0);
              }));
    EXPECT_EQ("WRONG_PASSWORD", RaisedKey([&] {
                  // Uses the password replaced above, which must now count as wrong.
                  m_user.UserChangePassword("DEMO", "Welcome1", "Another-43", nullptr, nullptr, 1, 0, nullptr, 0);
              }));
    EXPECT_EQ("USER_LOCKED", RaisedKey([&] {
                  m_user.UserChangePassword("LOCKED", "Welcome1", "Another-43", nullptr, nullptr, 1, 0, nullptr, 0);
              }));
    // The refused changes must not have altered anything, so the password from the first change
    // still logs on.
    EXPECT_NE(0u, m_sb.Open("DEMO", "Changed-42"));
}

// Runs without the fixture because the trace directory has to be in the environment before the
// sandbox and its connection exist.
TEST(UserSecrets, NoPasswordOrCodeWordInAnyTrace)
{
    vxtest::TempDir runtimeTraces;
    setenv("RFC_TRACE_DIR", runtimeTraces.path().c_str(), 1);
    vxtest::SvcSandbox sb;
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(9999);
    // The extra option switches on the runtime's own trace for this connection, in addition to the
    // library's.
    RFC_HANDLE h = sb.Open("DEMO", "Welcome1", " TRACE=1");
    ASSERT_NE(0u, h);
    CBapiUser user(h);
    // Holds every password and code word passed in this test, the refused one included; a new call
    // with another secret needs its entry here.
    const char* secrets[] = {"Welcome1", "Wrong-Pass1", "Changed-42", "CodeWordOld", "CodeWordNew"};
    try {
        // The refused logon is included because an error path can write out parameters of its own.
        // The exception is expected and dropped, while one from the two later calls would fail the
        // test.
        user.UserLoginCheck("DEMO", "Wrong-Pass1", "CodeWordOld", "B", 1, nullptr, 0);
    } catch (const CBapiException&) {
    }
    user.UserLoginCheck("DEMO", "Welcome1", nullptr, nullptr, 0, nullptr, 0);
    user.UserChangePassword("DEMO", "Welcome1", "Changed-42", "CodeWordNew", "B", 1, 1, nullptr, 0);
    // Taken before the level is lowered again, so the text covers all three calls.
    const std::string library = trace.Take();
    vxtest::TraceCapture::At(1);
    // Later tests in this process should not write their runtime traces into this test's
    // directory.
    unsetenv("RFC_TRACE_DIR");

    // The parameter names must be present. Without this, an empty trace would pass the search for
    // secrets and prove nothing.
    EXPECT_NE(std::string::npos,
              library.find(">>> Info: SetParam\n    Function  : 'SUSR_LOGIN_CHECK_RFC'\n"
                           "    Parameter : 'PASSWORD'\n"));
    EXPECT_NE(std::string::npos, library.find("    Parameter : 'NEW_BCODE'\n"));
    // The runtime's trace file carries the process id in its name, so it is looked up with the id
    // of the test process.
    const std::string runtime =
        vxtest::ReadFile(runtimeTraces.file("vxrfc_" + std::to_string(static_cast<long>(getpid())) + ".trc"));
    // The same proof for the runtime: the password change must have been traced before the absence
    // of the secrets means anything.
    EXPECT_NE(std::string::npos, runtime.find("SUSR_USER_CHANGE_PASSWORD_RFC")) << runtime;
    // Searches for the plain text only, in both traces, and names the secret in question when it
    // is found.
    for (const char* secret : secrets) {
        EXPECT_EQ(std::string::npos, library.find(secret)) << secret;
        EXPECT_EQ(std::string::npos, runtime.find(secret)) << secret;
    }
}

}  // namespace
