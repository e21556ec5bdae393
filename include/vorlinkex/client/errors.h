// The exceptions of the client API: one hierarchy under vorlinkex::Error, so that a caller catches
// one type. Every failure of the layer below (its thrown texts, foundation throwables and
// CBapiExceptions) arrives here translated.
#ifndef VORLINKEX_CLIENT_ERRORS_H
#define VORLINKEX_CLIENT_ERRORS_H

#include <exception>
#include <string>

#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

// What went wrong, as the RFC runtime reported it where it did: its error group (0 when the failure
// did not come from the runtime), its key ("RFC_LOGON_FAILURE") and its message.
class VORLINKEX_API Error : public std::exception {
public:
    Error(std::string message, int group = 0, std::string key = {});
    const char* what() const noexcept override { return m_message.c_str(); }
    int group() const noexcept { return m_group; }
    const std::string& key() const noexcept { return m_key; }
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
    int m_group;
    std::string m_key;
};

// The partner refused the logon: user, password, client or ticket.
class VORLINKEX_API LogonError : public Error {
public:
    using Error::Error;
};

// The partner could not be reached, or the connection was lost or broken.
class VORLINKEX_API CommunicationError : public Error {
public:
    using Error::Error;
};

// The function module raised an ABAP exception; name() is the exception's name ("NOT_FOUND").
class VORLINKEX_API AbapException : public Error {
public:
    AbapException(std::string name, std::string message, int group, std::string key);
    const std::string& name() const noexcept { return m_name; }

private:
    std::string m_name;
};

// The partner failed to run the call: an unknown module, a short dump, a value it could not convert.
class VORLINKEX_API SystemFailure : public Error {
public:
    using Error::Error;
};

// The call was cancelled through a CancelToken.
class VORLINKEX_API Cancelled : public Error {
public:
    using Error::Error;
};

// A deadline passed: a call's timeout, or a pool checkout's.
class VORLINKEX_API Timeout : public Error {
public:
    using Error::Error;
};

// A value does not fit its field, or a field's bytes do not form a value of its type.
class VORLINKEX_API ConversionError : public Error {
public:
    using Error::Error;
};

// A parameter or field name that the function's interface does not have, or a value of the wrong
// kind for it (a table where a scalar is expected).
class VORLINKEX_API UsageError : public Error {
public:
    using Error::Error;
};

// A failure of the library itself (allocation, a broken interface description).
class VORLINKEX_API InternalError : public Error {
public:
    using Error::Error;
};

// Rethrows the exception being handled as one of the family above: a CBapiException, a thrown text
// or a foundation error of the classes below this layer. For callers that use those classes beside
// this API; call only inside a catch block.
[[noreturn]] VORLINKEX_API void RethrowAsError();

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_ERRORS_H
