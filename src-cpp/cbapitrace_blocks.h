// The trace blocks the library's sources write, in one place. Private to the library.
//
// Error block (">>> Error at module ... occured"): written whenever tracing is on; a reason, when
// given, follows the message on a line of its own. Debug block (">>> Debug info (Module ...)"): the
// same form, only at level 10 or more. Header block: a header line of its own (">>> Error: ...",
// ">>> Info: ...") with detail lines indented by 4; the caller decides on the level.
#ifndef VORLINKEX_SRC_CBAPITRACE_BLOCKS_H
#define VORLINKEX_SRC_CBAPITRACE_BLOCKS_H

#include <string>

#include <vorlinkex/cbapitrace.h>

// The trace when it runs at nLevel or more, else NULL.
inline CBapiTrace* BapiTraceAt(int nLevel)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace == NULL || pTrace->GetTraceLevel() < nLevel)
        return NULL;
    return pTrace;
}

inline void BapiErrorBlock(const char* pszOperation, const char* pszFile, int nLine, const char* pszMessage,
                           const std::string& reason = std::string())
{
    CBapiTrace* pTrace = BapiTraceAt(1);
    if (pTrace == NULL)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Error at module %s occured", pszOperation);
    pTrace->WriteLocation(4, pszFile, nLine);
    pTrace->WriteText(4, pszMessage, 0);
    if (!reason.empty())
        pTrace->WriteFormat(4, "Reason: %s", reason.c_str());
}

inline void BapiDebugBlock(const char* pszOperation, const char* pszFile, int nLine, const char* pszMessage)
{
    CBapiTrace* pTrace = BapiTraceAt(10);
    if (pTrace == NULL)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Debug info (Module %s)", pszOperation);
    pTrace->WriteLocation(4, pszFile, nLine);
    pTrace->WriteText(4, pszMessage, 0);
}

// Two blank lines and the header; returns the trace for the detail lines, or NULL when the level is
// below nLevel.
inline CBapiTrace* BapiHeaderBlock(int nLevel, const char* pszHeader)
{
    CBapiTrace* pTrace = BapiTraceAt(nLevel);
    if (pTrace == NULL)
        return NULL;
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, pszHeader, 0);
    return pTrace;
}

// The names the function layer's sources use for the same blocks.
namespace cbapifunc {

inline CBapiTrace* Trace()
{
    return CBapiTrace::GetInstance();
}

inline int TraceLevel()
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    return pTrace != nullptr ? pTrace->GetTraceLevel() : 0;
}

inline bool TraceAt(int level)
{
    return TraceLevel() >= level;
}

inline void ErrorBlock(const char* operation, const char* message, const char* file, int line,
                       const std::string& reason = std::string())
{
    BapiErrorBlock(operation, file, line, message, reason);
}

inline void DebugBlock(const char* operation, const char* message, const char* file, int line)
{
    BapiDebugBlock(operation, file, line, message);
}

}  // namespace cbapifunc

#define CBAPIFUNC_ERROR(operation, message) cbapifunc::ErrorBlock(operation, message, __FILE__, __LINE__)
#define CBAPIFUNC_FILE_ERROR(operation, message, reason)                                                               \
    cbapifunc::ErrorBlock(operation, message, __FILE__, __LINE__, reason)
#define CBAPIFUNC_DEBUG(operation, message) cbapifunc::DebugBlock(operation, message, __FILE__, __LINE__)

#endif  // VORLINKEX_SRC_CBAPITRACE_BLOCKS_H
