/*
 * Builds the process-wide core object on first use and holds its start-up settings. Construction
 * initialises the WQF, I18N and DOM layers, creates the trace, applies the XML configuration, and
 * falls back on environment variables only while tracing is still off. It then writes the
 * effective settings to the trace and hooks an error callback into the RFC library. Problems met
 * while reading the configuration are reported at once and also queued, because the trace level is
 * not final at that point.
 */
#include "cbapilocks.h"

#include <vorlinkex/cbapicore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <wqf/I18NString.h>
#include <wqf/WQFConfiguration.h>
#include <wqf/WQFCore.h>
#include <wqf/WQFIDOM.h>

#include <vorlinkex/cbapialloc.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapiplatform.h"

namespace {

std::once_flag g_CoreOnce;
std::atomic<CBapiCore*> g_pCoreInstance(nullptr);

const unsigned DEFAULT_MAX_WAIT_TIME = 200;
const unsigned LIMIT_MAX_WAIT_TIME = 10000;

// "%ld" semantics: leading blanks and a sign, trailing text ignored; false when no number is there.
// Out-of-range values saturate instead of being undefined.
bool ReadLong(const char* text, long& value)
{
    char* pEnd = NULL;
    errno = 0;
    long n = strtol(text, &pEnd, 10);
    // strtol leaves pEnd at the start when it finds no digits. So "abc" and "" give false with
    // value untouched, while "12abc" gives 12.
    if (pEnd == text)
        return false;
    value = n;
    return true;
}

int ToInt(long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// atoi without its undefined behaviour on overflow: non-numeric text gives 0.
int EnvToInt(const char* text)
{
    long value = 0;
    return ReadLong(text, value) ? ToInt(value) : 0;
}

// Namespace prefixes never matter: "xyz:VORLINKEXConfiguration" is the root as well.
std::string LocalName(const WQFIDOM_Node& node)
{
    I18NString name = node.getLocalName();
    if (name.empty())
        name = node.getNodeName();
    std::string text = name.utf8();
    size_t nColon = text.find(':');
    if (nColon != std::string::npos)
        text.erase(0, nColon + 1);
    return text;
}

// The first element named VORLINKEXConfiguration in document order, the node itself first. Only
// elements count: a processing instruction's target is its node name too.
WQFIDOM_Node FindRoot(const WQFIDOM_Node& node)
{
    if (node.getNodeType() == WQFIDOM_Node::ELEMENT_NODE && LocalName(node) == "VORLINKEXConfiguration")
        return node;
    // Depth-first search: a whole subtree is searched before the next sibling, and the null node
    // returned at the end tells the caller that nothing matched.
    for (WQFIDOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        WQFIDOM_Node found = FindRoot(child);
        if (!found.isNull())
            return found;
    }
    return WQFIDOM_Node();
}

const char* TrueFalse(int flag)
{
    return flag == 1 ? "TRUE" : "FALSE";
}

// What the start-up ignored, kept for the trace once it knows whether it runs. The core is made
// once per process, so nothing else touches the list.
std::vector<std::string>& StartupNotices()
{
    static std::vector<std::string> notices;
    return notices;
}

void ConfigurationNotice(const std::string& path, const std::string& what)
{
    std::string line = "vorlinkex: configuration file " + path + what;
    // Sent out immediately, since the trace may stay off; the stored copy is written by the
    // constructor if it turns out to be on.
    CBapiPlatform_Notice(line);
    StartupNotices().push_back(line);
}

}  // namespace

CBapiCore* CBapiCore::GetInstance()
{
    // The fast path takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished object.
    CBapiCore* pCore = g_pCoreInstance.load(std::memory_order_acquire);
    if (pCore != NULL)
        return pCore;
    // Concurrent first callers wait here until one of them has built the core. Code run from the
    // constructor must not call GetInstance, because re-entering call_once on the same flag would
    // deadlock.
    std::call_once(g_CoreOnce, [] { g_pCoreInstance.store(CBAPI_NEW(CBapiCore)(), std::memory_order_release); });
    return g_pCoreInstance.load(std::memory_order_acquire);
}

CBapiCore::CBapiCore()
    : m_nMaxWaitTime(DEFAULT_MAX_WAIT_TIME), m_nTimeKeeperLevel(0), m_bAbapDebug(0), m_pRfcEnv(NULL),
      m_bCheckConnection(0), m_bSSOSupport(1)
{
    // The libraries must be up before ReadConfiguration uses the parser, and the trace must exist
    // because ReadConfiguration fetches it to set path and level.
    wqfInitialize("BAPI");
    I18NInitialize();
    WQFIDOM_DOMImplementation::initialize();

    CBapiTrace* pTrace = CBapiTrace::CreateInstance();

    ReadConfiguration();

    int bEnvUsed = 0;
    // A trace level of 1 or more from the file wins, and then none of the environment variables is
    // looked at.
    if (pTrace->GetTraceLevel() < 1) {
        const char* pszPath = getenv("BAPI_TRACE_PATH");
        if (pszPath != NULL) {
            pTrace->SetTracePath(pszPath, 1);
            bEnvUsed = 1;
        }
        const char* pszLevel = getenv("BAPI_TRACE");
        if (pszLevel != NULL) {
            bEnvUsed = 1;
            // Text that is not a number gives level 0. BAPI_TIME counts only if this level is
            // above 0, otherwise the time keeper level from the file stays.
            pTrace->SetTraceLevel(EnvToInt(pszLevel));
            if (pTrace->GetTraceLevel() > 0) {
                const char* pszTime = getenv("BAPI_TIME");
                if (pszTime != NULL)
                    m_nTimeKeeperLevel = EnvToInt(pszTime);
            }
        }
    }

    TraceGlobalParameters(bEnvUsed);
    if (pTrace->GetTraceLevel() >= 1) {
        for (const std::string& line : StartupNotices())
            pTrace->WriteText(0, (">>> Warning: " + line).c_str(), 0);
    }

    if (m_pRfcEnv == NULL)
        InstallRfcErrorHandler();
}

// The RFC library keeps using the record, and the core lives as long as the process.
CBapiCore::~CBapiCore()
{
    delete m_pRfcEnv;
}

unsigned CBapiCore::GetWaitTime(unsigned round) const
{
    // The pause grows quadratically with the round: round 0 gives 10, round 1 gives 16.5 cut to
    // 16, and round 10 gives 210, which the default limit reduces to 200. Comparing as double
    // before the cast keeps a huge round from overflowing unsigned.
    double n = static_cast<double>(round);
    double dWait = 1.5 * n * n + 5.0 * n + 10.0;
    if (dWait >= static_cast<double>(m_nMaxWaitTime))
        return m_nMaxWaitTime;
    return static_cast<unsigned>(dWait);
}

// Returns 0 if there is no file or it does not parse, and 1 once it has parsed, also when root or
// version is rejected. Settings not named in the file keep their constructor values.
int CBapiCore::ReadConfiguration()
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();

    IWQFConfiguration& configuration = WQFConfigurationFactory::getInstance();
    configuration.prepare();
    std::string path = configuration.getConfigurationPath(CBAPI_CONFIGURATION_FILE);

    // No file is the normal case and says nothing; a file that is there and ignored says why.
    if (!CBapiPlatform_Exists(path))
        return 0;
    WQFIDOM_Parser parser(0);
    WQFIDOM_Document document;
    if (parser.parse(path.c_str(), document) != 1) {
        ConfigurationNotice(path, std::string(" ignored: ") + parser.getLastError());
        return 0;
    }

    WQFIDOM_Node root = FindRoot(document);
    if (root.isNull()) {
        ConfigurationNotice(path, " ignored: it has no VORLINKEXConfiguration element");
        pTrace->WriteNewLines(2);
        pTrace->WriteError(0, ">>> Invalid Configuration File contents.", __FILE__, __LINE__, 0);
        return 1;
    }
    I18NString version = WQFIDOM_Element(root).getAttribute("version");
    // Exact text comparison: "1" or a missing attribute is refused, and then no setting from the
    // file is applied.
    if (version != "1.0") {
        ConfigurationNotice(path, " ignored: version \"" + version.utf8() + "\" is not 1.0");
        pTrace->WriteNewLines(2);
        pTrace->WriteError(0, ">>> Invalid Configuration File version.", __FILE__, __LINE__, 0);
        return 1;
    }

    // Only direct children count. They are applied in document order, so the last of several
    // elements with the same name wins.
    for (WQFIDOM_Node node = root.getFirstChild(); !node.isNull(); node = node.getNextSibling()) {
        if (node.getNodeType() != WQFIDOM_Node::ELEMENT_NODE)
            continue;
        std::string name = LocalName(node);
        // A new setting needs an entry here as well as a branch below; without the entry it is
        // reported as unknown and skipped.
        static const char* const kKnown[] = {"bapiTracePath", "bapiTraceLevel",  "bapiAbapDebug", "bapiTimeKeeperLevel",
                                             "maxWaitTime",   "checkConnection", "ssoSupport"};
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
            ConfigurationNotice(path, ": unknown element " + name + " ignored");
            continue;
        }
        I18NString value = WQFIDOM_Element(node).getAttribute("value");
        // An empty or absent value leaves the current setting alone, without a notice.
        if (value.empty())
            continue;

        long n = 0;
        const bool bNumeric = name == "bapiTraceLevel" || name == "bapiTimeKeeperLevel" || name == "maxWaitTime";
        if (bNumeric && !ReadLong(value.c_str(), n)) {
            ConfigurationNotice(path, ": element " + name + " ignored: \"" + value.utf8() + "\" is not a number");
            continue;
        }
        if (name == "bapiTracePath") {
            // A path shorter than two characters, such as ".", is replaced by the relative logs
            // directory.
            pTrace->SetTracePath(value.size() < 2 ? "..\\logs" : value.c_str(), 1);
        } else if (name == "bapiTraceLevel") {
            // Clamped here already, so that a huge value cannot wrap into the int range.
            if (ReadLong(value.c_str(), n))
                pTrace->SetTraceLevel(n < 0 ? 0 : n > 9999 ? 9999 : static_cast<int>(n));
        } else if (name == "bapiAbapDebug") {
            // Only the exact lower-case word true switches a flag on; "TRUE" or "1" switches it
            // off. That matters most for ssoSupport, which is on by default.
            m_bAbapDebug = value == "true" ? 1 : 0;
        } else if (name == "bapiTimeKeeperLevel") {
            if (ReadLong(value.c_str(), n))
                m_nTimeKeeperLevel = ToInt(n);
        } else if (name == "maxWaitTime") {
            // A negative value read as unsigned is huge, so it gets the limit as well; values beyond
            // 32 bits are limited instead of wrapping round to a small pause.
            if (ReadLong(value.c_str(), n))
                m_nMaxWaitTime = n < 0 || n > static_cast<long>(LIMIT_MAX_WAIT_TIME) ? LIMIT_MAX_WAIT_TIME
                                                                                     : static_cast<unsigned>(n);
        } else if (name == "checkConnection") {
            m_bCheckConnection = value == "true" ? 1 : 0;
        } else if (name == "ssoSupport") {
            m_bSSOSupport = value == "true" ? 1 : 0;
        }
    }
    return 1;
}

int CBapiCore::TraceGlobalParameters(int envUsed)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() < 1)
        return 0;

    // Held until the return so that lines from other threads that take the same lock cannot land
    // inside the block.
    WQFThreadGuard guard(CBapiTraceLock());
    pTrace->WriteSeparator(80);
    pTrace->WriteTitle();
    pTrace->WriteSeparator(80);
    pTrace->WriteNewLines(1);
    pTrace->WriteText(0, ">>> Global parameters <<<", 0);
    pTrace->WriteFormat(4, "TraceLevel      = %d", pTrace->GetTraceLevel());
    pTrace->WriteFormat(4, "Env.var. used   = %s", TrueFalse(envUsed));
    pTrace->WriteFormat(4, "ABAP debugging  = %s", TrueFalse(m_bAbapDebug));
    pTrace->WriteFormat(4, "TimeKeeperLevel = %d", m_nTimeKeeperLevel);
    pTrace->WriteFormat(4, "MaxSuspendTime  = %ld msec.", static_cast<long>(m_nMaxWaitTime));
    pTrace->WriteFormat(4, "RfcEnvInst      = %s", TrueFalse(IsRfcEnvInstalled()));
    pTrace->WriteFormat(4, "Check Connection= %s", TrueFalse(m_bCheckConnection));
    pTrace->WriteFormat(4, "SSO Support     = %s", TrueFalse(m_bSSOSupport));
    pTrace->WriteNewLines(1);
    return 1;
}

void CBapiCore::InstallRfcErrorHandler()
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();

    // The RFC library is given this pointer, so the record must outlive the call and is kept in a
    // member. Without memory the core simply runs without the callback.
    m_pRfcEnv = new (std::nothrow) RFC_ENV;
    if (m_pRfcEnv == NULL) {
        if (pTrace->GetTraceLevel() >= 1) {
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Error: Couldn't allocate memory for RFC error handler !", 0);
        }
        return;
    }
    // Both fields are filled in before the record is handed over. The handler is passed without an
    // object, so it cannot use the core's members.
    m_pRfcEnv->errorhandler = &CBapiCore::RfcErrorHandler;
    m_pRfcEnv->allocate = NULL;

    if (pTrace->GetTraceLevel() >= 200) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: Installing RFC error handler !", 0);
    }
    RfcEnvironment(m_pRfcEnv);
}

void CBapiCore::RfcErrorHandler(const char* operation)
{
    RFC_ERROR_INFO_EX info;
    // Without error details to fetch there is nothing to report, so the handler leaves before
    // touching the trace or its lock.
    if (RfcLastErrorEx(&info) != 0)
        return;
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace == NULL)
        return;

    // One block, not interleaved with other threads' lines.
    WQFThreadGuard guard(CBapiTraceLock());
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, ">>> Error: RfcErrorHandler", 0);
    if (operation != NULL)
        pTrace->WriteFormat(4, "Operation %s", operation);
    pTrace->WriteFormat(4, "Group: %d", info.group);
    pTrace->WriteFormat(4, "Key  : %s", info.key);
    pTrace->WriteFormat(4, "Msg  : %s", info.message);
}
