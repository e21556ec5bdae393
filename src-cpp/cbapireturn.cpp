/*
 * Presents a structure parameter as a return message. The getters and setters each name one fixed
 * field and go through GetText or SetText, which reach the record by CBapiStruct::FieldValue. A
 * field the structure does not describe therefore ends in the exception thrown there. The object
 * counts its own references and deletes itself when the last one is removed.
 */
#include <vorlinkex/cbapireturn.h>

#include <wqf/WQFThrowable.h>

// The count starts at 0, so the first holder has to call addReference; the creator has no
// reference by itself.
CBapiReturn::CBapiReturn(WQFSmartPointer<CBapiStruct> p) : m_pStructParam(p), m_nRefCount(0)
{
}

CBapiReturn::~CBapiReturn()
{
}

// Relaxed order is enough here: the increment publishes no other data. The result is the new
// count.
int CBapiReturn::addReference()
{
    return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The acquire-release order makes writes done by other holders visible before the delete. The
// count is returned from a local copy because the object may already be gone.
int CBapiReturn::removeReference()
{
    int nCount = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (nCount == 0)
        delete this;
    return nCount;
}

// The text is put into a string of its own because FieldValue returns the structure's one shared
// view, which the next field access aims elsewhere.
CBapiString CBapiReturn::GetText(const char* pszField) const
{
    WQF_ASSERT(m_pStructParam.get() != NULL);
    return CBapiString((const char*)m_pStructParam->FieldValue(pszField));
}

// Looks the field up first; an unknown name throws and leaves the record unchanged.
void CBapiReturn::SetText(const char* pszField, const CBapiString& s)
{
    WQF_ASSERT(m_pStructParam!=NULL);
    m_pStructParam->FieldValue(pszField) = s;
}

CBapiString CBapiReturn::GetType() const
{
    return GetText("TYPE");
}
CBapiString CBapiReturn::GetId() const
{
    return GetText("ID");
}
CBapiString CBapiReturn::GetNumber() const
{
    return GetText("NUMBER");
}
CBapiString CBapiReturn::GetMessageV0() const
{
    return GetText("MESSAGE");
}
CBapiString CBapiReturn::GetLogNo() const
{
    return GetText("LOG_NO");
}
CBapiString CBapiReturn::GetLogMsgNo() const
{
    return GetText("LOG_MSG_NO");
}
CBapiString CBapiReturn::GetMessageV1() const
{
    return GetText("MESSAGE_V1");
}
CBapiString CBapiReturn::GetMessageV2() const
{
    return GetText("MESSAGE_V2");
}
CBapiString CBapiReturn::GetMessageV3() const
{
    return GetText("MESSAGE_V3");
}
CBapiString CBapiReturn::GetMessageV4() const
{
    return GetText("MESSAGE_V4");
}
CBapiString CBapiReturn::GetParameter() const
{
    return GetText("PARAMETER");
}
CBapiString CBapiReturn::GetField() const
{
    return GetText("FIELD");
}
CBapiString CBapiReturn::GetSystem() const
{
    return GetText("SYSTEM");
}

void CBapiReturn::SetType(CBapiString& s)
{
    SetText("TYPE", s);
}
void CBapiReturn::SetId(CBapiString& s)
{
    SetText("ID", s);
}
void CBapiReturn::SetNumber(CBapiString s)
{
    SetText("NUMBER", s);
}
void CBapiReturn::SetMessage(CBapiString& s)
{
    SetText("MESSAGE", s);
}
void CBapiReturn::SetLogNo(CBapiString& s)
{
    SetText("LOG_NO", s);
}
void CBapiReturn::SetLogMsgNo(CBapiString s)
{
    SetText("LOG_MSG_NO", s);
}
void CBapiReturn::SetMessageV1(CBapiString& s)
{
    SetText("MESSAGE_V1", s);
}
void CBapiReturn::SetMessageV2(CBapiString& s)
{
    SetText("MESSAGE_V2", s);
}
void CBapiReturn::SetMessageV3(CBapiString& s)
{
    SetText("MESSAGE_V3", s);
}
void CBapiReturn::SetMessageV4(CBapiString& s)
{
    SetText("MESSAGE_V4", s);
}
void CBapiReturn::SetParameter(CBapiString& s)
{
    SetText("PARAMETER", s);
}
void CBapiReturn::SetField(CBapiString& s)
{
    SetText("FIELD", s);
}
void CBapiReturn::SetSystem(CBapiString& s)
{
    SetText("SYSTEM", s);
}

void CBapiReturn::SetEBCDICCodePage(int)
{
    WQF_ASSERT(m_pStructParam!=NULL);
}
