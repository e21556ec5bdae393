// The process-wide trace opened in a scratch directory, so that a test can read what a step wrote.
// The trace file stays open for the life of the process, so every test program opens it once and
// reads it from where the previous read stopped.
#ifndef VORLINKEX_TESTS_LIB_TRACE_CAPTURE_H
#define VORLINKEX_TESTS_LIB_TRACE_CAPTURE_H

#include <string>

#include <vorlinkex/cbapitrace.h>

#include "support/temp_dir.h"

namespace vxtest {

class TraceCapture {
public:
    // The trace at the given level, its file open; everything written so far is skipped.
    static TraceCapture& At(int level)
    {
        static TraceCapture capture;
        CBapiTrace::GetInstance()->SetTraceLevel(level);
        capture.Take();
        return capture;
    }

    // Text written since the last call.
    std::string Take()
    {
        std::string all = ReadFile(m_path);
        std::string fresh = all.size() > m_nRead ? all.substr(m_nRead) : std::string();
        m_nRead = all.size();
        return fresh;
    }

private:
    TraceCapture()
    {
        CBapiTrace* pTrace = CBapiTrace::CreateInstance();
        pTrace->SetTracePath(("datamodel.trc@" + m_dir.path()).c_str(), 1);
        pTrace->SetTraceLevel(1);
        m_path = pTrace->GetFilePath();
    }

    TempDir m_dir;
    std::string m_path;
    size_t m_nRead = 0;
};

// True when text holds the block "header, source position, message" that the data classes write for
// error and debug reports: the header line, a "<file> - Line <n>" line, then the message indented by 4.
inline bool HasBlock(const std::string& text, const std::string& header, const std::string& message)
{
    size_t pos = 0;
    const std::string headerLine = header + "\n";
    while ((pos = text.find(headerLine, pos)) != std::string::npos) {
        size_t location = pos + headerLine.size();
        size_t locationEnd = text.find('\n', location);
        if (locationEnd != std::string::npos && text.compare(location, locationEnd - location, std::string()) != 0 &&
            text.substr(location, locationEnd - location).find(" - Line ") != std::string::npos &&
            text.compare(locationEnd + 1, message.size() + 5, "    " + message + "\n") == 0)
            return true;
        pos = location;
    }
    return false;
}

inline bool HasDebugBlock(const std::string& text, const std::string& operation, const std::string& message)
{
    return HasBlock(text, ">>> Debug info (Module " + operation + ")", message);
}

inline bool HasErrorBlock(const std::string& text, const std::string& operation, const std::string& message)
{
    return HasBlock(text, ">>> Error at module " + operation + " occured", message);
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_TRACE_CAPTURE_H
