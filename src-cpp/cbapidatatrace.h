// The trace blocks of the parameter and data classes.
//
// Error block: written whenever tracing is on. Debug block: the same form under its own header, only at
// level 10 or more. Header block: a header line of its own (">>> Error: ...", ">>> Info: ...") with
// detail lines indented by 4; the caller decides on the level.
#ifndef VORLINKEX_SRC_CBAPIDATATRACE_H
#define VORLINKEX_SRC_CBAPIDATATRACE_H

#include <vorlinkex/cbapitrace.h>

inline CBapiTrace* BapiTraceAt(int nLevel)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace == NULL || pTrace->GetTraceLevel() < nLevel)
        return NULL;
    return pTrace;
}

inline void BapiErrorBlock(const char* pszOperation, const char* pszFile, int nLine, const char* pszMessage)
{
    CBapiTrace* pTrace = BapiTraceAt(1);
    if (pTrace == NULL)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Error at module %s occured", pszOperation);
    pTrace->WriteLocation(4, pszFile, nLine);
    pTrace->WriteText(4, pszMessage, 0);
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

#endif  // VORLINKEX_SRC_CBAPIDATATRACE_H
