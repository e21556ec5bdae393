// The interface cache file: a function's description arrays stored as "<name>.bpc" beside the trace
// file. Numbers are 32-bit little endian; header, parameter block and field block follow each other
// without padding.
#include <vorlinkex/cbapifunc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <vorlinkex/cbapitrace.h>
#include <vxfiles/owner_files.h>

#include "cbapifunc_trace.h"

using cbapifunc::Trace;
using cbapifunc::TraceAt;

namespace {

// Sizes in the file, fixed by the encoding code below and independent of any struct layout. A
// parameter record is a 32-byte name and six numbers, 32 + 6 * 4 = 56; a field record has five
// numbers, 32 + 5 * 4 = 52.
const int kHeaderSize = 100;
const int kParamRecordSize = 56;
const int kFieldRecordSize = 52;
// These two are sizes in memory. They are stored in the header but place no record; a program
// whose structs have other sizes refuses the file in LoadParamData.
const int kSParameterSize = static_cast<int>(sizeof(SParameter));  // 24, the format's version check
const int kCParameterSize = static_cast<int>(sizeof(CParameter));  // 24
// Limit in bytes for the parameter block and, when loading, separately for the field block. It
// allows 18724 parameters (18724 * 56 = 1048544) and 20164 fields (20164 * 52 = 1048528).
const long kMaxBlock = 1048576;
const int kHeaderNameSize = 60;
const int kRecordNameSize = 32;
const int kComplexType = 24;

const char kSave[] = "CBapiFunction::SaveParamData";
const char kLoad[] = "CBapiFunction::LoadParamData";

// Stores the lowest byte first whatever the host's byte order: 300 is 0x012C and becomes 2C 01 00
// 00. The shifts work on an unsigned value, so negative numbers keep their bit pattern and -1
// becomes FF FF FF FF.
void PutInt(unsigned char* p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

// Reverses PutInt. Each byte is widened to unsigned before its shift, because a top byte of 0x80
// or more shifted by 24 would not fit in a signed int.
int32_t GetInt(const unsigned char* p)
{
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

// The header in host form. After DecodeHeader the numbers are whatever the file held, so they must
// pass the checks in LoadParamData before they size or index anything.
struct CacheHeader {
    int32_t nHeaderSize;
    char functionName[kHeaderNameSize + 1];  // always terminated here, not necessarily in the file
    int32_t nSimpleCount;
    int32_t nSimpleSize;
    int32_t nComplexCount;
    int32_t nComplexSize;
    int32_t nBlockSize;
    int32_t nExceptionCount;
    int32_t nFieldCount;
    int32_t nFieldSize;
};

void EncodeHeader(const CacheHeader& h, unsigned char* p)
{
    // Clearing first leaves zeros in the four bytes at offset 4, which no member uses, and behind
    // a short name. A name of 60 characters fills offsets 8 to 67 without a terminator.
    std::memset(p, 0, kHeaderSize);
    PutInt(p + 0, h.nHeaderSize);
    std::memcpy(p + 8, h.functionName, strnlen(h.functionName, kHeaderNameSize));
    PutInt(p + 68, h.nSimpleCount);
    PutInt(p + 72, h.nSimpleSize);
    PutInt(p + 76, h.nComplexCount);
    PutInt(p + 80, h.nComplexSize);
    PutInt(p + 84, h.nBlockSize);
    PutInt(p + 88, h.nExceptionCount);
    PutInt(p + 92, h.nFieldCount);
    PutInt(p + 96, h.nFieldSize);
}

void DecodeHeader(const unsigned char* p, CacheHeader& h)
{
    h.nHeaderSize = GetInt(p + 0);
    std::memcpy(h.functionName, p + 8, kHeaderNameSize);
    h.functionName[kHeaderNameSize] = '\0';
    h.nSimpleCount = GetInt(p + 68);
    h.nSimpleSize = GetInt(p + 72);
    h.nComplexCount = GetInt(p + 76);
    h.nComplexSize = GetInt(p + 80);
    h.nBlockSize = GetInt(p + 84);
    h.nExceptionCount = GetInt(p + 88);
    h.nFieldCount = GetInt(p + 92);
    h.nFieldSize = GetInt(p + 96);
}

// Offsets here and in DecodeField must stay the same. A changed layout that still takes 52 bytes
// would pass the size check in LoadParamData, and older files would then be misread.
void EncodeField(const BAPIFIELDINFO& f, unsigned char* p)
{
    std::memset(p, 0, kFieldRecordSize);
    std::memcpy(p, f.name, strnlen(f.name, sizeof(f.name) - 1));
    PutInt(p + 32, f.nColumn);
    PutInt(p + 36, f.nOffset);
    PutInt(p + 40, f.nType);
    PutInt(p + 44, f.nLength);
    PutInt(p + 48, f.nDecimals);
}

void DecodeField(const unsigned char* p, BAPIFIELDINFO& f)
{
    // Clearing the target supplies the terminator, since the copy below does not write the last
    // byte of the name.
    std::memset(&f, 0, sizeof(f));
    std::memcpy(f.name, p, sizeof(f.name) - 1);  // a name the file left unterminated is cut to 30
    f.nColumn = GetInt(p + 32);
    f.nOffset = GetInt(p + 36);
    f.nType = GetInt(p + 40);
    f.nLength = GetInt(p + 44);
    f.nDecimals = GetInt(p + 48);
}

// "<trace directory>/<name>.bpc". Separators in the name become '#', so that a namespaced function
// module ("/BIC/...") still names a file inside the trace directory.
std::string CacheFilePath(const char* name)
{
    std::string path;
    // Without a trace object, or with a trace path that has no slash, path stays empty and the
    // file lies in the current directory.
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace != NULL) {
        const char* tracePath = pTrace->GetFilePath();
        const char* slash = tracePath != NULL ? std::strrchr(tracePath, '/') : NULL;
        if (slash != NULL)
            path.assign(tracePath, static_cast<size_t>(slash - tracePath) + 1);
    }
    std::string file = name;
    // With a trace file "/t/rfc.trc" the name "/BIC/X" becomes "/t/#BIC#X.bpc". A file name passed
    // in by a caller is treated the same way, so it acts as a plain name and not as a path.
    for (char& c : file)
        if (c == '/' || c == '\\')
            c = '#';
    return path + file + ".bpc";
}

// The result points into path and lasts only as long as that string lives unchanged. A path
// without a slash is returned whole.
const char* BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Closes the file on the early returns of LoadParamData. unique_ptr does not call its deleter for
// NULL, so a failed fopen needs no test here.
struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
typedef std::unique_ptr<std::FILE, FileCloser> FilePtr;

// Makes a name for a description array; the object that takes the array over frees it with
// delete[]. The buffer has 31 bytes, and at most 30 characters are copied even from a longer or
// unterminated source. A failed allocation gives NULL.
char* NewName(const char* source, size_t sourceSize)
{
    char* name = new (std::nothrow) char[31];
    if (name != NULL) {
        size_t n = source != NULL ? strnlen(source, sourceSize < 30 ? sourceSize : 30) : 0;
        std::memcpy(name, source, n);
        name[n] = '\0';
    }
    return name;
}

}  // namespace

// Writes the descriptions of the parameters, not their values: the header, one record for each
// parameter, then the fields. Returns 1 only after the new file has been committed and 0 on
// failure. The second argument is not used.
int CBapiFunction::SaveParamData(const char* fileName, unsigned int)
{
    if (m_functionName.IsEmpty()) {
        CBAPIFUNC_ERROR(kSave, "No BAPI name given !");
        return 0;
    }

    CacheHeader header;
    std::memset(&header, 0, sizeof(header));
    header.nHeaderSize = kHeaderSize;
    // The header was cleared and its name has 61 bytes, so copying at most 60 leaves a terminator.
    std::strncpy(header.functionName, GetFunctionName(), kHeaderNameSize);
    header.nSimpleCount = m_nSParams;
    header.nSimpleSize = kSParameterSize;
    header.nComplexCount = m_nCParams;
    header.nComplexSize = kCParameterSize;
    // Simple and complex parameters take records of the same size: 3 simple and 2 complex ones
    // give 5 * 56 = 280 bytes.
    header.nBlockSize = (m_nSParams + m_nCParams) * kParamRecordSize;
    header.nExceptionCount = m_nExceptions;
    header.nFieldCount = m_nFields;
    header.nFieldSize = kFieldRecordSize;

    if (TraceAt(200)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Cache: Store BAPI function parameters", 0);
        pTrace->WriteFormat(4, "Function    : %s", GetFunctionName());
        pTrace->WriteFormat(4, "Header size : %ld", static_cast<long>(header.nHeaderSize));
        pTrace->WriteFormat(4, "Block size  : %ld", static_cast<long>(header.nBlockSize));
        pTrace->WriteFormat(4, "%d simple parameters (%d bytes)", header.nSimpleCount, kSParameterSize);
        pTrace->WriteFormat(4, "%d complex parameters (%d bytes)", header.nComplexCount, kCParameterSize);
        pTrace->WriteFormat(4, "%d BAPI fields (%d bytes)", header.nFieldCount, kFieldRecordSize);
        pTrace->WriteFormat(4, "%d exception parameters", header.nExceptionCount);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }

    // A function without parameters has a block size of 0 and is turned away here, so no cache
    // file is written for it.
    if (header.nBlockSize < 1 || header.nBlockSize > kMaxBlock) {
        CBAPIFUNC_ERROR(kSave, "Invalid size for parameter buffer !");
        return 0;
    }
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[header.nBlockSize]);
    if (!block) {
        CBAPIFUNC_ERROR(kSave, "Couldn't allocate memory for parameter buffer !");
        return 0;
    }
    // The zeros pad short names and end them, as only the characters themselves are copied below.
    std::memset(block.get(), 0, static_cast<size_t>(header.nBlockSize));
    const int nRecords = m_nSParams + m_nCParams;
    for (int i = 0; i < nRecords; ++i) {
        unsigned char* p = block.get() + i * kParamRecordSize;
        const char* name;
        if (i < m_nSParams) {
            const SParameter& sp = m_pSParams[i];
            name = sp.name;
            // The number at offset 32 is 1 for a simple record and 0 for a complex one.
            // LoadParamData reads neither this mark nor the type of a complex record; it tells the
            // kinds apart by position and the counts in the header.
            PutInt(p + 32, 1);
            PutInt(p + 36, sp.nType);
            PutInt(p + 40, static_cast<int32_t>(sp.nLength));
            PutInt(p + 44, static_cast<int32_t>(sp.nDirection));
            PutInt(p + 48, 0);
            PutInt(p + 52, 1);
        } else {
            // Complex records follow the simple ones, so their index starts again at 0: with 3
            // simple parameters, i = 3 is m_pCParams[0].
            const CParameter& cp = m_pCParams[i - m_nSParams];
            name = cp.name;
            PutInt(p + 32, 0);
            PutInt(p + 36, kComplexType);
            PutInt(p + 40, static_cast<int32_t>(cp.nLength));
            PutInt(p + 44, static_cast<int32_t>(cp.nDirection));
            PutInt(p + 48, static_cast<int32_t>(cp.nFieldCount));
            PutInt(p + 52, static_cast<int32_t>(cp.nKind));
        }
        // At most 30 characters are stored, the same limit as in NewName. A NULL name leaves the
        // name area empty and comes back from the file as an empty string.
        if (name != NULL)
            std::memcpy(p, name, strnlen(name, 30));
    }

    const std::string path = CacheFilePath(fileName != NULL ? fileName : GetFunctionName());
    // The previous file stays whole until the new one is complete: a failure at any point leaves it.
    vxfiles::FileReplacement replacement;
    std::string why;
    if (!replacement.Begin(path, &why)) {
        CBAPIFUNC_FILE_ERROR(kSave, "Couldn't create BPC file !", why);
        return 0;
    }
    // The stream belongs to replacement and must not be closed in this method.
    std::FILE* fp = replacement.stream();

    unsigned char headerBytes[kHeaderSize];
    // The header goes out as encoded bytes and not as the struct, whose 61-byte name and padding
    // would shift the numbers.
    EncodeHeader(header, headerBytes);
    if (std::fwrite(headerBytes, kHeaderSize, 1, fp) != 1) {
        CBAPIFUNC_ERROR(kSave, "Couldn't store the BPC header !");
        return 0;
    }
    if (TraceAt(1)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Debug: Module CBapiFunction::SaveParamData", 0);
        pTrace->WriteFormat(4, "Function   : %s", GetFunctionName());
        pTrace->WriteFormat(4, "Written    : %d", kHeaderSize);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }

    if (nRecords > 0) {
        size_t nWritten = std::fwrite(block.get(), kParamRecordSize, static_cast<size_t>(nRecords), fp);
        if (nWritten != static_cast<size_t>(nRecords)) {
            if (TraceAt(1)) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteText(0, ">>> Error at module CBapiFunction::SaveParamData occured", 0);
                pTrace->WriteText(4, "Couldn't store parameter block !", 0);
                pTrace->WriteFormat(4, "Function     : %s", GetFunctionName());
                pTrace->WriteFormat(4, "Row size     : %d", kParamRecordSize);
                pTrace->WriteFormat(4, "# fields     : %d", nRecords);
                pTrace->WriteFormat(4, "Block size   : %ld", static_cast<long>(header.nBlockSize));
                pTrace->WriteFormat(4, "Stored fields: %ld", static_cast<long>(nWritten));
                pTrace->WriteLocation(4, __FILE__, __LINE__);
            }
            return 0;
        }
    }

    // Field records carry no mark of the parameter they belong to. A parameter's part is found by
    // adding up the field counts of those before it, as BuildParameters does, so the order must be
    // kept.
    if (m_nFields >= 1 && m_pFields != NULL) {
        unsigned char record[kFieldRecordSize];
        long nWritten = 0;
        for (int i = 0; i < m_nFields; ++i) {
            EncodeField(m_pFields[i], record);
            if (std::fwrite(record, kFieldRecordSize, 1, fp) != 1)
                break;
            ++nWritten;
        }
        if (nWritten != m_nFields) {
            if (TraceAt(1)) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteText(0, ">>> Error at module CBapiFunction::SaveParamData occured", 0);
                pTrace->WriteText(4, "Couldn't store BAPI field block !", 0);
                pTrace->WriteFormat(4, "Function     : %s", GetFunctionName());
                pTrace->WriteFormat(4, "Row size     : %d", kFieldRecordSize);
                pTrace->WriteFormat(4, "# fields     : %d", m_nFields);
                pTrace->WriteFormat(4, "Stored fields: %ld", nWritten);
                pTrace->WriteLocation(4, __FILE__, __LINE__);
            }
            return 0;
        }
    }
    // stdio buffers its writes, so an error may show only when the data is flushed; this result
    // matters as much as those of fwrite.
    if (!replacement.Commit(&why)) {
        CBAPIFUNC_FILE_ERROR(kSave, "Couldn't store parameter block !", why);
        return 0;
    }
    return 1;
}

// Reads a file written by SaveParamData and replaces the object's description arrays with its
// contents. It creates no parameter objects; that is the work of BuildParameters. 0 means that the
// file was missing or did not pass a check, or that memory ran out. The second argument is not
// used.
int CBapiFunction::LoadParamData(const char* fileName, unsigned int)
{
    if (m_functionName.IsEmpty()) {
        CBAPIFUNC_ERROR(kLoad, "No BAPI name given !");
        return 0;
    }

    const std::string path = CacheFilePath(fileName != NULL ? fileName : GetFunctionName());
    FilePtr fp(std::fopen(path.c_str(), "rb"));
    if (!fp) {
        // A missing file is an ordinary cache miss and is traced only in detail, while a file that
        // fails the checks further down is reported as an error.
        if (TraceAt(200)) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Cache: CBapiFunction::LoadParamData", 0);
            pTrace->WriteText(4, "Couldn't load the BPC header! File probably note available.", 0);
            pTrace->WriteFormat(4, "Function : %s", GetFunctionName());
            pTrace->WriteFormat(4, "File     : %s", BaseName(path));
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        return 0;
    }

    unsigned char headerBytes[kHeaderSize];
    // Asking for one item of 100 bytes makes a shorter file, even an empty one, fail as a whole.
    if (std::fread(headerBytes, kHeaderSize, 1, fp.get()) != 1) {
        if (TraceAt(100))
            CBAPIFUNC_DEBUG(kLoad, "Couldn't load cache header !");
        return 0;
    }
    CacheHeader header;
    DecodeHeader(headerBytes, header);

    if (TraceAt(200)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Cache: Loaded BAPI function parameters", 0);
        pTrace->WriteFormat(4, "Function     : %s", header.functionName);
        pTrace->WriteFormat(4, "Header size  : %ld", static_cast<long>(header.nHeaderSize));
        pTrace->WriteFormat(4, "Block size   : %ld", static_cast<long>(header.nBlockSize));
        pTrace->WriteFormat(4, "%d simple parameters (%d bytes)", header.nSimpleCount, header.nSimpleSize);
        pTrace->WriteFormat(4, "%d complex parameters (%d bytes)", header.nComplexCount, header.nComplexSize);
        pTrace->WriteFormat(4, "%d BAPI fields (%d bytes)", header.nFieldCount, header.nFieldSize);
        pTrace->WriteFormat(4, "%d exception parameters", header.nExceptionCount);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }

    m_nExceptions = header.nExceptionCount;

    // This is the first check because the other numbers mean nothing if the header has another
    // layout.
    if (header.nHeaderSize != kHeaderSize) {
        CBAPIFUNC_ERROR(kLoad, "Different header sizes !");
        return 0;
    }
    // Different functions can lead to one file, as "/A/B" and "#A#B" both give "#A#B.bpc", and a
    // caller may pass a file name of its own. The name in the header shows whose descriptions
    // these are.
    if (!(m_functionName == header.functionName)) {
        CBAPIFUNC_ERROR(kLoad, "Wrong BAPI cache loaded !");
        return 0;
    }
    if (header.nComplexSize != kCParameterSize || header.nSimpleSize != kSParameterSize ||
        header.nFieldSize != kFieldRecordSize) {
        CBAPIFUNC_ERROR(kLoad, "Invalid structure lengths !");
        return 0;
    }
    if (header.nBlockSize < 1 || header.nBlockSize > kMaxBlock) {
        CBAPIFUNC_ERROR(kLoad, "Invalid size for parameter buffer !");
        return 0;
    }
    // The records are read by the counts, so the block must hold exactly that many.
    const long long nRecords = static_cast<long long>(header.nSimpleCount) + header.nComplexCount;
    // The sum is taken in 64 bits, so two large counts can't overflow it. Negative counts need
    // their own test: 5 and -3 add up to 2 and would match a block of 112 bytes. Counts of 3 and 2
    // need a block of exactly 280.
    if (header.nSimpleCount < 0 || header.nComplexCount < 0 || nRecords * kParamRecordSize != header.nBlockSize) {
        CBAPIFUNC_ERROR(kLoad, "Parameter block size doesn't match the parameter counts !");
        return 0;
    }

    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[header.nBlockSize]);
    if (!block) {
        CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for parameter buffer !");
        return 0;
    }
    if (std::fread(block.get(), static_cast<size_t>(header.nBlockSize), 1, fp.get()) != 1) {
        CBAPIFUNC_ERROR(kLoad, "Couldn't load parameters into buffer !");
        return 0;
    }

    std::unique_ptr<BAPIFIELDINFO[]> fields;
    // A count of 0 is valid; fields then stays empty and m_pFields becomes NULL.
    if (header.nFieldCount != 0) {
        const long long nBytes = static_cast<long long>(header.nFieldCount) * kFieldRecordSize;
        // A negative count gives a negative size, -1 giving -52, and is caught by the lower limit,
        // so the allocation below gets a positive, bounded number.
        if (nBytes < 1 || nBytes > kMaxBlock) {
            CBAPIFUNC_ERROR(kLoad, "Memory block for BAPI field list out of range !");
            return 0;
        }
        fields.reset(new (std::nothrow) BAPIFIELDINFO[header.nFieldCount]);
        if (!fields) {
            CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for BAPI field list !");
            return 0;
        }
        unsigned char record[kFieldRecordSize];
        long nLoaded = 0;
        for (int i = 0; i < header.nFieldCount; ++i) {
            // Items of one byte let fread report how much of a broken last record was there. For 3
            // fields nBytes is 156; a file that ends after 120 field bytes gives 52 + 52 + 16 =
            // 120 and is refused.
            size_t n = std::fread(record, 1, kFieldRecordSize, fp.get());
            nLoaded += static_cast<long>(n);
            if (n != static_cast<size_t>(kFieldRecordSize))
                break;
            DecodeField(record, fields[i]);
        }
        if (nLoaded != nBytes) {
            if (TraceAt(1)) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteText(0, ">>> Error at module CBapiFunction::LoadParamData occured", 0);
                pTrace->WriteText(4, "Couldn't load BAPI field list !", 0);
                pTrace->WriteFormat(4, "Function   : %s", GetFunctionName());
                pTrace->WriteFormat(4, "Row size   : %d", kFieldRecordSize);
                pTrace->WriteFormat(4, "# fields   : %d", header.nFieldCount);
                pTrace->WriteFormat(4, "Block size : %ld", static_cast<long>(nBytes));
                pTrace->WriteFormat(4, "Loaded     : %ld", nLoaded);
                pTrace->WriteFormat(4, "EOF        : %d", std::feof(fp.get()) != 0 ? 1 : 0);
                pTrace->WriteLocation(4, __FILE__, __LINE__);
            }
            return 0;
        }
    }
    fp.reset();

    // Everything is read and checked before the object changes, so a failure below (only allocation
    // can fail now) never leaves a count without its array.
    std::unique_ptr<SParameter[]> sParams;
    if (header.nSimpleCount >= 1) {
        // The empty parentheses zero the elements, so the name pointers are NULL until NewName
        // fills them.
        sParams.reset(new (std::nothrow) SParameter[header.nSimpleCount]());
        if (!sParams) {
            CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for simple parameters !");
            return 0;
        }
    }
    std::unique_ptr<CParameter[]> cParams;
    if (header.nComplexCount >= 1) {
        cParams.reset(new (std::nothrow) CParameter[header.nComplexCount]());
        if (!cParams) {
            for (int i = 0; i < header.nSimpleCount; ++i)
                delete[] sParams[i].name;
            CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for complex parameters !");
            return 0;
        }
    }
    for (int i = 0; i < header.nSimpleCount; ++i) {
        const unsigned char* p = block.get() + i * kParamRecordSize;
        SParameter& sp = sParams[i];
        // The size passed is 31, so the 30 characters in NewName are the limit that counts, and
        // the numbers from offset 32 on are not taken for part of a name.
        sp.name = NewName(reinterpret_cast<const char*>(p), kRecordNameSize - 1);
        if (sp.name == NULL)
            CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for parameter name !");
        sp.nType = static_cast<BAPI_TYPE>(GetInt(p + 36));
        sp.nLength = static_cast<unsigned>(GetInt(p + 40));
        sp.nDirection = static_cast<unsigned>(GetInt(p + 44));
        sp.nReserved = 0;
    }
    for (int i = 0; i < header.nComplexCount; ++i) {
        // Complex records start behind the simple ones; with 3 of those the first lies at 3 * 56 =
        // 168.
        const unsigned char* p = block.get() + (header.nSimpleCount + i) * kParamRecordSize;
        CParameter& cp = cParams[i];
        cp.name = NewName(reinterpret_cast<const char*>(p), kRecordNameSize - 1);
        if (cp.name == NULL)
            CBAPIFUNC_ERROR(kLoad, "Couldn't allocate memory for parameter name !");
        cp.nLength = static_cast<unsigned>(GetInt(p + 40));
        cp.nDirection = static_cast<unsigned>(GetInt(p + 44));
        cp.nFieldCount = static_cast<unsigned>(GetInt(p + 48));
        cp.nKind = static_cast<unsigned>(GetInt(p + 52));
    }

    // A catalogue object's compiled-in arrays are only forgotten, never freed.
    ReleaseDescriptions();
    // release hands each array to the object, which frees it later through ReleaseDescriptions.
    // Count, pointer and ownership flag change together, because the loops there run to the count
    // and the freeing depends on the flag. A parameter count of 0 comes with a NULL pointer and a
    // cleared flag.
    m_nFields = header.nFieldCount;
    m_pFields = fields.release();
    m_nSParams = header.nSimpleCount;
    m_pSParams = sParams.release();
    m_bOwnsSParams = m_pSParams != NULL;
    m_nCParams = header.nComplexCount;
    m_pCParams = cParams.release();
    m_bOwnsCParams = m_pCParams != NULL;
    return 1;
}
