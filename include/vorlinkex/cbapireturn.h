// CBapiReturn: the message fields of the standard RETURN structure, one accessor each.
#ifndef VORLINKEX_CBAPIRETURN_H
#define VORLINKEX_CBAPIRETURN_H

#include <atomic>

#include <wqf/WQFSmartPointer.h>

#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// Getters give the field's text without trailing blanks; setters write the text blank-filled and cut
// to the field. The structure is kept alive by the view.
class VORLINKEX_API CBapiReturn {
public:
    explicit CBapiReturn(WQFSmartPointer<CBapiStruct> p);
    virtual ~CBapiReturn();
    CBapiReturn(const CBapiReturn&) = delete;
    CBapiReturn& operator=(const CBapiReturn&) = delete;

    const WQFSmartPointer<CBapiStruct>& GetStructParam() const { return m_pStructParam; }
    void SetStructParam(const WQFSmartPointer<CBapiStruct>& p) { m_pStructParam = p; }

    CBapiString GetType() const;
    CBapiString GetId() const;
    CBapiString GetNumber() const;
    CBapiString GetMessageV0() const;
    CBapiString GetLogNo() const;
    CBapiString GetLogMsgNo() const;
    CBapiString GetMessageV1() const;
    CBapiString GetMessageV2() const;
    CBapiString GetMessageV3() const;
    CBapiString GetMessageV4() const;
    CBapiString GetParameter() const;
    CBapiString GetField() const;
    CBapiString GetSystem() const;
    // The ROW field is not read or written through this view.
    int GetRow() const { return 0; }

    void SetType(CBapiString& s);
    void SetId(CBapiString& s);
    void SetNumber(CBapiString s);
    void SetMessage(CBapiString& s);
    void SetLogNo(CBapiString& s);
    void SetLogMsgNo(CBapiString s);
    void SetMessageV1(CBapiString& s);
    void SetMessageV2(CBapiString& s);
    void SetMessageV3(CBapiString& s);
    void SetMessageV4(CBapiString& s);
    void SetParameter(CBapiString& s);
    void SetField(CBapiString& s);
    void SetSystem(CBapiString& s);
    void SetRow(int) {}
    void SetEBCDICCodePage(int);

    int addReference();
    int removeReference();

private:
    CBapiString GetText(const char* pszField) const;
    void SetText(const char* pszField, const CBapiString& s);

    WQFSmartPointer<CBapiStruct> m_pStructParam;
    std::atomic<int> m_nRefCount;
};

#endif  // VORLINKEX_CBAPIRETURN_H
