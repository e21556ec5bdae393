// The library's trace: one process-wide plain-text file with the library's diagnostics and the call
// statistics of its functions.
#ifndef VORLINKEX_CBAPITRACE_H
#define VORLINKEX_CBAPITRACE_H

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <list>

#include <wqf/WQFThread.h>

#include <vorlinkex/vorlinkex_export.h>

// Accumulated statistics of one function module.
struct CBapiCallStatistic {
    char szFunction[32];
    unsigned long long nCalls;
    double dCallTime;     // msec
    double dReceiveTime;  // msec
    unsigned long long nErrors;
};

// Callers test GetTraceLevel() against their thresholds (10 method entries, 100 details, 200 notices,
// 9999 dumps) before they format anything; the primitives themselves only require a level of at least
// 1 and an open file. Every write holds the trace lock and is flushed at once.
class VORLINKEX_API CBapiTrace {
public:
    // Level 0, directory "..\logs" with directory creation on, no file.
    CBapiTrace();
    virtual ~CBapiTrace();

    CBapiTrace(const CBapiTrace&) = delete;
    CBapiTrace& operator=(const CBapiTrace&) = delete;

    // The process-wide trace: created once, never destroyed.
    static CBapiTrace* CreateInstance();
    // NULL before CreateInstance().
    static CBapiTrace* GetInstance();

    int GetTraceLevel() const { return m_nTraceLevel.load(std::memory_order_relaxed); }
    // Clamps to 0..9999; a positive level opens the trace file when none is open. 1 when this call
    // opened the file.
    int SetTraceLevel(int level);
    // "[file name@]directory"; slashes are kept as backslashes. Takes effect with the next file opened.
    int SetTracePath(const char* location, int createDirectories);

    // Path of the open trace file, "" when none is open.
    const char* GetFilePath() const { return m_szFilePath; }
    // The trace directory in its stored form ("..\logs" by default).
    const wchar_t* GetTraceDirectory() const { return m_wszTraceDirectory; }
    // The file name given before "@", "" when none.
    const char* GetFileNameOverride() const { return m_szFileName; }
    int GetCreateDirectories() const { return m_bCreateDirectories; }

    void WriteNewLines(int count);
    void WriteSeparator(int width);
    void WriteTitle();
    // maxLength 0 writes the whole text; otherwise at most maxLength (and at most 1024) characters.
    void WriteText(int indent, const char* text, int maxLength);
    void WriteFormat(int indent, const char* format, ...) VORLINKEX_PRINTF(3, 4);
    void WriteLocation(int indent, const char* sourceFile, int line);
    void WriteError(int indent, const char* text, const char* sourceFile, int line, int maxLength);
    void WriteLog(int indent, const char* title, int withTime, const char* sourceFile, int line, const char* format,
                  ...) VORLINKEX_PRINTF(7, 8);

    // Adds to the record of function (created newest-first). -1 when function is NULL or a new record
    // cannot be allocated, else 0.
    int AddCallStatistic(const char* function, unsigned long long calls, double callTime, double receiveTime,
                         unsigned long long errors);
    // Writes the statistics block; -1 (and nothing written) when there are no records.
    int WriteCallStatistic();

    // Process-wide totals of run-time interface discoveries, shown in the statistics block. A measured
    // discovery counts itself when it starts and adds its duration when it has finished.
    static void AddDynamicInitCall();
    static void AddDynamicInitTime(double seconds);
    static int GetDynamicInitCalls();
    static double GetDynamicInitTime();  // seconds

private:
    bool IsWriting() const { return GetTraceLevel() >= 1 && m_FP != NULL; }
    void WriteThreadMarker();
    void WriteIndent(int indent);
    void WriteLocationLine(int indent, const char* sourceFile, int line);
    void WriteCutText(const char* text, int maxLength);
    void FormatLine(int indent, const char* format, va_list args);
    void OpenFile();
    void MakeDirectories();
    void Flush();

    enum { LINE_BUFFER_SIZE = 1024, FILE_NAME_SIZE = 128, PATH_SIZE = 1024 };

    WQFThreadId m_pLastWriter;
    std::atomic<int> m_nTraceLevel;
    char m_szLine[LINE_BUFFER_SIZE];
    char m_szFileName[FILE_NAME_SIZE + 1];
    int m_bCreateDirectories;
    wchar_t m_wszTraceDirectory[PATH_SIZE];
    FILE* m_FP;
    char m_szFilePath[PATH_SIZE];
    std::list<CBapiCallStatistic> m_Statistics;  // newest first
};

#endif  // VORLINKEX_CBAPITRACE_H
