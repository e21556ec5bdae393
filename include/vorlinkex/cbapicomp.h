// Field descriptions, the list that holds them, and CBapiComplex: the record layout shared by structure
// parameters and table rows.
#ifndef VORLINKEX_CBAPICOMP_H
#define VORLINKEX_CBAPICOMP_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// One field of a record. Stored in the compiled-in catalogue and in interface cache files, so the
// 52-byte layout is fixed: the name with its terminator, one byte of padding, five 32-bit numbers.
struct BAPIFIELDINFO {
    char name[31];
    int32_t nColumn;  // position in the record, from 0
    int32_t nOffset;  // byte offset in the record
    int32_t nType;    // BAPI_TYPE code
    int32_t nLength;  // bytes
    int32_t nDecimals;
};

static_assert(sizeof(BAPIFIELDINFO) == 52, "a field description is 52 bytes");
static_assert(offsetof(BAPIFIELDINFO, nColumn) == 32, "the numbers follow the name and one padding byte");
static_assert(offsetof(BAPIFIELDINFO, nDecimals) == 48, "five 32-bit numbers");

template <class T> class CBapiListItem {
public:
    CBapiListItem(const T& data, CBapiListItem* pNext, CBapiListItem* pPrev)
        : m_data(data), m_pNext(pNext), m_pPrev(pPrev)
    {
    }

    void setNext(CBapiListItem* p) { m_pNext = p; }
    void setPrev(CBapiListItem* p) { m_pPrev = p; }
    void setData(const T& data) { m_data = data; }
    const T& getData() const { return m_data; }
    CBapiListItem* getNext() const { return m_pNext; }
    CBapiListItem* getPrev() const { return m_pPrev; }

private:
    T m_data;
    CBapiListItem* m_pNext;
    CBapiListItem* m_pPrev;
};

// A doubly linked list of values. It owns its items, not what the values point to. Access by index
// walks from the head: the lists here hold at most a few hundred entries.
template <class T> class CBapiList {
public:
    CBapiList() : m_pFirst(NULL), m_pLast(NULL), m_nCount(0) {}
    ~CBapiList() { Clear(); }
    CBapiList(const CBapiList&) = delete;
    CBapiList& operator=(const CBapiList&) = delete;

    int IsEmpty() const { return m_pFirst == NULL ? 1 : 0; }
    uint64_t Size() const { return m_nCount; }
    CBapiListItem<T>* getFirst() const { return m_pFirst; }

    // 0 when the list already holds v or no item can be allocated.
    int PushBack(const T& v)
    {
        if (!IsEmpty() && Present(v))
            return 0;
        return Append(v);
    }

    void PopFront()
    {
        if (m_pFirst != NULL)
            Unlink(m_pFirst);
    }

    int Remove(const T& v)
    {
        for (CBapiListItem<T>* p = m_pFirst; p != NULL; p = p->getNext()) {
            if (p->getData() == v) {
                Unlink(p);
                return 1;
            }
        }
        return 0;
    }

    // Appends empty values until there are n; 0 when n is 0 or more than n items exist already.
    int Resize(unsigned n)
    {
        if (n == 0 || m_nCount > n)
            return 0;
        while (m_nCount < n) {
            if (!Append(T()))
                return 0;
        }
        return 1;
    }

    // The value of item i, or an empty value beyond the end.
    T operator[](uint64_t i) const
    {
        CBapiListItem<T>* p = Item(i);
        return p != NULL ? p->getData() : T();
    }

    int Set(unsigned i, const T& v)
    {
        CBapiListItem<T>* p = Item(i);
        if (p == NULL)
            return 0;
        p->setData(v);
        return 1;
    }

    int Present(const T& v) const
    {
        for (CBapiListItem<T>* p = m_pFirst; p != NULL; p = p->getNext()) {
            if (p->getData() == v)
                return 1;
        }
        return 0;
    }

    void Clear()
    {
        while (m_pFirst != NULL)
            Unlink(m_pFirst);
    }

private:
    int Append(const T& v)
    {
        CBapiListItem<T>* p = new (std::nothrow) CBapiListItem<T>(v, NULL, m_pLast);
        if (p == NULL)
            return 0;
        if (m_pLast != NULL)
            m_pLast->setNext(p);
        else
            m_pFirst = p;
        m_pLast = p;
        ++m_nCount;
        return 1;
    }

    CBapiListItem<T>* Item(uint64_t i) const
    {
        if (i >= m_nCount)
            return NULL;
        CBapiListItem<T>* p = m_pFirst;
        while (i-- > 0)
            p = p->getNext();
        return p;
    }

    void Unlink(CBapiListItem<T>* p)
    {
        if (p->getPrev() != NULL)
            p->getPrev()->setNext(p->getNext());
        else
            m_pFirst = p->getNext();
        if (p->getNext() != NULL)
            p->getNext()->setPrev(p->getPrev());
        else
            m_pLast = p->getPrev();
        --m_nCount;
        delete p;
    }

    CBapiListItem<T>* m_pFirst;
    CBapiListItem<T>* m_pLast;
    uint64_t m_nCount;
};

template <class T> class CBapiListIter {
public:
    explicit CBapiListIter(const CBapiList<T>& list) : m_list(list), m_pCurrent(list.getFirst()) {}

    void Home() { m_pCurrent = m_list.getFirst(); }
    void Next()
    {
        if (m_pCurrent != NULL)
            m_pCurrent = m_pCurrent->getNext();
    }
    T Current() const { return m_pCurrent != NULL ? m_pCurrent->getData() : T(); }
    int IsEnd() const { return m_pCurrent == NULL ? 1 : 0; }

private:
    const CBapiList<T>& m_list;
    CBapiListItem<T>* m_pCurrent;
};

// The field layout of a structure parameter or of a table's rows: descriptions in column order,
// offsets by natural alignment, the record length, and the record type installed in the RFC runtime.
class VORLINKEX_API CBapiComplex {
public:
    class VORLINKEX_API CBapiFieldInfo {
    public:
        CBapiFieldInfo();
        explicit CBapiFieldInfo(BAPIFIELDINFO info);
        CBapiFieldInfo(const char* name, int nColumn, int nOffset, unsigned nType, int nLength, int nDecimals);
        CBapiFieldInfo(const CBapiFieldInfo& o);
        virtual ~CBapiFieldInfo();

        // Takes every number as given, the length included.
        CBapiFieldInfo& operator=(const BAPIFIELDINFO& info);
        CBapiFieldInfo& operator=(const CBapiFieldInfo& o);

        const BAPIFIELDINFO* GetFieldInfo() const { return &m_info; }
        // The name in upper case, cut to 30 characters.
        void ExtractUnpaddedCapString(const char* s);

    private:
        // Traces every value of info that cannot be right; the values are kept all the same.
        static void CheckInfo(const BAPIFIELDINFO& info, const char* pszNameLine);

        BAPIFIELDINFO m_info;
    };

    // Set by callers that receive records with byte-reversed numbers; the library never sets it.
    static int m_bNeedConversion;

    CBapiComplex();
    CBapiComplex(const CBapiComplex& o);
    virtual ~CBapiComplex() = 0;
    CBapiComplex& operator=(const CBapiComplex&) = delete;

    virtual void SetLength(int nLength) = 0;
    virtual const char* GetParamName() const = 0;

    // Adds the n descriptions, lays them out and installs the record type. The computed offsets are
    // written back into the caller's array.
    void AddFieldInfo(BAPIFIELDINFO* p, int n);
    // The same, laid out on a private copy: the caller's array is only read, so one shared array may
    // serve several constructions at once.
    void AddFieldInfo(const BAPIFIELDINFO* p, int n);

    int GetFieldCount() const { return (int)m_fields.Size(); }
    const BAPIFIELDINFO* GetFieldInfo(int i) const;
    const BAPIFIELDINFO* GetFieldInfo(const char* name) const;
    void CopyAllFieldInfo(const CBapiComplex* pSourceParam);
    void ClearAllFieldInfo();

    int GetTotalLength() const { return m_nTotalLength; }
    // The installed record type, or 0x7FFFFFFF while none is installed.
    unsigned GetTypeHandle() const { return m_typeHandle; }
    const char* GetTypeName() const { return m_typeName.Cstr(); }

    enum { TYPE_NOT_INSTALLED = 0x7FFFFFFF };

protected:
    void ComputeFieldOffsets(BAPIFIELDINFO* pFieldsInfo, int n);
    void SetTotalLength(int nLength);
    int InstallRfcStructure();
    // The description of column i, or NULL; silent, for the access paths.
    const CBapiFieldInfo* Slot(int i) const;

    CBapiList<CBapiFieldInfo*> m_fields;
    // m_fields by column for constant-time access; rebuilt by every change of m_fields.
    std::vector<const CBapiFieldInfo*> m_slots;
    void IndexSlots();
    int m_nTotalLength;
    unsigned m_typeHandle;
    CBapiString m_typeName;

private:
    void CheckFieldWithNeighbors(const CBapiFieldInfo* pFieldInfo) const;
    void AddFieldInfoLaidOut(BAPIFIELDINFO* p, int n);
};

#endif  // VORLINKEX_CBAPICOMP_H
