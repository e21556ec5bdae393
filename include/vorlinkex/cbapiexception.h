// The library's exception for failed calls, refused connections, bad arguments and cancellation.
#ifndef VORLINKEX_CBAPIEXCEPTION_H
#define VORLINKEX_CBAPIEXCEPTION_H

#include <wqf/I18NString.h>
#include <wqf/WQFMessage.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/vorlinkex_export.h>

// Kinds of CBapiException.
enum {
    CBAPI_EXC_INTERNAL = 1,  // the library's own failure
    CBAPI_EXC_EXTERNAL = 2,  // reported by the called function module
    CBAPI_EXC_RFC = 3,       // the RFC library reported an error
    CBAPI_EXC_CANCELLED = 4
};

// Message ids of the catalogue "bapimsgs".
#define BAPIMSG_FUNCTION_NOT_CREATED  0x9db2c45cUL  // function object neither found nor created
#define BAPIMSG_CALL_RECEIVE_FAILED   0x9dba1230UL  // "Couldn't perform RFC call receive!"
#define BAPIMSG_NO_FUNCTION_OBJECT    0x9dbf9641UL
#define BAPIMSG_EXPORT_NOT_AVAILABLE  0x9dbc4619UL
#define BAPIMSG_FUNCTION_NAME_MISSING 0x9db54476UL
#define BAPIMSG_OUTPUT_FILE_MISSING   0x9db12472UL
#define BAPIMSG_DUMP_FAILED           0x9db16d38UL
#define BAPIMSG_TABLE_PARAM_MISSING   0x9db5665cUL
#define BAPIMSG_EXTERNAL_ERROR        0x9db876bcUL  // parameters: text, context
#define BAPIMSG_RFC_ERROR             0x9dbf087fUL  // parameters: group, key, message

#define BAPIMSG_CATALOG "bapimsgs"

class VORLINKEX_API CBapiException : public WQFException {
public:
    // Group -1, code page = the first four characters of codePage ("1100" for NULL), no messages.
    CBapiException(long kind, const char* codePage);
    // An RFC error (kind 3). The message is converted from the code page's charset and the set gets
    // message BAPIMSG_RFC_ERROR with group, key and message.
    CBapiException(int group, const char* key, const char* message, const char* codePage);
    CBapiException(const CBapiException& other);
    CBapiException& operator=(const CBapiException& other);
    ~CBapiException() override;

    CBapiException& operator<<(const WQFMessageBase& message);

    static CBapiException CreateIntException(long kind, unsigned long id);
    static CBapiException CreateExtException(long kind, const char* text, const char* context, const char* codePage);
    static CBapiException CreateRfcException(int group, const char* key, const char* message, const char* codePage);
    static CBapiException CreateCancelException(long kind, const char* where);

    WQFThrowable* clone() const override;
    // Adds the back-trace entry for the throwing place, then throws a copy of this exception.
    [[noreturn]] virtual void hurl(const WQFFileLocation& location, const char* function, const char* macro);
    const char* getThrowableName() const override;  // "CBapiException"

    long GetKind() const { return m_nKind; }
    int GetRfcGroup() const { return m_nRfcGroup; }
    const I18NString& GetRfcKey() const { return m_sRfcKey; }
    const I18NString& GetRfcMessage() const { return m_sRfcMessage; }
    const char* GetCodePage() const { return m_szCodePage; }

private:
    void SetCodePage(const char* codePage);

    int m_nKind;
    int m_nRfcGroup;
    char m_szCodePage[5];
    I18NString m_sRfcKey;
    I18NString m_sRfcMessage;
};

// Throws e with this place and the qualified name of the enclosing function in its back trace.
#define CBAPI_HURL(e) (e).hurl(WQFFileLocation(__FILE__, __LINE__), WQF_CURRENT_FUNCTION, "WQF_THROW")

#endif  // VORLINKEX_CBAPIEXCEPTION_H
