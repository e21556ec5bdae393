// The edge between the client API and the library below it: every exception of the library
// becomes one of vorlinkex::Error's family here, and nowhere else.
#ifndef VORLINKEX_CLIENT_EDGE_H
#define VORLINKEX_CLIENT_EDGE_H

#include <string>

#include <vorlinkex/client/errors.h>

namespace vorlinkex {
namespace detail {

// What became of a call, for telling a cancel from a timeout and naming an ABAP exception.
struct CallOutcome {
    const char* abapException = nullptr;  // the name the runtime left, or null
    bool timedOut = false;
    std::string timeoutText;
};

// Rethrows the exception being handled as a vorlinkex::Error. Call only inside a catch block.
[[noreturn]] void RethrowTranslated(const CallOutcome* outcome = nullptr);

// Runs f, translating whatever the library throws.
template <class F> auto AtEdge(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        RethrowTranslated();
    }
}

}  // namespace detail
}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_EDGE_H
