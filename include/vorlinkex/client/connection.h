// Connection: one logged-on RFC connection, opened on construction and closed on destruction.
#ifndef VORLINKEX_CLIENT_CONNECTION_H
#define VORLINKEX_CLIENT_CONNECTION_H

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <vorlinkex/client/cancel.h>
#include <vorlinkex/client/function.h>
#include <vorlinkex/client/logon.h>
#include <vorlinkex/client/metadata_cache.h>
#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

// The connection's attributes as the runtime reports them, blanks removed.
struct Attributes {
    std::string destination;
    std::string ownHost;
    std::string partnerHost;
    std::string systemNumber;
    std::string systemId;
    std::string client;
    std::string user;
    std::string language;
    std::string ownCodepage;
    std::string partnerCodepage;
    std::string ownRelease;
    std::string partnerRelease;
    std::string kernelRelease;
    std::string partnerType;
    int partnerBytesPerChar = 1;
};

struct ConnectOptions {
    // Null: MetadataCache::Shared().
    std::shared_ptr<MetadataCache> cache;
};

struct CallOptions {
    // Zero: no deadline. When it passes, the call is cancelled and ends with Timeout; the
    // connection stays usable.
    std::chrono::milliseconds timeout{0};
    // Cancels the call from another thread; it then ends with Cancelled.
    const CancelToken* cancel = nullptr;
};

class VORLINKEX_API Connection {
public:
    // Throws LogonError, CommunicationError or UsageError (a bad connect string).
    explicit Connection(const LogonParams& logon, ConnectOptions options = {});
    static Connection FromConnectString(const std::string& connectString, ConnectOptions options = {});

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_hConnection != 0; }
    // True once a call has lost the connection; such a connection is of no further use.
    bool broken() const { return m_bBroken; }
    void close();

    // A round trip to the partner (RFC_PING); throws on failure.
    void ping(const CallOptions& options = {});
    const Attributes& attributes() const { return m_attributes; }
    const SystemKey& system() const { return m_system; }
    MetadataCache& cache() { return *m_pCache; }

    // A function object for the module, its interface from the metadata cache.
    Function function(std::string_view name);
    // Runs the function with its parameters as they stand; afterwards the exports and tables hold
    // the results. Throws AbapException, SystemFailure, CommunicationError, Timeout, Cancelled.
    void invoke(Function& function, const CallOptions& options = {});
    // Builds, fills, runs and returns the function. When the system's interface has changed since it
    // was cached (a parameter the cache does not know, a call the partner cannot convert), the
    // interface is discovered again once and the call repeated.
    Function call(std::string_view name, const Inputs& inputs = {}, const CallOptions& options = {});

    // The runtime's handle, for the library's own classes.
    uint64_t handle() const { return m_hConnection; }

private:
    Connection(uint64_t hConnection, std::shared_ptr<MetadataCache> cache);
    void ReadAttributes();
    MetadataCache::Interface Interface(std::string_view name);
    void Release();

    uint64_t m_hConnection = 0;
    bool m_bBroken = false;
    Attributes m_attributes;
    SystemKey m_system;
    std::shared_ptr<MetadataCache> m_pCache;
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_CONNECTION_H
