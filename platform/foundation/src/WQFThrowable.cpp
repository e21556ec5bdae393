/*
 * Builds throwables that carry messages and a back trace, and renders them as text. The base
 * class's toString() assembles the text from getThrowableName() and getMessage(), which the
 * exception and error classes supply; addBackTrace() appends the locations it prints. Exceptions
 * gather streamed messages, while errors keep one fixed text. A separate helper cuts a qualified
 * function name out of a compiler-style signature.
 */
#include <wqf/WQFThrowable.h>

#include <string>

WQFFileLocation::WQFFileLocation(const char* fileName, int line)
    : m_fileName(fileName ? fileName : ""), m_nLine(line) {}

WQFThrowable::WQFThrowable() = default;

WQFThrowable::WQFThrowable(const WQFThrowable& other) = default;

WQFThrowable& WQFThrowable::operator=(const WQFThrowable& other) = default;

WQFThrowable::~WQFThrowable() = default;

I18NString WQFThrowable::toString() const {
    return toString(true, true, false, nullptr);
}

I18NString WQFThrowable::toString(bool withName, bool withMessage, bool withBackTrace,
                                  const char* lineSeparator) const {
    // A null separator means a newline.
    const char* sep = lineSeparator ? lineSeparator : "\n";
    I18NString out;
    if (withName) out += getThrowableName();
    if (withMessage) {
        if (withName) out += ": ";
        out += getMessage();
    }
    if (withBackTrace) {
        // Entries are stored in the order they were added and printed in reverse, so the latest
        // comes first.
        for (auto it = m_backTrace.rbegin(); it != m_backTrace.rend(); ++it) {
            // The separator goes in only after earlier output, so a trace printed alone does not
            // begin with one.
            if (!out.empty()) out += sep;
            std::string line = "at " + (it->function.empty() ? std::string("?") : it->function) + " (" + it->fileName +
                               ":" + std::to_string(it->line) + ") [" + it->macro + "]";
            out += I18NString(line);
        }
    }
    return out;
}

// Null function and macro become empty strings; toString() then shows "?" for the function and
// "[]" for the macro.
void WQFThrowable::addBackTrace(const WQFFileLocation& location, const char* function, const char* macro) {
    m_backTrace.push_back(
        WQFBackTraceEntry{location.getFileName(), location.getLine(), function ? function : "", macro ? macro : ""});
}

WQFException::WQFException(int code) : m_nCode(code) {}

WQFException::WQFException(const WQFException& other) = default;

WQFException& WQFException::operator=(const WQFException& other) = default;

WQFException::~WQFException() = default;

WQFException& WQFException::operator<<(const WQFMessageBase& message) {
    addMessage(message);
    return *this;
}

// The caller owns the heap copy. Each concrete class overrides this with its own type, since
// copying through a parent would lose the derived name.
WQFThrowable* WQFException::clone() const {
    return new WQFException(*this);
}

I18NString WQFException::getMessage() const {
    return renderMessages("; ");
}

const char* WQFException::getThrowableName() const {
    return "WQFException";
}

// The text is kept in m_text and also added as a message; getMessage() reads only m_text, so
// messages added later do not change it.
WQFError::WQFError(int code, const char* text) : m_nCode(code), m_text(text ? text : "") {
    addMessage(WQFMessageString(m_text.c_str()));
}

WQFError::WQFError(const WQFError& other) = default;

WQFError& WQFError::operator=(const WQFError& other) = default;

WQFError::~WQFError() = default;

WQFThrowable* WQFError::clone() const {
    return new WQFError(*this);
}

I18NString WQFError::getMessage() const {
    return I18NString(m_text);
}

const char* WQFError::getThrowableName() const {
    return "WQFError";
}

WQFAssertError::WQFAssertError(int code, const char* text) : WQFError(code, text) {}

WQFThrowable* WQFAssertError::clone() const {
    return new WQFAssertError(*this);
}

const char* WQFAssertError::getThrowableName() const {
    return "WQFAssertError";
}

WQFOutOfMemoryError::WQFOutOfMemoryError(int code, const char* text) : WQFError(code, text) {}

WQFThrowable* WQFOutOfMemoryError::clone() const {
    return new WQFOutOfMemoryError(*this);
}

const char* WQFOutOfMemoryError::getThrowableName() const {
    return "WQFOutOfMemoryError";
}

// The code is 0, and only the what() text is carried over, not the exception's type.
WQFStdExceptionError::WQFStdExceptionError(const std::exception& e) : WQFError(0, e.what()) {}

WQFThrowable* WQFStdExceptionError::clone() const {
    return new WQFStdExceptionError(*this);
}

const char* WQFStdExceptionError::getThrowableName() const {
    return "WQFStdExceptionError";
}

namespace {

bool isIdentifierChar(char c) {
    // '~' counts as part of a name so that destructors stay whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '~';
}

// Start of the bracketed group that ends just before end (s[end - 1] is the closing bracket), or npos.
size_t openingBracket(const std::string& s, size_t end, char open, char close) {
    // Scanning backwards, depth returns to 0 at the matching bracket: for "a<b<c>>" with end 7 it
    // reaches 2, and the result is 1.
    int depth = 0;
    for (size_t i = end; i-- > 0;) {
        if (s[i] == close) {
            ++depth;
        } else if (s[i] == open && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

void eraseAll(std::string& s, const std::string& part) {
    // Each search restarts at the front, so part must not be empty or the loop would never end.
    for (size_t at; (at = s.find(part)) != std::string::npos;) s.erase(at, part.size());
}

}  // namespace

// Falls back to the plain name when the signature is null or does not contain it. For "void
// ns::Box<int>::put(int)" and "put" the result is "ns::Box<int>::put".
std::string wqfQualifiedFunctionName(const char* signature, const char* plain) {
    const std::string name = plain ? plain : "";
    if (signature == nullptr || name.empty()) return name;
    const std::string s = signature;

    // The plain name as a whole word, followed by its parameter list.
    size_t at = 0;
    for (;; ++at) {
        at = s.find(name + "(", at);
        if (at == std::string::npos) return name;
        // Rejects a match inside a longer name: looking for "set" must not stop at "reset(".
        if (at == 0 || !isIdentifierChar(s[at - 1])) break;
    }

    // Walk back over the qualifiers: identifiers, template arguments and anonymous namespaces.
    size_t start = at;
    while (start >= 2 && s.compare(start - 2, 2, "::") == 0) {
        size_t pos = start - 2;
        const char last = pos > 0 ? s[pos - 1] : '\0';
        // A qualifier ending in a bracket is crossed as one group, so "::" or spaces inside
        // template arguments do not end the walk.
        if (last == '>' || last == ')' || last == '}') {
            const char open = last == '>' ? '<' : last == ')' ? '(' : '{';
            pos = openingBracket(s, pos, open, last);
            if (pos == std::string::npos) break;
        }
        while (pos > 0 && isIdentifierChar(s[pos - 1])) --pos;
        // Nothing usable stands before the "::", as in "::f(", so the name starts after it.
        if (pos == start - 2) break;
        start = pos;
    }

    std::string qualified = s.substr(start, at + name.size() - start);
    // Removed only after the walk, which has to cross these markers to reach outer scopes:
    // "ns::{anonymous}::f" becomes "ns::f".
    eraseAll(qualified, "{anonymous}::");
    eraseAll(qualified, "(anonymous namespace)::");
    eraseAll(qualified, "`anonymous namespace'::");
    return qualified;
}
