// The exception family: throwables with back traces and message sets.
#ifndef WQF_WQFTHROWABLE_H
#define WQF_WQFTHROWABLE_H

#include <exception>
#include <new>
#include <string>
#include <vector>

#include <wqf/I18NString.h>
#include <wqf/WQFMessage.h>

// A place in the sources: file name and line.
class WQFFileLocation {
public:
    WQFFileLocation(const char* fileName, int line);
    const char* getFileName() const { return m_fileName.c_str(); }
    int getLine() const { return m_nLine; }

private:
    std::string m_fileName;
    int m_nLine;
};

// One entry of a back trace: where a throwable was raised or passed on,
// by which function ("" when none was given), with which macro
// ("WQF_THROW", "WQF_RETHROW").
struct WQFBackTraceEntry {
    std::string fileName;
    int line;
    std::string function;
    std::string macro;
};

// Root of everything the foundation and the library throw. Not derived from
// std::exception on purpose: a handler for standard exceptions must not
// swallow ours. Copies (copy constructor, clone) keep the back trace and
// the messages.
class WQFThrowable {
public:
    WQFThrowable();
    WQFThrowable(const WQFThrowable& other);
    WQFThrowable& operator=(const WQFThrowable& other);
    virtual ~WQFThrowable();

    // A heap copy of the most derived object; the caller deletes it.
    virtual WQFThrowable* clone() const = 0;
    // The readable text: the messages of the throwable.
    virtual I18NString getMessage() const = 0;
    // The class name, e.g. "WQFAssertError".
    virtual const char* getThrowableName() const = 0;
    // "<name>: <message>".
    virtual I18NString toString() const;
    // Selects the parts: the name, the message, the back trace (one entry
    // per line as "at <function> (<file>:<line>) [<macro>]", most recent
    // first), joined by lineSeparator (null: "\n").
    virtual I18NString toString(bool withName, bool withMessage, bool withBackTrace, const char* lineSeparator) const;

    // Appends an entry; function may be null.
    void addBackTrace(const WQFFileLocation& location, const char* function, const char* macro);
    // In the order added: the raising place first.
    const std::vector<WQFBackTraceEntry>& getBackTrace() const { return m_backTrace; }

private:
    std::vector<WQFBackTraceEntry> m_backTrace;
};

// An exception: a code given at construction and a set of messages.
class WQFException : public WQFThrowable, public WQFMessageSet {
public:
    explicit WQFException(int code);
    WQFException(const WQFException& other);
    WQFException& operator=(const WQFException& other);
    ~WQFException() override;

    WQFException& operator<<(const WQFMessageBase& message);

    WQFThrowable* clone() const override;
    I18NString getMessage() const override;         // messages joined by "; "
    const char* getThrowableName() const override;  // "WQFException"

    int getCode() const { return m_nCode; }

private:
    int m_nCode;
};

// Errors: broken assumptions and exhausted resources, not failures a caller
// is meant to handle. Each holds a code and a text (its one message).
class WQFError : public WQFThrowable, public WQFMessageSet {
public:
    WQFError(int code, const char* text);  // null text: ""
    WQFError(const WQFError& other);
    WQFError& operator=(const WQFError& other);
    ~WQFError() override;

    WQFThrowable* clone() const override;
    I18NString getMessage() const override;         // the text
    const char* getThrowableName() const override;  // "WQFError"

    int getCode() const { return m_nCode; }
    const char* getText() const { return m_text.c_str(); }

private:
    int m_nCode;
    std::string m_text;
};

class WQFAssertError : public WQFError {
public:
    WQFAssertError(int code, const char* text);
    WQFThrowable* clone() const override;
    const char* getThrowableName() const override;  // "WQFAssertError"
};

class WQFOutOfMemoryError : public WQFError {
public:
    WQFOutOfMemoryError(int code = 0, const char* text = nullptr);
    WQFThrowable* clone() const override;
    const char* getThrowableName() const override;  // "WQFOutOfMemoryError"
};

// A standard exception turned into ours; the text is its what().
class WQFStdExceptionError : public WQFError {
public:
    explicit WQFStdExceptionError(const std::exception& e);
    WQFThrowable* clone() const override;
    const char* getThrowableName() const override;  // "WQFStdExceptionError"
};

// The qualified name ("CBapiTrace::WriteLog") of the function whose compiler signature text is
// signature (__PRETTY_FUNCTION__, __FUNCSIG__) and whose plain name is plain (__func__). Anonymous
// namespaces are left out; plain itself comes back when the signature does not show it (lambdas).
std::string wqfQualifiedFunctionName(const char* signature, const char* plain);

#if defined(_MSC_VER)
#define WQF_FUNCTION_SIGNATURE __FUNCSIG__
#elif defined(__GNUC__)
#define WQF_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#else
#define WQF_FUNCTION_SIGNATURE __func__
#endif

// The qualified name of the enclosing function, valid until the end of the full expression. Costs a
// string: meant for the places that throw.
#define WQF_CURRENT_FUNCTION (::wqfQualifiedFunctionName(WQF_FUNCTION_SIGNATURE, __func__).c_str())

// Adds the back-trace entry and throws a copy of t (by its static type).
template <class T>
[[noreturn]] void wqfThrow(T t, const WQFFileLocation& location, const char* function,
                           const char* macro = "WQF_THROW") {
    t.addBackTrace(location, function, macro);
    throw t;
}

// Raises WQFAssertError with the text "WQF_ASSERT(<cond>);" and a back-trace
// entry (this file and line, the function, "WQF_THROW") when cond is false.
#define WQF_ASSERT(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            ::wqfThrow(::WQFAssertError(0, "WQF_ASSERT(" #cond ");"), ::WQFFileLocation(__FILE__, __LINE__), \
                       WQF_CURRENT_FUNCTION, "WQF_THROW");                                                   \
        }                                                                                                    \
    } while (0)

// Throws t with a "WQF_THROW" entry for this place.
#define WQF_THROW(t) ::wqfThrow((t), ::WQFFileLocation(__FILE__, __LINE__), WQF_CURRENT_FUNCTION, "WQF_THROW")

// Runs expr (an allocation), turning std::bad_alloc into WQFOutOfMemoryError
// and other standard exceptions into WQFStdExceptionError, both with a
// "WQF_THROW" entry; a WQFThrowable passing through gets a "WQF_RETHROW"
// entry and goes on as it is.
#define WQF_ALLOC_GUARD(expr)                                                                                     \
    do {                                                                                                          \
        try {                                                                                                     \
            expr;                                                                                                 \
        } catch (WQFThrowable & wqfPassing_) {                                                                    \
            wqfPassing_.addBackTrace(::WQFFileLocation(__FILE__, __LINE__), WQF_CURRENT_FUNCTION, "WQF_RETHROW"); \
            throw;                                                                                                \
        } catch (const std::bad_alloc&) {                                                                         \
            WQF_THROW(::WQFOutOfMemoryError(0, nullptr));                                                         \
        } catch (const std::exception& wqfStd_) {                                                                 \
            WQF_THROW(::WQFStdExceptionError(wqfStd_));                                                           \
        }                                                                                                         \
    } while (0)

#endif  // WQF_WQFTHROWABLE_H
