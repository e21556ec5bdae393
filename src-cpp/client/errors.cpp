// The exception hierarchy, and the translation of the library's thrown values into it.
#include <vorlinkex/client/errors.h>

#include <new>
#include <stdexcept>
#include <utility>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapiexception.h>

#include "edge.h"

namespace vorlinkex {

// Turns whatever the library throws into one exception family and holds the constructors of its
// base and of the ABAP case. RethrowTranslated throws the current exception again to learn its
// type, and hands runtime errors to ThrowRfc, which chooses the class by error group. An optional
// CallOutcome supplies what the exception lacks: the ABAP exception's name and whether a cancel
// came from a timeout. Both functions leave by throwing.
Error::Error(std::string message, int group, std::string key)
    : m_message(std::move(message)), m_group(group), m_key(std::move(key))
{
}

AbapException::AbapException(std::string name, std::string message, int group, std::string key)
    : Error(std::move(message), group, std::move(key)), m_name(std::move(name))
{
}

namespace detail {

namespace {

// The runtime's error groups.
enum RfcGroup {
    kProgram = 1,
    kConnect = 2,
    kLogon = 3,
    kCommunication = 4,
    kProtocol = 5,
    kSystem = 6,
    kApplication = 7,
    kResource = 8,
    kCanceled = 9,
};

[[noreturn]] void ThrowRfc(const CBapiException& e, const CallOutcome* outcome)
{
    const int group = e.GetRfcGroup();
    std::string key = e.GetRfcKey().utf8();
    std::string message = e.GetRfcMessage().utf8();
    // The key stands in for an empty message, so the error still carries a text whenever the
    // runtime gave a key.
    if (message.empty())
        message = key;
    switch (group) {
    case kLogon:
        throw LogonError(message, group, key);
    case kConnect:
    case kCommunication:
    case kProtocol:
        throw CommunicationError(message, group, key);
    case kSystem:
        throw SystemFailure(message, group, key);
    case kApplication: {
        std::string name = outcome != nullptr && outcome->abapException != nullptr ? outcome->abapException : "";
        // Without a name from the runtime, the part before the first colon serves: "NOT_FOUND: no
        // such order" gives NOT_FOUND. With no colon, find returns npos and the whole message
        // becomes the name.
        if (name.empty())
            name = message.substr(0, message.find(':'));
        throw AbapException(name, message, group, key);
    }
    case kCanceled:
        if (outcome != nullptr && outcome->timedOut)
            throw Timeout(outcome->timeoutText, group, key);
        throw Cancelled(message, group, key);
    case kProgram:
        throw UsageError(message, group, key);
    default:
        throw InternalError(message, group, key);
    }
}

}  // namespace

void RethrowTranslated(const CallOutcome* outcome)
{
    try {
        throw;
    } catch (const Error&) {
        // An error already translated further down passes as the same object, so its derived class
        // survives.
        throw;
    } catch (const CBapiException& e) {
        switch (e.GetKind()) {
        case CBAPI_EXC_RFC:
            ThrowRfc(e, outcome);
        case CBAPI_EXC_CANCELLED:
            if (outcome != nullptr && outcome->timedOut)
                throw Timeout(outcome->timeoutText);
            throw Cancelled("the call was cancelled");
        default:
            throw InternalError(e.toString().utf8());
        }
    } catch (const WQFThrowable& e) {
        throw InternalError(e.toString().utf8());
    } catch (const char* text) {
        throw InternalError(text != nullptr ? text : "the library failed");
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would catch bad_alloc too.
        throw InternalError("out of memory");
    } catch (const std::exception& e) {
        throw InternalError(e.what());
    } catch (...) {
        throw InternalError("the library failed");
    }
}

}  // namespace detail

void RethrowAsError()
{
    // No outcome is passed, so a cancel arrives as Cancelled and not as Timeout.
    detail::RethrowTranslated();
}

}  // namespace vorlinkex
