// Trace blocks shared by the function layer's sources. Private to the library.
#ifndef VORLINKEX_CBAPIFUNC_TRACE_H
#define VORLINKEX_CBAPIFUNC_TRACE_H

#include <string>

#include <vorlinkex/cbapitrace.h>

namespace cbapifunc {

inline CBapiTrace* Trace() { return CBapiTrace::GetInstance(); }

inline int TraceLevel()
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    return pTrace != nullptr ? pTrace->GetTraceLevel() : 0;
}

inline bool TraceAt(int level) { return TraceLevel() >= level; }

// ">>> Error at module ... occured", written whenever tracing is on; a reason, when given, follows
// the message on a line of its own.
inline void ErrorBlock(const char* operation, const char* message, const char* file, int line,
                       const std::string& reason = std::string())
{
    CBapiTrace* pTrace = Trace();
    if (pTrace == nullptr || pTrace->GetTraceLevel() < 1)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Error at module %s occured", operation);
    pTrace->WriteLocation(4, file, line);
    pTrace->WriteText(4, message, 0);
    if (!reason.empty())
        pTrace->WriteFormat(4, "Reason: %s", reason.c_str());
}

// ">>> Debug info (Module ...)", written at trace level 10 or more.
inline void DebugBlock(const char* operation, const char* message, const char* file, int line)
{
    CBapiTrace* pTrace = Trace();
    if (pTrace == nullptr || pTrace->GetTraceLevel() < 10)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Debug info (Module %s)", operation);
    pTrace->WriteLocation(4, file, line);
    pTrace->WriteText(4, message, 0);
}

}  // namespace cbapifunc

#define CBAPIFUNC_ERROR(operation, message) cbapifunc::ErrorBlock(operation, message, __FILE__, __LINE__)
#define CBAPIFUNC_FILE_ERROR(operation, message, reason) \
    cbapifunc::ErrorBlock(operation, message, __FILE__, __LINE__, reason)
#define CBAPIFUNC_DEBUG(operation, message) cbapifunc::DebugBlock(operation, message, __FILE__, __LINE__)

#endif  // VORLINKEX_CBAPIFUNC_TRACE_H
