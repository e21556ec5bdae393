// The README's example, run as written (its printf writes into a string here): every
// way a call can fail ends in one of its two handlers, and after a thrown text the runtime's
// error record names group and key.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <rfc/rfc.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>

#include "support/sandbox_partner.h"

namespace {

std::string g_output;

int Print(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_output += line;
    return n;
}

// From the README, with the connect string and the module as arguments.
#define printf Print

std::string RunExample(std::string connect, const char* module)
{
    g_output.clear();
    char* szConnectString = &connect[0];
    uint64_t h = 0;
    try {
        h = CBapiDatabase::instance()->Open(szConnectString);            // throws CBapiException on refusal
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(h, module));  // interface asked of the system
        static_cast<CBapiSimple*>(f->GetImportParam("REQUTEXT").get())->Value() = "hello";
        char* exception = NULL;
        f->CallReceive(exception, 1);
        const char* echo = static_cast<CBapiSimple*>(f->GetExportParam("ECHOTEXT").get())->Value();
        printf("%s\n", echo);
    } catch (const CBapiException& e) {
        // A refused connection, a failed call, a cancellation.
        printf("failed: %s (group %d, key %s)\n", e.GetRfcMessage().c_str(), e.GetRfcGroup(), e.GetRfcKey().c_str());
    } catch (const char* text) {
        // Discovery and other internal failures: an unknown module, a refused logon without LCHECK=1,
        // a lost partner. The runtime's record tells why.
        RFC_ERROR_INFO_EX info;
        if (RfcLastErrorEx(&info) == 0)
            printf("failed: %s (group %d, key %s: %s)\n", text, info.group, info.key, info.message);
        else
            printf("failed: %s\n", text);
    }
    if (h != 0)
        CBapiDatabase::instance()->Close(h);
    return g_output;
}

#undef printf

TEST(ReadmeExample, EveryFailureEndsInAHandlerThatNamesIt)
{
    vxtest::SandboxPartner partner;
    struct Case {
        const char* what;
        std::string connect;
        const char* module;
        const char* output;
    } cases[] = {
        {"a call that works", partner.ConnectString(), "STFC_CONNECTION", "hello\n"},
        {"an unknown module", partner.ConnectString(), "Z_NO_SUCH_MODULE",
         "(group 7, key RFC_ABAP_EXCEPTION: FU_NOT_FOUND: Function module Z_NO_SUCH_MODULE not found)"},
        {"a refused logon found by the discovery", partner.ConnectString("wrong"), "STFC_CONNECTION",
         "group 3, key RFC_LOGON_FAILURE"},
        {"a refused logon found by the open", partner.ConnectString("wrong") + " LCHECK=1", "STFC_CONNECTION",
         "key RFC_LOGON_FAILURE)\n"},
    };
    for (const Case& c : cases) {
        const std::string output = RunExample(c.connect, c.module);
        EXPECT_NE(output.find(c.output), std::string::npos) << c.what << ": " << output;
    }
}

}  // namespace
