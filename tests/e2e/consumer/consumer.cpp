// Uses the installed library the way a native caller does; prints "consumer ok" when every check holds.
#include <cstdio>
#include <cstring>

// The umbrella header: every installed header must compile on its own terms.
#include <vorlinkex/vorlinkex.h>

namespace {

int g_nNotifications = 0;

int CountCalls(bool, int)
{
    ++g_nNotifications;
    return 0;
}

int g_nFailures = 0;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        ++g_nFailures;
    }
}

}  // namespace

int main()
{
    // The working directory has no ../configuration file: the defaults hold.
    CBapiCore* core = CBapiCore::GetInstance();
    Check(core != nullptr && core == CBapiCore::GetInstance(), "one core");
    Check(core->GetMaxWaitTime() == 200 && core->GetWaitTime(0) == 10, "default wait times");
    Check(CBapiTrace::GetInstance() != nullptr, "trace created with the core");

    const char* charset = GetCodePageCharset("4110");
    Check(charset != nullptr && std::strcmp(charset, "utf-8") == 0, "code page 4110");

    CBapi_SetPerformanceCB(&CountCalls);
    try {
        AutoBapiPerformanceCB bracket(0);
        CBAPI_HURL(CBapiException::CreateRfcException(1, "RFC_INVALID_HANDLE", "invalid handle", "4110"));
    } catch (const CBapiException& e) {
        Check(e.GetKind() == 3 && e.GetRfcKey() == "RFC_INVALID_HANDLE", "exception crosses the library");
    }
    Check(g_nNotifications == 2, "performance callback bracketed the call");

    if (g_nFailures != 0)
        return 1;
    std::printf("consumer ok\n");
    return 0;
}
