/*
 * Writes the library's trace file and gathers call statistics through one shared trace object,
 * which CreateInstance makes on first use. SetTracePath belongs before SetTraceLevel, because a
 * level above 0 opens the file at once and an open file is not moved by a later path. The text
 * writers take the trace lock, do nothing while no trace is being written, and flush each entry so
 * that it is not left in the buffer if the process dies. WriteError calls WriteLocation while
 * holding the lock, so the same thread must be able to take it twice.
 */
#include "cbapilocks.h"

#include <vorlinkex/cbapitrace.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapialloc.h>

#include <vxfiles/owner_files.h>
#include <vxnumbers/number_text.h>

#include "cbapiplatform.h"

namespace {

// Atomic because GetInstance and the first check in CreateInstance read it without the lock. The
// release store paired with the acquire load ensures that a thread which sees the pointer also
// sees the finished object.
std::atomic<CBapiTrace*> g_pTraceInstance(nullptr);

// Kept under the trace lock.
int g_nDynInitCalls = 0;
double g_dDynInitTime = 0.0;

const int MAX_INDENT = 30;
const int MAX_TEXT = 1024;
const int MAX_SEPARATOR = 120;
const int DEFAULT_SEPARATOR = 80;

int ClampIndent(int indent)
{
    // A negative value must not get through: FormatLine uses the result as a byte count for
    // memset, where it would become a huge size.
    if (indent < 0)
        return 0;
    return indent > MAX_INDENT ? MAX_INDENT : indent;
}

// Decodes one UTF-8 sequence at p (length bytes left); 0 when it is not valid UTF-8.
size_t DecodeUtf8(const unsigned char* p, size_t length, char32_t& cp)
{
    // Smallest code point allowed for each number of following bytes. It rejects overlong forms:
    // C0 80 decodes to 0 with one following byte, which is below 0x80.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    unsigned char c = p[0];
    // The lead byte tells how many bytes follow. A stray continuation byte or a lead byte of F8
    // and above gives 4 and is refused, as is a sequence that the end of the text cuts short.
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (extra > 3 || extra >= length)
        return 0;
    // The shift leaves just the data bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes. For C3 A9 that gives 3, and then 3 << 6 | 0x29 = 0xE9.
    cp = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

// Narrow texts are taken as UTF-8 when they are valid UTF-8 and as ISO-8859-1 otherwise, so that no
// directory name is refused. Writes at most size - 1 characters and the terminator; returns the
// number of characters written.
size_t NarrowToWide(const char* text, wchar_t* out, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t length = strlen(text);

    std::wstring decoded;
    for (size_t i = 0; i < length;) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(p + i, length - i, cp);
        if (n == 0) {
            // One invalid sequence makes the whole text ISO-8859-1, so assign also replaces what
            // was already decoded. The bytes are unsigned, so E9 becomes character 0xE9 and not a
            // negative value.
            decoded.assign(p, p + length);
            break;
        }
        decoded.push_back(static_cast<wchar_t>(cp));
        i += n;
    }

    // size must be at least 1, since size - 1 would otherwise wrap round to a huge number.
    size_t n = decoded.size() < size - 1 ? decoded.size() : size - 1;
    decoded.copy(out, n);
    out[n] = L'\0';
    return n;
}

// Encodes as UTF-8, taking each wide character as one code point: 0xE9 gives C3 A9. A directory
// that NarrowToWide read as ISO-8859-1 therefore comes back in different bytes from those passed
// in.
std::string WideToNarrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text) {
        char32_t cp = static_cast<char32_t>(*text);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The part of a source file name after its last slash or backslash.
const char* BaseName(const char* sourceFile)
{
    const char* pszName = sourceFile;
    for (const char* p = sourceFile; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\')
            pszName = p + 1;
    }
    return pszName;
}

}  // namespace

CBapiTrace::CBapiTrace() : m_pLastWriter(NULL), m_nTraceLevel(0), m_bCreateDirectories(1), m_FP(NULL)
{
    m_szLine[0] = '\0';
    m_szFileName[0] = '\0';
    // This directory applies until SetTracePath replaces it. It is relative, so it depends on the
    // working directory at the time the file is opened.
    wcscpy(m_wszTraceDirectory, L"..\\logs");
    m_szFilePath[0] = '\0';
}

CBapiTrace::~CBapiTrace()
{
    if (m_FP != NULL)
        fclose(m_FP);
}

CBapiTrace* CBapiTrace::CreateInstance()
{
    CBapiTrace* pTrace = g_pTraceInstance.load(std::memory_order_acquire);
    if (pTrace != NULL)
        return pTrace;

    WQFThreadGuard guard(CBapiTraceLock());
    // Checked again under the lock, because another thread may have created the object since the
    // first look. Relaxed order is enough here, as the lock already orders the two threads.
    pTrace = g_pTraceInstance.load(std::memory_order_relaxed);
    if (pTrace == NULL) {
        pTrace = CBAPI_NEW(CBapiTrace)();
        g_pTraceInstance.store(pTrace, std::memory_order_release);
    }
    return pTrace;
}

CBapiTrace* CBapiTrace::GetInstance()
{
    return g_pTraceInstance.load(std::memory_order_acquire);
}

// Limits the level to 0 through 9999 and opens the file when tracing is first switched on. The
// result is 1 only if this very call opened the file; a file that is already open gives 0, just
// like level 0 or a failed open.
int CBapiTrace::SetTraceLevel(int level)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (level < 0)
        level = 0;
    if (level > 9999)
        level = 9999;
    m_nTraceLevel.store(level, std::memory_order_relaxed);
    // Level 0 does not close the file, so raising the level again continues in the same one.
    if (level > 0 && m_FP == NULL) {
        OpenFile();
        return m_FP != NULL ? 1 : 0;
    }
    return 0;
}

int CBapiTrace::SetTracePath(const char* location, int createDirectories)
{
    WQFThreadGuard guard(CBapiTraceLock());
    // Cleared first, so that a location without "@" goes back to the generated file name.
    m_szFileName[0] = '\0';

    if (location == NULL || *location == '\0') {
        m_wszTraceDirectory[0] = L'\0';
        m_bCreateDirectories = createDirectories;
        return 1;
    }

    const char* pszDirectory = location;
    // The first "@" separates an optional file name from the directory: "my.trc@C:\logs" gives the
    // name "my.trc" and the directory "C:\logs". A name that is too long is cut, not refused.
    const char* pszAt = strchr(location, '@');
    if (pszAt != NULL) {
        size_t nName = static_cast<size_t>(pszAt - location);
        if (nName > FILE_NAME_SIZE)
            nName = FILE_NAME_SIZE;
        memcpy(m_szFileName, location, nName);
        m_szFileName[nName] = '\0';
        pszDirectory = pszAt + 1;
    }

    if (NarrowToWide(pszDirectory, m_wszTraceDirectory, PATH_SIZE) == 0)
        return 0;

    // OpenFile and MakeDirectories look for backslashes only, so both kinds of slash are brought
    // to that form here.
    for (wchar_t* p = m_wszTraceDirectory; *p != L'\0'; ++p) {
        if (*p == L'/')
            *p = L'\\';
    }
    m_bCreateDirectories = createDirectories;
    return 1;
}

void CBapiTrace::OpenFile()
{
    char szName[FILE_NAME_SIZE + 1];
    if (m_szFileName[0] != '\0') {
        strcpy(szName, m_szFileName);
    } else {
        time_t now = time(NULL);
        struct tm local;
        long nStamp = 0;
        // The weekday takes the digits above the second of the day, which is at most 86399 in
        // ordinary time and so never reaches the 100000 step. Tuesday 10:05:07 gives 200000 +
        // 36000 + 300 + 7 = 236307. If the local time is not available, the stamp stays 000000.
        if (CBapiPlatform_LocalTime(now, &local))
            nStamp = local.tm_wday * 100000L + local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
        snprintf(szName, sizeof(szName), "vorlinkex_%ld_%6.6ld.trc", CBapiPlatform_ProcessId(), nStamp);
    }

    std::string path;
    if (m_wszTraceDirectory[0] == L'\0') {
        path = szName;
    } else {
        if (m_bCreateDirectories)
            MakeDirectories();
        std::string directory = WideToNarrow(m_wszTraceDirectory);
        if (directory.size() >= PATH_SIZE)
            directory.resize(PATH_SIZE - 1);
        // back() is valid because this branch is reached only with a directory that is not empty.
        if (directory.back() != '\\')
            directory += '\\';
        path = directory + szName;
    }
    path = CBapiPlatform_NativePath(path);
    // Keeps the later strcpy into m_szFilePath within PATH_SIZE characters, terminator included.
    if (path.size() >= PATH_SIZE)
        path.resize(PATH_SIZE - 1);

    // Owner-only unless the trace mode setting says otherwise; a link planted at the name, or
    // anything but a regular file, is refused and tracing stays off as for an unwritable file.
    std::string why;
    m_FP = vxfiles::OpenOwnerFile(path, vxfiles::WriteMode::kTruncate, &why, vxfiles::TraceFileMode());
    if (m_FP != NULL)
        strcpy(m_szFilePath, path.c_str());
    else
        CBapiPlatform_Notice("vorlinkex: cannot open the trace file " + path + ": " + why);
}

// Creates the missing levels from the outside in, since a folder needs its parent first. Failures
// are ignored, because a level may exist already and OpenFile reports the problem if the file
// cannot be opened in the end.
void CBapiTrace::MakeDirectories()
{
    std::string directory = WideToNarrow(m_wszTraceDirectory);

    // Below a drive only deeper levels are created: "C:\" and "C:\tmp" are taken to exist.
    size_t nFirst = 0;
    bool bDrive = false;
    size_t nColon = directory.find(':');
    if (nColon != std::string::npos) {
        nFirst = nColon + 1;
        bDrive = true;
    }
    for (size_t i = nFirst; i < directory.size(); ++i) {
        if (directory[i] != '\\' || i == 0)
            continue;
        // For "C:\tmp\a\b" the backslashes at positions 2 and 6 are skipped, and the one at 8
        // creates "C:\tmp\a". The step after the loop then creates the full path, which has no
        // closing backslash to trigger it.
        if (bDrive && i <= 6)
            continue;
        (void)vxfiles::MakeOwnerFolder(CBapiPlatform_NativePath(directory.substr(0, i)), NULL);
    }
    if (!directory.empty() && directory.back() != '\\')
        (void)vxfiles::MakeOwnerFolder(CBapiPlatform_NativePath(directory), NULL);
}

void CBapiTrace::Flush()
{
    fflush(m_FP);
}

void CBapiTrace::WriteThreadMarker()
{
    WQFThreadId id = WQFThread::currentThreadId();
    // A marker is written only when the writing thread changes, so the lines below it belong to
    // that thread up to the next marker.
    if (id != m_pLastWriter) {
        fprintf(m_FP, "[Thread %ld]\n", static_cast<long>(reinterpret_cast<intptr_t>(id)));
        m_pLastWriter = id;
    }
}

void CBapiTrace::WriteIndent(int indent)
{
    fprintf(m_FP, "%*s", ClampIndent(indent), "");
}

// A maxLength of 0 writes the text whole, while a negative value or one above 1024 cuts it at 1024
// characters.
void CBapiTrace::WriteCutText(const char* text, int maxLength)
{
    size_t nLength = strlen(text);
    if (maxLength != 0) {
        size_t nMax = maxLength < 0 || maxLength > MAX_TEXT ? MAX_TEXT : static_cast<size_t>(maxLength);
        if (nLength > nMax)
            nLength = nMax;
    }
    fwrite(text, 1, nLength, m_FP);
}

void CBapiTrace::WriteLocationLine(int indent, const char* sourceFile, int line)
{
    WriteIndent(indent);
    if (*sourceFile != '\0')
        fprintf(m_FP, "%s - Line %d\n", BaseName(sourceFile), line);
}

// Indentation and formatted text go through the line buffer; longer lines are cut at its end.
void CBapiTrace::FormatLine(int indent, const char* format, va_list args)
{
    // The line buffer belongs to the shared object, so the caller must hold the trace lock. The
    // blanks go in first and the text is formatted behind them, with the space left reduced by the
    // indentation.
    int nIndent = ClampIndent(indent);
    memset(m_szLine, ' ', nIndent);
    vsnprintf(m_szLine + nIndent, LINE_BUFFER_SIZE - nIndent, format, args);
    fputs(m_szLine, m_FP);
    fputc('\n', m_FP);
}

void CBapiTrace::WriteNewLines(int count)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (!IsWriting())
        return;
    for (int i = 0; i < count; ++i)
        fputc('\n', m_FP);
    Flush();
}

void CBapiTrace::WriteSeparator(int width)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (!IsWriting())
        return;
    // A width out of range falls back to 80 and is not cut to the maximum: 200 gives 80 dashes,
    // 120 stays 120, and 0 writes none.
    if (width > MAX_SEPARATOR || width < 0)
        width = DEFAULT_SEPARATOR;
    fputc('\n', m_FP);
    for (int i = 0; i < width; ++i)
        fputc('-', m_FP);
    fputc('\n', m_FP);
    Flush();
}

void CBapiTrace::WriteTitle()
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (!IsWriting())
        return;
    fprintf(m_FP, "\nBAPI Class Library Trace at %s", CBapiPlatform_CTime().c_str());
    Flush();
}

void CBapiTrace::WriteText(int indent, const char* text, int maxLength)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (text == NULL || !IsWriting())
        return;
    WriteThreadMarker();
    WriteIndent(indent);
    WriteCutText(text, maxLength);
    fputc('\n', m_FP);
    Flush();
}

void CBapiTrace::WriteFormat(int indent, const char* format, ...)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (format == NULL || !IsWriting())
        return;
    WriteThreadMarker();
    va_list args;
    va_start(args, format);
    FormatLine(indent, format, args);
    va_end(args);
    Flush();
}

void CBapiTrace::WriteLocation(int indent, const char* sourceFile, int line)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (sourceFile == NULL || !IsWriting())
        return;
    WriteThreadMarker();
    WriteLocationLine(indent, sourceFile, line);
    Flush();
}

void CBapiTrace::WriteError(int indent, const char* text, const char* sourceFile, int line, int maxLength)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (text == NULL || !IsWriting())
        return;
    fputs("\n\n", m_FP);
    WriteThreadMarker();
    fputs(">>> Error : ", m_FP);
    WriteIndent(indent);
    WriteCutText(text, maxLength);
    fputc('\n', m_FP);
    Flush();
    // The location is set four columns deeper than the error. WriteIndent limits the sum again, so
    // an indent of 28 becomes 32 and is written as 30.
    WriteLocation(indent > MAX_INDENT ? MAX_INDENT : indent + 4, sourceFile, line);
}

void CBapiTrace::WriteLog(int indent, const char* title, int withTime, const char* sourceFile, int line,
                          const char* format, ...)
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (format == NULL || !IsWriting())
        return;
    fputs("\n\n", m_FP);
    WriteThreadMarker();
    if (title != NULL)
        fprintf(m_FP, ">>> Log: \"%s\"\n", title);
    else
        fputs(">>> Log:\n", m_FP);
    if (withTime == 1) {
        WriteIndent(indent);
        fputs(CBapiPlatform_CTime().c_str(), m_FP);
    }
    va_list args;
    va_start(args, format);
    FormatLine(indent, format, args);
    va_end(args);
    Flush();

    // sourceFile must not be null here, unlike in WriteError, where a null name simply leaves out
    // the location.
    const char* pCh = sourceFile;
    WQF_ASSERT(pCh != NULL);
    // An empty name gives no location line, not even its indentation.
    if (*pCh != '\0') {
        WriteLocationLine(indent, pCh, line);
        Flush();
    }
}

// Adds the figures to the record of the function, creating it on first use. It returns -1 for a
// null name or when memory runs out, and 0 otherwise, also when tracing is off and nothing is
// counted.
int CBapiTrace::AddCallStatistic(const char* function, unsigned long long calls, double callTime, double receiveTime,
                                 unsigned long long errors)
{
    if (function == NULL)
        return -1;
    WQFThreadGuard guard(CBapiTraceLock());
    if (GetTraceLevel() < 1)
        return 0;

    // Records keep names cut to 31 characters, so longer names are matched in that form too.
    char szName[sizeof(CBapiCallStatistic().szFunction)];
    strncpy(szName, function, sizeof(szName) - 1);
    szName[sizeof(szName) - 1] = '\0';

    CBapiCallStatistic* pRecord = NULL;
    for (CBapiCallStatistic& record : m_Statistics) {
        if (strcmp(record.szFunction, szName) == 0) {
            pRecord = &record;
            break;
        }
    }

    WQF_ASSERT(m_FP != NULL);

    if (pRecord != NULL) {
        pRecord->nCalls += calls;
        pRecord->dCallTime += callTime;
        pRecord->dReceiveTime += receiveTime;
        pRecord->nErrors += errors;
        return 0;
    }

    CBapiCallStatistic record;
    strcpy(record.szFunction, szName);
    record.nCalls = calls;
    record.dCallTime = callTime;
    record.dReceiveTime = receiveTime;
    record.nErrors = errors;
    // Running out of memory is noted in the trace and must not reach the caller as an exception,
    // since the statistic is only a side task of the call being measured.
    try {
        m_Statistics.push_front(record);
    } catch (const std::bad_alloc&) {
        fprintf(m_FP, "\n\nTRACE ERROR: Couldn't create call statistic for %s!\n\n", function);
        Flush();
        return -1;
    }
    return 0;
}

// Prints the totals gathered so far and keeps the records, so a later call shows the running sums
// again. It returns -1 when there are no records, even if dynamic inits were counted, and 0 both
// after writing and when no file is open.
int CBapiTrace::WriteCallStatistic()
{
    WQFThreadGuard guard(CBapiTraceLock());
    if (m_Statistics.empty())
        return -1;
    if (m_FP == NULL)
        return 0;

    fputs("\n\n=======================\nBAPI DYN INIT STATISTIC\n=======================\n", m_FP);
    // Numbers with a decimal point whatever the host's locale (a JVM sets it from LANG).
    fprintf(m_FP, "Dyn. init calls : %d\nTotal init time : %s sec\n", g_nDynInitCalls,
            vxnumbers::FixedText(g_dDynInitTime, 3).c_str());
    fputs("=======================\nBAPI CALL STATISTIC\n=======================\n", m_FP);
    fputs("Function;# of calls;# of errors;call time[msec];receive time[msec]\n", m_FP);
    // The times are printed as they were added up, with no conversion, so AddCallStatistic has to
    // be given milliseconds to match the heading. The init time above is in seconds.
    for (const CBapiCallStatistic& record : m_Statistics) {
        fprintf(m_FP, "%s;%llu;%llu;%s;%s\n", record.szFunction, record.nCalls, record.nErrors,
                vxnumbers::FixedText(record.dCallTime, 2).c_str(),
                vxnumbers::FixedText(record.dReceiveTime, 2).c_str());
    }
    fputs("=======================\n\n", m_FP);
    Flush();
    return 0;
}

void CBapiTrace::AddDynamicInitCall()
{
    // Counted at any trace level, unlike the call statistics, which are gathered only from level 1
    // on.
    WQFThreadGuard guard(CBapiTraceLock());
    ++g_nDynInitCalls;
}

void CBapiTrace::AddDynamicInitTime(double seconds)
{
    WQFThreadGuard guard(CBapiTraceLock());
    g_dDynInitTime += seconds;
}

int CBapiTrace::GetDynamicInitCalls()
{
    WQFThreadGuard guard(CBapiTraceLock());
    return g_nDynInitCalls;
}

double CBapiTrace::GetDynamicInitTime()
{
    // The lock keeps this read from overlapping an addition in another thread, as the total is a
    // plain double.
    WQFThreadGuard guard(CBapiTraceLock());
    return g_dDynInitTime;
}
