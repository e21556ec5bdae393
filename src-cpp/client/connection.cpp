// Connection: open, attributes, interfaces through the metadata cache, and calls with deadlines and
// cancel tokens.
#include <vorlinkex/client/connection.h>

#include <cstring>
#include <optional>
#include <utility>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/client/errors.h>

#include "cancel_state.h"
#include "edge.h"
#include "names.h"

namespace vorlinkex {

namespace {

using detail::UpperName;

// A fixed-size text of the attributes record, blanks and the terminator removed.
template <size_t N> std::string Text(const char (&field)[N])
{
    // The field may fill all N characters without a terminator, so the search is bounded by N. For
    // "AB  " in four characters n drops from 4 to 2; a field of blanks ends with n at 0 and gives
    // an empty text.
    size_t n = strnlen(field, N);
    while (n > 0 && field[n - 1] == ' ')
        --n;
    size_t start = 0;
    while (start < n && field[start] == ' ')
        ++start;
    return std::string(field + start, n - start);
}

// Works on a copy because the runtime takes a writable character pointer. The copy is overwritten
// on success and on failure, and a zero handle is turned into an exception, so callers only
// receive nonzero handles.
uint64_t Open(const std::string& connectString)
{
    std::string buffer = connectString;
    uint64_t handle = 0;
    try {
        handle = CBapiDatabase::instance()->Open(&buffer[0]);
    } catch (...) {
        // The connect string holds the password: it goes nowhere but to the runtime.
        std::fill(buffer.begin(), buffer.end(), '\0');
        detail::RethrowTranslated();
    }
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (handle == 0)
        throw CommunicationError("the new connection failed its check");
    return handle;
}

// Withdraws a scheduled cancel when the call ends, however it ends.
class ScheduledCancel {
public:
    // A timeout of zero or less schedules nothing. The action keeps references to the function and
    // the outcome, so both must outlive this object.
    ScheduledCancel(std::chrono::milliseconds timeout, CBapiFunction& function, detail::CallOutcome& outcome)
    {
        if (timeout.count() <= 0)
            return;
        m_nId = detail::DeadlineWatch::Instance().Schedule(
            std::chrono::steady_clock::now() + timeout, [&function, &outcome, timeout] {
                // Runs on the watch thread. The outcome is filled before the cancel request, so it
                // is complete by the time the call can fail because of it. With 5000 ms the text
                // ends in "did not finish within 5000 ms".
                outcome.timedOut = true;
                outcome.timeoutText = std::string(function.GetFunctionName()) + " did not finish within " +
                    std::to_string(timeout.count()) + " ms";
                function.SetCancelRequest(1);
            });
    }
    ~ScheduledCancel() { Withdraw(); }
    void Withdraw()
    {
        if (m_nId != 0)
            detail::DeadlineWatch::Instance().Withdraw(m_nId);
        // Clearing the id makes a second Withdraw harmless, which matters because the destructor
        // follows an explicit one.
        m_nId = 0;
    }

private:
    uint64_t m_nId = 0;
};

}  // namespace

Connection::Connection(const LogonParams& logon, ConnectOptions options)
    : Connection(Open(logon.ConnectString()), std::move(options.cache))
{
}

Connection Connection::FromConnectString(const std::string& connectString, ConnectOptions options)
{
    return Connection(Open(connectString), std::move(options.cache));
}

// Takes ownership of an open handle. Without a cache of its own the connection uses the shared
// one.
Connection::Connection(uint64_t hConnection, std::shared_ptr<MetadataCache> cache)
    : m_hConnection(hConnection), m_pCache(cache ? std::move(cache) : MetadataCache::Shared())
{
    try {
        ReadAttributes();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here.
        Release();
        throw;
    }
}

Connection::Connection(Connection&& other) noexcept
    : m_hConnection(other.m_hConnection), m_bBroken(other.m_bBroken), m_attributes(std::move(other.m_attributes)),
      m_system(std::move(other.m_system)), m_pCache(std::move(other.m_pCache))
{
    // A zero handle marks the source as closed: its destructor then closes nothing, and Interface
    // and invoke refuse it before touching the cache pointer that was moved away.
    other.m_hConnection = 0;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The handle held so far is closed before it is overwritten, or it would be lost. The
        // self-assignment test keeps this from closing the very handle that is to be kept.
        Release();
        m_hConnection = other.m_hConnection;
        m_bBroken = other.m_bBroken;
        m_attributes = std::move(other.m_attributes);
        m_system = std::move(other.m_system);
        m_pCache = std::move(other.m_pCache);
        other.m_hConnection = 0;
    }
    return *this;
}

Connection::~Connection()
{
    Release();
}

// Can be called repeatedly: the handle becomes zero even when Close throws, so close() followed by
// the destructor closes it once.
void Connection::Release()
{
    if (m_hConnection == 0)
        return;
    try {
        CBapiDatabase::instance()->Close(m_hConnection);
    } catch (...) {
        // Closing cannot fail in a way the caller could act on.
    }
    m_hConnection = 0;
}

void Connection::close()
{
    Release();
}

void Connection::ReadAttributes()
{
    void* data = nullptr;
    unsigned size = 0;
    const int ok = detail::AtEdge(
        [&] { return CBapiDatabase::instance()->GetInfo(m_hConnection, CBAPI_INFO_ATTRIBUTES, &data, &size, 0); });
    // The size must cover the whole record before it is copied below. The block belongs to the
    // runtime and is given back through FreeInfo on both paths.
    if (ok != 1 || data == nullptr || size < sizeof(RFC_ATTRIBUTES)) {
        if (data != nullptr)
            CBapiDatabase::instance()->FreeInfo(data);
        throw CommunicationError("the connection's attributes cannot be read");
    }
    RFC_ATTRIBUTES a;
    std::memcpy(&a, data, sizeof a);
    CBapiDatabase::instance()->FreeInfo(data);
    m_attributes.destination = Text(a.destination);
    m_attributes.ownHost = Text(a.own_host);
    m_attributes.partnerHost = Text(a.partner_host);
    m_attributes.systemNumber = Text(a.system_number);
    m_attributes.systemId = Text(a.system_id);
    m_attributes.client = Text(a.client);
    m_attributes.user = Text(a.user);
    m_attributes.language = Text(a.language);
    m_attributes.ownCodepage = Text(a.own_codepage);
    m_attributes.partnerCodepage = Text(a.partner_codepage);
    m_attributes.ownRelease = Text(a.own_release);
    m_attributes.partnerRelease = Text(a.partner_release);
    m_attributes.kernelRelease = Text(a.kernel_release);
    m_attributes.partnerType = Text(a.partner_type);
    // Only the character '2' selects two bytes; anything else counts as one byte per character.
    m_attributes.partnerBytesPerChar = a.partner_bytes_per_char[0] == '2' ? 2 : 1;
    // These four values identify the system in the metadata cache, so connections that differ in
    // one of them, such as the logon language, do not share a key.
    m_system =
        SystemKey{m_attributes.systemId, m_attributes.client, m_attributes.language, m_attributes.partnerRelease};
}

// The name is converted by UpperName before it becomes the cache key. The callback handed to the
// cache builds the interface, from the catalogue's class if there is one, otherwise from a
// function object created by name on this connection.
MetadataCache::Interface Connection::Interface(std::string_view name)
{
    if (m_hConnection == 0)
        throw UsageError("the connection is closed");
    const std::string upper = UpperName(name);
    MetadataCache& cache = *m_pCache;
    const uint64_t h = m_hConnection;
    const SystemKey& system = m_system;
    return cache.Get(m_system, upper, [&]() {
        return detail::AtEdge([&]() {
            // Type 0 means there is no catalogue class to use, either because the option is off or
            // because CatalogueType returned 0.
            const FunctionType type =
                cache.options().useCatalogue ? FunctionInterface::CatalogueType(upper) : static_cast<FunctionType>(0);
            if (type != 0) {
                WQFSmartPointer<CBapiFunction> built = CreateFunctionClassFactory(type, h);
                return FunctionInterface::FromFunction(*built);
            }
            WQFSmartPointer<CBapiFunction> discovered(new CBapiFunction(h, upper.c_str()));
            FunctionInterface found = FunctionInterface::FromFunction(*discovered);
            // Only discovered interfaces are written to a cache file; those built from the
            // catalogue have returned already.
            if (cache.options().persistent)
                discovered->SaveParamData(MetadataCache::CacheFileName(system, upper).c_str(), 0);
            return found;
        });
    });
}

Function Connection::function(std::string_view name)
{
    MetadataCache::Interface iface = Interface(name);
    // The native function is created before the interface is moved into the result on the next
    // line.
    CBapiFunction* native = detail::AtEdge([&] { return iface->NewFunction(m_hConnection); });
    return Function(std::move(iface), native);
}

// Runs the function on this connection, whichever one it was created for. Cancel token and
// deadline are attached only for the duration of the call, and failures leave as translated
// exceptions.
void Connection::invoke(Function& function, const CallOptions& options)
{
    if (m_hConnection == 0)
        throw UsageError("the connection is closed");
    CBapiFunction& native = function.native();
    native.SetConnection(m_hConnection, 0);
    // Clears a request left from an earlier call. It must come before the registration, which sets
    // the request at once when the token is already cancelled.
    native.SetCancelRequest(0);
    detail::CallOutcome outcome;
    char* exception = nullptr;
    try {
        // Declared outside the inner try so that it covers the whole call. It and the deadline are
        // both gone before the outer handler runs, so neither can set the request again after it
        // is cleared there.
        std::optional<detail::CancelRegistration> registration;
        if (options.cancel != nullptr)
            registration.emplace(options.cancel->state().get(), &native);
        ScheduledCancel deadline(options.timeout, native, outcome);
        try {
            native.CallReceive(exception, 1);
        } catch (...) {
            // The deadline's action must be over before its outcome is read.
            deadline.Withdraw();
            throw;
        }
    } catch (...) {
        native.SetCancelRequest(0);
        outcome.abapException = exception;
        try {
            detail::RethrowTranslated(&outcome);
        } catch (const CommunicationError&) {
            // Only a communication error leads to a check of the handle; other failures leave the
            // broken mark as it was. The retry decision in call() reads this mark.
            m_bBroken = CBapiDatabase::instance()->CheckHandle(m_hConnection) != 1;
            throw;
        }
    }
    native.SetCancelRequest(0);
}

// Makes at most two attempts. If the first fails with RFC_CONVERSION_FAILURE and the interface
// read afresh differs, a second runs with the new one; should that fail too, changed() returns
// false and the error goes to the caller.
Function Connection::call(std::string_view name, const Inputs& inputs, const CallOptions& options)
{
    MetadataCache::Interface iface = Interface(name);
    // A cached interface that no longer matches the system's is discovered again, once.
    bool retried = false;
    auto changed = [&]() {
        // Catalogue interfaces are not discovered from the system, so reading them again is not
        // tried.
        if (retried || iface->catalogueType() != 0)
            return false;
        retried = true;
        m_pCache->Invalidate(m_system, name);
        MetadataCache::Interface fresh = Interface(name);
        // Compared before the old interface is replaced. An identical one means the metadata was
        // not the cause, so the original error is rethrown.
        const bool differs = !fresh->SameAs(*iface);
        iface = std::move(fresh);
        return differs;
    };
    for (;;) {
        // Built anew in each round, because the function and its inputs must follow the interface
        // currently held.
        Function f(iface, detail::AtEdge([&] { return iface->NewFunction(m_hConnection); }));
        try {
            f.set(inputs);
        } catch (const UsageError&) {
            if (changed())
                continue;
            throw;
        }
        try {
            invoke(f, options);
        } catch (const SystemFailure& e) {
            if (e.key() == "RFC_CONVERSION_FAILURE" && changed())
                continue;
            throw;
        } catch (const CommunicationError& e) {
            // A protocol error is retried only while the connection still works; invoke has
            // updated the broken mark by this point.
            if (e.key() == "RFC_PROTOCOL" && !m_bBroken && changed())
                continue;
            throw;
        }
        return f;
    }
}

// Sends no inputs and drops the result: returning normally is the success signal, and a failure
// arrives as an exception from call().
void Connection::ping(const CallOptions& options)
{
    call("RFC_PING", {}, options);
}

}  // namespace vorlinkex
