/*
 * Holds the column descriptions of an RFC structure or table row, works out where each column lies
 * and registers the layout with the RFC library. AddFieldInfo is the main path: it computes the
 * offsets, checks and stores each record under its column number and then installs the whole
 * record once. m_fields owns the descriptions, while m_slots repeats the same pointers for access
 * by index and must be brought into step after each change to the list. Most inconsistencies in a
 * description are only traced; a bad total length, an impossible layout or a lack of memory throws
 * a text.
 */
#include <vorlinkex/cbapicomp.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

int CBapiComplex::m_bNeedConversion = 0;

namespace {

// Longest column name that is stored. The name field of BAPIFIELDINFO must be larger than this,
// because the zeros that end the name are written behind it.
const int MAX_NAME = 30;

// Columns beyond the runtime's field limit cannot be installed; refusing them also keeps a corrupt
// description from growing the list without bound.
const int MAX_COLUMNS = RFC_STRUCTURE_FIELDS_MAX;

// A name field of a description need not be terminated: it is read at most to its end.
void BoundedName(const BAPIFIELDINFO& info, char (&out)[sizeof(BAPIFIELDINFO::name) + 1])
{
    size_t n = strnlen(info.name, sizeof(info.name));
    memcpy(out, info.name, n);
    // The output has one byte more than the name field, so the terminator fits even when the name
    // fills the field completely.
    out[n] = '\0';
}

// Writes to the trace and nothing else: the caller carries on with the value it complained about.
// pszNameLine is a format with one %s for the name.
void FieldInfoError(const char* pszNameLine, const char* pszName, const char* pszMessage)
{
    CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: CBapiFieldInfo");
    if (pTrace == NULL)
        return;
    pTrace->WriteLocation(4, __FILE__, __LINE__);
    pTrace->WriteFormat(4, pszNameLine, pszName);
    pTrace->WriteText(4, pszMessage, 0);
}

// The start of both AddFieldInfo forms: traced at the highest level, an empty list refused.
void BeginAddFieldInfo(const BAPIFIELDINFO* p, int n)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: Performing CBapiComplex::AddFieldInfo !"))
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    // Must come before any use of the records: the const form copies the range p to p + n, and
    // ComputeFieldOffsets reads the first record for its trace without testing n.
    if (n < 1 || p == NULL) {
        BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__,
                       "No field info or null FieldInfo RFC_FIELD_INFO pointer!");
        throw "No field info or null FieldInfo RFC_FIELD_INFO pointer!";
    }
}

// The natural alignment of a field of this type, as the runtime has it too.
int64_t Alignment(int32_t nType)
{
    switch (nType) {
    case BTYPE_INT2:
        return 2;
    case BTYPE_INT:
        return 4;
    case BTYPE_FLOAT:
        return 8;
    default:
        return 1;
    }
}

// Next multiple of nAlign at or above n: 10 with 4 gives 13 / 4 * 4 = 12, and 12 stays 12. nAlign
// must be at least 1 and n must not be negative.
int64_t RoundUp(int64_t n, int64_t nAlign)
{
    return (n + nAlign - 1) / nAlign * nAlign;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CBapiFieldInfo

CBapiComplex::CBapiFieldInfo::CBapiFieldInfo()
{
    memset(&m_info, 0, sizeof(m_info));
}

CBapiComplex::CBapiFieldInfo::CBapiFieldInfo(BAPIFIELDINFO info)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: Performing CBapiFieldInfo::CBapiFieldInfo !"))
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    memset(&m_info, 0, sizeof(m_info));
    CheckInfo(info, "Parameter : %s");
    m_info.nColumn = info.nColumn;
    m_info.nOffset = info.nOffset;
    m_info.nDecimals = info.nDecimals;
    m_info.nType = info.nType;
    // The normalised length is stored, not the declared one. ComputeFieldOffsets works with the
    // declared length, so a field can own more room than its stored length shows;
    // InstallRfcStructure makes up for that.
    m_info.nLength = CBapiData::GetNormalizedLength((BAPI_TYPE)info.nType, info.nLength);
    char szName[sizeof(info.name) + 1];
    BoundedName(info, szName);
    ExtractUnpaddedCapString(szName);
}

CBapiComplex::CBapiFieldInfo::CBapiFieldInfo(const char* name, int nColumn, int nOffset, unsigned nType, int nLength,
                                             int nDecimals)
{
    WQF_ASSERT(name!=NULL);
    memset(&m_info, 0, sizeof(m_info));
    // A temporary record lets CheckInfo serve this form too. It is zeroed and the copy stops one
    // byte short, so the name in it is terminated even when the argument is too long.
    BAPIFIELDINFO info;
    memset(&info, 0, sizeof(info));
    strncpy(info.name, name, sizeof(info.name) - 1);
    info.nColumn = nColumn;
    info.nOffset = nOffset;
    info.nType = (int32_t)nType;
    info.nLength = nLength;
    info.nDecimals = nDecimals;
    CheckInfo(info, "Parameter : %s");
    // A name over 30 characters is reported but not refused; ExtractUnpaddedCapString cuts it
    // afterwards.
    if (strlen(name) > MAX_NAME)
        FieldInfoError("Parameter : %s", info.name, "Invalid parameter name !!");
    m_info.nColumn = nColumn;
    m_info.nOffset = nOffset;
    m_info.nDecimals = nDecimals;
    m_info.nType = (int32_t)nType;
    m_info.nLength = CBapiData::GetNormalizedLength((BAPI_TYPE)nType, nLength);
    ExtractUnpaddedCapString(name);
}

CBapiComplex::CBapiFieldInfo::CBapiFieldInfo(const CBapiFieldInfo& o)
{
    m_info = o.m_info;
    ExtractUnpaddedCapString(o.m_info.name);
}

CBapiComplex::CBapiFieldInfo::~CBapiFieldInfo()
{
}

// Stores nLength as it is given, whereas the constructors that take a description normalise it.
CBapiComplex::CBapiFieldInfo& CBapiComplex::CBapiFieldInfo::operator=(const BAPIFIELDINFO& info)
{
    CheckInfo(info, "Table : %s");
    m_info.nColumn = info.nColumn;
    m_info.nOffset = info.nOffset;
    m_info.nType = info.nType;
    m_info.nLength = info.nLength;
    m_info.nDecimals = info.nDecimals;
    char szName[sizeof(info.name) + 1];
    BoundedName(info, szName);
    ExtractUnpaddedCapString(szName);
    return *this;
}

CBapiComplex::CBapiFieldInfo& CBapiComplex::CBapiFieldInfo::operator=(const CBapiFieldInfo& o)
{
    if (&o == this)
        return *this;
    m_info = o.m_info;
    return *this;
}

// Each value out of range gets its own trace entry and none of them throws, so the description is
// still built with the values as given. Valid types run from 0 to BTYPE_INT1.
void CBapiComplex::CBapiFieldInfo::CheckInfo(const BAPIFIELDINFO& info, const char* pszNameLine)
{
    char szName[sizeof(info.name) + 1];
    BoundedName(info, szName);
    if (info.nColumn < 0)
        FieldInfoError(pszNameLine, szName, "Invalid parameter nColumn !!");
    if (info.nOffset < 0)
        FieldInfoError(pszNameLine, szName, "Invalid parameter nOffset !!");
    if (info.nLength < 0)
        FieldInfoError(pszNameLine, szName, "Invalid parameter nLength !!");
    if (info.nDecimals < 0)
        FieldInfoError(pszNameLine, szName, "Invalid parameter nDecimals !!");
    if (info.nType < 0 || info.nType > BTYPE_INT1)
        FieldInfoError(pszNameLine, szName, "Invalid parameter nType !!");
}

// Stores the name in capitals, cut to 30 characters and filled up with zeros: "matnr" becomes
// "MATNR". GetFieldInfo capitalises the wanted name as well, and only because of this can it
// compare with strcmp.
void CBapiComplex::CBapiFieldInfo::ExtractUnpaddedCapString(const char* s)
{
    if (s == NULL) {
        BapiErrorBlock("ExtractUnpaddedCapString", __FILE__, __LINE__, "String passed was found to be null!!");
        throw "Unexpected NULL found!";
    }
    size_t n = strlen(s);
    if (n > MAX_NAME) {
        BapiErrorBlock("ExtractUnpaddedCapString", __FILE__, __LINE__, "Invalid length of parameter name !!");
        n = MAX_NAME;
    }
    // An empty name leaves temp NULL and fails the assertion. The copy constructor comes through
    // here too, so a description without a name cannot be copied that way, while assignment
    // between descriptions skips this step.
    const char* temp = n > 0 ? s : NULL;
    WQF_ASSERT(temp != NULL);
    char szName[sizeof(m_info.name)];
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // beyond ASCII can have.
    for (size_t i = 0; i < n; ++i)
        szName[i] = (char)toupper((unsigned char)s[i]);
    memset(szName + n, 0, sizeof(szName) - n);
    memcpy(m_info.name, szName, sizeof(m_info.name));
}

// ---------------------------------------------------------------------------------------------------
// CBapiComplex

CBapiComplex::CBapiComplex() : m_nTotalLength(0), m_typeHandle(TYPE_NOT_INSTALLED)
{
    if (CBapiTrace::GetInstance() == NULL)
        CBapiTrace::CreateInstance();
}

// Makes its own copy of each description but takes over the total length and the type handle, so
// the copy of an installed structure is not installed again.
CBapiComplex::CBapiComplex(const CBapiComplex& o) : m_nTotalLength(o.m_nTotalLength), m_typeHandle(o.m_typeHandle)
{
    if (CBapiTrace::GetInstance() == NULL)
        CBapiTrace::CreateInstance();
    try {
        for (CBapiListIter<CBapiFieldInfo*> it(o.m_fields); !it.IsEnd(); it.Next()) {
            CBapiFieldInfo* pSource = it.Current();
            CBapiFieldInfo* pCopy = NULL;
            if (pSource != NULL) {
                pCopy = new (std::nothrow) CBapiFieldInfo(*pSource);
                if (pCopy == NULL) {
                    BapiErrorBlock("CBapiComplex::CBapiComplex", __FILE__, __LINE__, "Memory Allocation Failure!");
                    throw "Memory Allocation Failure!";
                }
            }
            // Empty slots stay empty, so that every copy keeps its column numbers.
            if (!m_fields.Resize((unsigned)m_fields.Size() + 1) ||
                !m_fields.Set((unsigned)m_fields.Size() - 1, pCopy)) {
                BapiErrorBlock("CBapiComplex::CBapiComplex()", __FILE__, __LINE__,
                               "Couldn't add field to field description !");
                // The list did not take the copy, so nothing else would free it.
                delete pCopy;
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptions
        // copied so far have to be deleted here.
        ClearAllFieldInfo();
        throw;
    }
    IndexSlots();
}

CBapiComplex::~CBapiComplex()
{
    // An exception leaving a destructor would end the program, so whatever the trace or the list
    // throws stops here.
    try {
        if (BapiTraceAt(9999) != NULL)
            BapiDebugBlock("CBapiComplex::~CBapiComplex()", __FILE__, __LINE__, "Calling destructor");
        for (CBapiListIter<CBapiFieldInfo*> it(m_fields); !it.IsEnd(); it.Next()) {
            CBapiFieldInfo* pInfo = it.Current();
            if (pInfo == NULL && BapiTraceAt(100) != NULL)
                BapiDebugBlock("CBapiComplex::~CBapiComplex()", __FILE__, __LINE__, "Empty field description found !");
            delete pInfo;
        }
        m_fields.Clear();
    } catch (...) {
    }
}

// This form writes the computed offsets back into the caller's records. The const form works on a
// copy and leaves them as they are.
void CBapiComplex::AddFieldInfo(BAPIFIELDINFO* p, int n)
{
    BeginAddFieldInfo(p, n);
    AddFieldInfoLaidOut(p, n);
}

void CBapiComplex::AddFieldInfo(const BAPIFIELDINFO* p, int n)
{
    BeginAddFieldInfo(p, n);
    std::vector<BAPIFIELDINFO> layout(p, p + n);
    AddFieldInfoLaidOut(layout.data(), n);
}

void CBapiComplex::AddFieldInfoLaidOut(BAPIFIELDINFO* p, int n)
{
    // Overwrites the offsets the records came with. Counting starts at 0 in each call, so p has to
    // describe the complete record, not an addition to earlier columns.
    ComputeFieldOffsets(p, n);
    for (int i = 0; i < n; ++i) {
        const BAPIFIELDINFO& record = p[i];
        // Only traced. The column number, not the position in the array, decides below where the
        // description is stored.
        if (record.nColumn != i)
            BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__, "Invalid value for parameter nColumn !");
        if (m_nTotalLength > 0) {
            int64_t nLength = CBapiData::GetNormalizedLength((BAPI_TYPE)record.nType, record.nLength);
            if (record.nOffset >= m_nTotalLength)
                BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__,
                               "Invalid value for parameter m_nTotalLength !");
            if ((int64_t)record.nOffset + nLength > m_nTotalLength)
                BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__,
                               "Invalid value for parameter m_nTotalLength !");
        }
        CBapiFieldInfo* pInfo = new (std::nothrow) CBapiFieldInfo(record);
        if (pInfo == NULL) {
            BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__, "Memory Allocation Failure!");
            throw "Memory Allocation Failure!";
        }
        // Runs before the new description is stored, so the left neighbour is found only if its
        // record came earlier. With columns in ascending order each one is thus compared with its
        // predecessor.
        CheckFieldWithNeighbors(pInfo);
        const int nColumn = record.nColumn;
        // The sign is tested before the conversion to uint64_t, where a negative column would turn
        // into a huge index. A refused record is dropped and the loop goes on with the others.
        if (nColumn < 0 || nColumn >= MAX_COLUMNS ||
            ((uint64_t)nColumn >= m_fields.Size() && !m_fields.Resize((unsigned)nColumn + 1))) {
            BapiErrorBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__, "List was not resized !");
            delete pInfo;
            continue;
        }
        // A column described twice keeps the later description; the earlier one is freed first.
        // Deleting an empty slot does nothing.
        delete m_fields[(uint64_t)nColumn];
        m_fields.Set((unsigned)nColumn, pInfo);
        // Updated inside the loop because CheckFieldWithNeighbors looks up the previous column
        // through m_slots in the next round.
        m_slots.resize((size_t)m_fields.Size(), NULL);
        m_slots[(size_t)nColumn] = pInfo;
    }
    // Happens at most once per object, as a valid handle is not replaced. If it fails, the
    // descriptions stay in place and the next AddFieldInfo tries again.
    if (m_typeHandle == TYPE_NOT_INSTALLED && !InstallRfcStructure())
        BapiDebugBlock("CBapiComplex::AddFieldInfo", __FILE__, __LINE__, "Couldn't install RFC structure !");
}

// Places the fields one after another, each at its natural alignment. A 3-byte text, a 4-byte
// integer and a 1-byte text get offsets 0, 4 and 8: the integer moves from 3 to 4, and the end at
// 9 is rounded up to a total length of 12.
void CBapiComplex::ComputeFieldOffsets(BAPIFIELDINFO* pFieldsInfo, int n)
{
    WQF_ASSERT(pFieldsInfo != NULL);
    int64_t nOffset = 0;
    int64_t nMaxAlign = 0;
    for (int i = 0; i < n; ++i) {
        BAPIFIELDINFO& record = pFieldsInfo[i];
        const int64_t nAlign = Alignment(record.nType);
        if (nAlign > 1) {
            nOffset = RoundUp(nOffset, nAlign);
            nMaxAlign = std::max(nMaxAlign, nAlign);
        }
        // A record that no longer fits 32 bits (or runs backwards) cannot be laid out.
        if (nOffset < 0 || nOffset > INT_MAX)
            throw "Invalid field length!";
        record.nOffset = (int32_t)nOffset;
        nOffset += record.nLength;
    }
    // Rounding the end to the largest alignment keeps the fields aligned in the next row when rows
    // lie back to back. Without an aligned field nMaxAlign is still 0, and RoundUp would divide by
    // it.
    if (nMaxAlign > 0)
        nOffset = RoundUp(nOffset, nMaxAlign);
    if (nOffset < 0 || nOffset > INT_MAX)
        throw "Invalid field length!";

    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: ComputeFieldOffsets")) {
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Name    : %s", GetParamName() != NULL ? GetParamName() : "");
        char szName[sizeof(pFieldsInfo->name) + 1];
        BoundedName(pFieldsInfo[0], szName);
        pTrace->WriteFormat(4, "Field   : %s", szName);
        pTrace->WriteFormat(4, "Column  : %d", pFieldsInfo[0].nColumn);
        pTrace->WriteFormat(4, "Offset  : %d", pFieldsInfo[0].nOffset);
        pTrace->WriteFormat(4, "Type    : %d", pFieldsInfo[0].nType);
        pTrace->WriteFormat(4, "Length  : %d", pFieldsInfo[0].nLength);
        pTrace->WriteFormat(4, "Decimals: %d", pFieldsInfo[0].nDecimals);
    }
    // The range check above makes the cast to int lossless.
    SetLength((int)nOffset);
}

// A total length of 0 means not set yet. Once set, only the same value is accepted again, because
// rows of the old size would no longer match the description. The new value is assigned last, so a
// call that throws leaves the old one.
void CBapiComplex::SetTotalLength(int nLength)
{
    if (m_nTotalLength != 0 && m_nTotalLength != nLength) {
        BapiErrorBlock("CBapiComplex::SetTotalLength", __FILE__, __LINE__, "SetLength called more than once!");
        throw "SetLength called more than once!";
    }
    if (nLength < 0) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> CBapiComplex::: SetTotalLength!")) {
            pTrace->WriteFormat(4, "Parameter   : %s", GetParamName() != NULL ? GetParamName() : "");
            pTrace->WriteFormat(4, "Length      : %d", nLength);
            pTrace->WriteFormat(4, "Total Length: %d", m_nTotalLength);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        throw "Invalid field length!";
    }
    for (CBapiListIter<CBapiFieldInfo*> it(m_fields); !it.IsEnd(); it.Next()) {
        const CBapiFieldInfo* pInfo = it.Current();
        if (pInfo == NULL)
            continue;
        const BAPIFIELDINFO* pField = pInfo->GetFieldInfo();
        // Reported but not refused; the sum is formed in 64 bits so that it cannot overflow.
        if ((int64_t)pField->nOffset + pField->nLength > nLength)
            BapiErrorBlock("CBapiComplex::SetTotalLength", __FILE__, __LINE__, "Invalid value for parameter nLength");
        CheckFieldWithNeighbors(pInfo);
    }
    m_nTotalLength = nLength;
}

// The lookup without a trace entry: NULL stands for an index out of range as well as for an empty
// slot.
const CBapiComplex::CBapiFieldInfo* CBapiComplex::Slot(int i) const
{
    if (i < 0 || (size_t)i >= m_slots.size())
        return NULL;
    return m_slots[(size_t)i];
}

// The result points into a description owned by this object, so it must not be used after that
// column has been replaced or ClearAllFieldInfo has run.
const BAPIFIELDINFO* CBapiComplex::GetFieldInfo(int i) const
{
    const CBapiFieldInfo* pInfo = Slot(i);
    if (pInfo == NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: GetFieldInfo")) {
            pTrace->WriteFormat(4, "Couldn't find field information of index %d !", i);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        return NULL;
    }
    return pInfo->GetFieldInfo();
}

// Upper and lower case do not matter, and if a name occurs twice the first entry in the list wins.
// An unknown name is reported at 9999, far above the 1 used for an unknown index.
const BAPIFIELDINFO* CBapiComplex::GetFieldInfo(const char* name) const
{
    if (name == NULL) {
        BapiErrorBlock("CBapiComplex::GetFieldInfo", __FILE__, __LINE__, "Missing input parameter!");
        WQF_ASSERT(0);
    }
    if (m_fields.IsEmpty()) {
        BapiErrorBlock("CBapiComplex::GetFieldInfo", __FILE__, __LINE__, "Empty field info !");
        return NULL;
    }
    CBapiString upper(name);
    upper.SetCapitalize(1);
    const char* pszWanted = upper.Cstr() != NULL ? upper.Cstr() : "";
    for (CBapiListIter<CBapiFieldInfo*> it(m_fields); !it.IsEnd(); it.Next()) {
        const CBapiFieldInfo* pInfo = it.Current();
        if (pInfo != NULL && strcmp(pInfo->GetFieldInfo()->name, pszWanted) == 0)
            return pInfo->GetFieldInfo();
    }
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Error: GetFieldInfo")) {
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Couldn't find field information for '%s' !", name);
    }
    return NULL;
}

// Appends to the descriptions already here and takes over neither the total length nor the type
// handle. Empty slots of the source are skipped, so later fields move up and their index may
// differ from their nColumn; the copy constructor keeps such gaps.
void CBapiComplex::CopyAllFieldInfo(const CBapiComplex* pSourceParam)
{
    WQF_ASSERT(pSourceParam!=NULL);
    // Only a warning: the copying goes on, and the installed type does not learn of the added
    // fields.
    if (m_typeHandle != TYPE_NOT_INSTALLED) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: CopyAllFieldInfo")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Table : %s",
                                pSourceParam->GetParamName() != NULL ? pSourceParam->GetParamName() : "");
            pTrace->WriteText(4, "Parameter nType already initialized !!", 0);
        }
    }
    // Only the descriptions the source holds now: copying into itself must not walk its own copies.
    uint64_t nLeft = pSourceParam->m_fields.Size();
    for (CBapiListIter<CBapiFieldInfo*> it(pSourceParam->m_fields); !it.IsEnd() && nLeft > 0; it.Next(), --nLeft) {
        const CBapiFieldInfo* pSource = it.Current();
        if (pSource == NULL)
            continue;
        CBapiFieldInfo* pCopy = new (std::nothrow) CBapiFieldInfo(*pSource);
        if (pCopy == NULL) {
            BapiErrorBlock("CBapiComplex::CopyAllFieldInfo", __FILE__, __LINE__, "Memory Allocation Failure!");
            throw "Memory Allocation Failure!";
        }
        if (!m_fields.PushBack(pCopy)) {
            BapiErrorBlock("CBapiComplex::CopyAllFieldInfo()", __FILE__, __LINE__,
                           "Couldn't add field to field description !");
            delete pCopy;
        }
    }
    IndexSlots();
}

// The total length and the type handle are left as they are. IndexSlots has to follow, or m_slots
// would still point to deleted descriptions.
void CBapiComplex::ClearAllFieldInfo()
{
    for (CBapiListIter<CBapiFieldInfo*> it(m_fields); !it.IsEnd(); it.Next())
        delete it.Current();
    m_fields.Clear();
    IndexSlots();
}

// Empty slots are taken over as NULL, so that an index means the same in m_slots as in m_fields.
void CBapiComplex::IndexSlots()
{
    m_slots.clear();
    m_slots.reserve((size_t)m_fields.Size());
    for (CBapiListIter<CBapiFieldInfo*> it(m_fields); !it.IsEnd(); it.Next())
        m_slots.push_back(it.Current());
}

// Traces overlaps and wrong order with the columns on either side and changes nothing. A neighbour
// at offset 0 with length 10 ends at 10, so a field at offset 8 is reported as 10 / 8. A gap
// between two fields is not reported.
void CBapiComplex::CheckFieldWithNeighbors(const CBapiFieldInfo* pFieldInfo) const
{
    WQF_ASSERT(pFieldInfo != NULL);
    const BAPIFIELDINFO* pThis = pFieldInfo->GetFieldInfo();
    const int nColumn = pThis->nColumn;
    const int64_t nCount = (int64_t)m_fields.Size();

    auto warn = [this](int64_t nLeft, int64_t nRight) {
        CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Warning: CheckFieldWithNeighbors");
        if (pTrace == NULL)
            return;
        pTrace->WriteText(4, "Invalid value for parameter pNeighborInfo->nOffset !", 0);
        pTrace->WriteFormat(4, "Parameter : %s", GetParamName() != NULL ? GetParamName() : "");
        pTrace->WriteFormat(4, "Offsets   : %d / %d", (int)nLeft, (int)nRight);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    };

    const int64_t nThisEnd = (int64_t)pThis->nOffset + pThis->nLength;
    if (nColumn > 0) {
        const BAPIFIELDINFO* pNeighborInfo = GetFieldInfo(nColumn - 1);
        if (pNeighborInfo != NULL) {
            if (pNeighborInfo->nOffset >= pThis->nOffset)
                warn(pNeighborInfo->nOffset, pThis->nOffset);
            const int64_t nNeighborEnd = (int64_t)pNeighborInfo->nOffset + pNeighborInfo->nLength;
            if (nNeighborEnd > pThis->nOffset)
                warn(nNeighborEnd, pThis->nOffset);
        }
    }
    // nCount comes from the list before a new field is stored, so for a column at its end this
    // side is skipped and GetFieldInfo does not trace a missing index.
    if (nColumn >= 0 && nColumn < nCount - 1) {
        const BAPIFIELDINFO* pNeighborInfo = GetFieldInfo(nColumn + 1);
        if (pNeighborInfo != NULL) {
            if (pThis->nOffset >= pNeighborInfo->nOffset)
                warn(pNeighborInfo->nOffset, pThis->nOffset);
            if (nThisEnd > pNeighborInfo->nOffset)
                warn(pNeighborInfo->nOffset, nThisEnd);
        }
    }
}

// Returns 1 and sets m_typeHandle only when the library accepted the layout. On 0 the handle is
// unchanged and the structure still counts as not installed.
int CBapiComplex::InstallRfcStructure()
{
    const int nCount = GetFieldCount();
    std::vector<RFC_TYPE_ELEMENT> elements((size_t)nCount);
    for (int i = 0; i < nCount; ++i) {
        const CBapiFieldInfo* pInfo = Slot(i);
        // A record with a gap would be laid out differently by the runtime: leave it uninstalled, so
        // that its rows travel unchanged.
        if (pInfo == NULL)
            return 0;
        const BAPIFIELDINFO* pField = pInfo->GetFieldInfo();
        // The element borrows the name from the description, which therefore has to stay in place
        // until RfcInstallStructure has run.
        elements[i].name = pField->name;
        elements[i].type = (RFC_TYPEHANDLE)pField->nType;
        elements[i].length = (unsigned)pField->nLength;
        elements[i].decimals = (unsigned)pField->nDecimals;
    }
    // A field of a fixed-length type declared longer than its value (COORDINATES of RSR_MDX_GET_AXIS_INFO,
    // an INT of 10) keeps room after the value, which the runtime cannot know from the value's length:
    // it is given the room up to the next field, or to the end of the record, so that it lays the
    // record out as it is here. Every other field keeps its own length.
    int64_t nMaxAlign = 1;
    for (int i = 0; i < nCount; ++i)
        nMaxAlign = std::max(nMaxAlign, Alignment(Slot(i)->GetFieldInfo()->nType));
    for (int i = 0; i < nCount; ++i) {
        const BAPIFIELDINFO* pField = Slot(i)->GetFieldInfo();
        // The normalised length of a length 0 is the type's own length, 0 for the types whose
        // length is given.
        const int64_t nFixed = CBapiData::GetNormalizedLength((BAPI_TYPE)pField->nType, 0);
        if (nFixed <= 0)
            continue;
        const bool bLast = i + 1 == nCount;
        const int64_t nNext = bLast ? (int64_t)m_nTotalLength : (int64_t)Slot(i + 1)->GetFieldInfo()->nOffset;
        const int64_t nAlign = bLast ? nMaxAlign : Alignment(Slot(i + 1)->GetFieldInfo()->nType);
        // An INT of 10 at offset 0 with a text behind it: the next offset 10 exceeds 4, so the
        // length becomes 10. Ordinary padding does not count: a 2-byte integer before a 4-byte one
        // at offset 4 rounds from 2 up to 4, which is not less than the next offset, and it keeps
        // its length of 2.
        if (nNext > RoundUp((int64_t)pField->nOffset + nFixed, nAlign) && nNext - pField->nOffset <= UINT_MAX)
            elements[i].length = (unsigned)(nNext - pField->nOffset);
    }
    const char* pszName = GetParamName() != NULL ? GetParamName() : "";
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: RfcInstallStructure (Complex)")) {
        pTrace->WriteFormat(4, "Parameter: %s", pszName);
        pTrace->WriteFormat(4, "Fields   : %d", nCount);
        pTrace->WriteText(4, "Field                  Type  Len Decimals", 0);
        pTrace->WriteText(4, "-----------------------------------------", 0);
        for (const RFC_TYPE_ELEMENT& e : elements)
            pTrace->WriteFormat(4, "%-20s %6d %4d %8d", e.name, (int)e.type, (int)e.length, (int)e.decimals);
    }
    RFC_TYPEHANDLE handle = 0;
    if (RfcInstallStructure(pszName, elements.data(), (unsigned)nCount, &handle) != RFC_OK) {
        RFC_ERROR_INFO_EX error;
        memset(&error, 0, sizeof(error));
        // Fetched directly after the failed call, before another call to the library can replace
        // the error.
        RfcLastErrorEx(&error);
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: RfcInstallStructure")) {
            pTrace->WriteFormat(4, "Key: %s", error.key);
            pTrace->WriteFormat(4, "Msg: %s", error.message);
        }
        return 0;
    }
    m_typeHandle = handle;
    return 1;
}
