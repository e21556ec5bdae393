/*
 * Builds, copies and throws the library's exception, which carries a kind, an RFC group, key and
 * message, and the code page its texts came in. The static Create functions pick a constructor and
 * append catalogue or plain messages through operator<<, which hands them to the WQFException
 * base. The code page is stored before any text is converted, because the charset is looked up
 * from the stored value. hurl adds a back trace entry and throws a copy, and clone makes a heap
 * copy, so both rely on the copy constructor.
 */
#include <vorlinkex/cbapiexception.h>

#include <cstring>

#include <vorlinkex/cbapialloc.h>
#include <vorlinkex/cbapiglob.h>

namespace {

bool IsUtf16Charset(const char* charset)
{
    // Only the first six characters count, so "utf-16le" matches as well as "utf-16"; the
    // comparison is case-sensitive.
    return strncmp(charset, "utf-16", 6) == 0;
}

// Texts from the SAP system in the charset of their (stored, four-character) code page. Without a code
// page the default conversion applies, not the stored "1100": that would mangle UTF-8 texts. The texts
// arrive zero-terminated, so they are never UTF-16 (its zero bytes would end them); read as UTF-16 they
// would turn into other characters and be read past their terminator.
I18NString ConvertFromCodePage(const char* text, const char* codePage, const char* storedCodePage)
{
    // The caller's pointer only decides whether a code page was given. A NULL charset, whether
    // from no code page, a failed lookup or a UTF-16 page, selects the default conversion.
    const char* charset = codePage != NULL ? GetCodePageCharset(storedCodePage) : NULL;
    if (charset != NULL && IsUtf16Charset(charset))
        charset = NULL;
    return I18NString(text, charset);
}

}  // namespace

// Exceptions built this way have no RFC part: the group stays -1, and key and message are left as
// constructed.
CBapiException::CBapiException(long kind, const char* codePage)
    : WQFException(static_cast<int>(kind)), m_nKind(static_cast<int>(kind)), m_nRfcGroup(-1)
{
    SetCodePage(codePage);
}

CBapiException::CBapiException(int group, const char* key, const char* message, const char* codePage)
    : WQFException(CBAPI_EXC_RFC), m_nKind(CBAPI_EXC_RFC), m_nRfcGroup(group), m_sRfcKey(key)
{
    SetCodePage(codePage);
    m_sRfcMessage = ConvertFromCodePage(message, codePage, m_szCodePage);

    WQFMessage msg(BAPIMSG_CATALOG, BAPIMSG_RFC_ERROR);
    msg << WQFMessageParm(group) << WQFMessageParm(m_sRfcKey) << WQFMessageParm(m_sRfcMessage);
    *this << msg;
}

CBapiException::CBapiException(const CBapiException& other)
    : WQFException(other), m_nKind(other.m_nKind), m_nRfcGroup(other.m_nRfcGroup), m_sRfcKey(other.m_sRfcKey),
      m_sRfcMessage(other.m_sRfcMessage)
{
    memcpy(m_szCodePage, other.m_szCodePage, sizeof(m_szCodePage));
}

CBapiException& CBapiException::operator=(const CBapiException& other)
{
    if (this != &other) {
        WQFException::operator=(other);
        m_nKind = other.m_nKind;
        m_nRfcGroup = other.m_nRfcGroup;
        memcpy(m_szCodePage, other.m_szCodePage, sizeof(m_szCodePage));
        m_sRfcKey = other.m_sRfcKey;
        m_sRfcMessage = other.m_sRfcMessage;
    }
    return *this;
}

CBapiException::~CBapiException() = default;

void CBapiException::SetCodePage(const char* codePage)
{
    if (codePage == NULL)
        codePage = "1100";
    // strncpy writes no terminator when the source fills the space, so the last byte is set by
    // hand; a longer code page is cut.
    strncpy(m_szCodePage, codePage, sizeof(m_szCodePage) - 1);
    m_szCodePage[sizeof(m_szCodePage) - 1] = '\0';
}

CBapiException& CBapiException::operator<<(const WQFMessageBase& message)
{
    addMessage(message);
    return *this;
}

CBapiException CBapiException::CreateIntException(long kind, unsigned long id)
{
    CBapiException e(kind, NULL);
    e << WQFMessage(BAPIMSG_CATALOG, static_cast<uint32_t>(id));
    return e;
}

CBapiException CBapiException::CreateExtException(long kind, const char* text, const char* context,
                                                  const char* codePage)
{
    CBapiException e(kind, codePage);
    WQFMessage msg(BAPIMSG_CATALOG, BAPIMSG_EXTERNAL_ERROR);
    // Only the external text is converted from the code page; context is passed on as it is.
    msg << WQFMessageParm(ConvertFromCodePage(text, codePage, e.m_szCodePage)) << WQFMessageParm(context);
    e << msg;
    return e;
}

CBapiException CBapiException::CreateRfcException(int group, const char* key, const char* message, const char* codePage)
{
    return CBapiException(group, key, message, codePage);
}

CBapiException CBapiException::CreateCancelException(long kind, const char* where)
{
    CBapiException e(kind, NULL);
    e << WQFMessageString(I18NString(where) + " Cancelled");
    return e;
}

WQFThrowable* CBapiException::clone() const
{
    return CBAPI_NEW(CBapiException)(*this);
}

void CBapiException::hurl(const WQFFileLocation& location, const char* function, const char* macro)
{
    addBackTrace(location, function, macro);
    throw CBapiException(*this);
}

const char* CBapiException::getThrowableName() const
{
    return "CBapiException";
}
