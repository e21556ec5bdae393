// MetadataCache: function interfaces per system, discovered once and shared by every connection to
// that system in the process.
#ifndef VORLINKEX_CLIENT_METADATA_CACHE_H
#define VORLINKEX_CLIENT_METADATA_CACHE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <vorlinkex/client/interface.h>
#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

// Interfaces differ between systems, clients (a client may run other modules' versions), logon
// languages (texts) and releases; connections that agree on all four share their interfaces.
struct VORLINKEX_API SystemKey {
    std::string systemId;
    std::string client;
    std::string language;
    std::string release;

    std::string str() const;  // "SBX/001/E/740"
    friend bool operator<(const SystemKey& a, const SystemKey& b);
    friend bool operator==(const SystemKey& a, const SystemKey& b);
};

struct MetadataCacheOptions {
    // Also keep each discovered interface in the library's interface cache file (beside the trace
    // file) and read it from there before asking the system.
    bool persistent = false;
    // Take the compiled-in catalogue's interface for the function modules it knows.
    bool useCatalogue = true;
};

class VORLINKEX_API MetadataCache {
public:
    using Interface = std::shared_ptr<const FunctionInterface>;
    // Discovers one interface on a connection to the system; throws like a call.
    using Discover = std::function<FunctionInterface()>;

    explicit MetadataCache(MetadataCacheOptions options = {});
    MetadataCache(const MetadataCache&) = delete;
    MetadataCache& operator=(const MetadataCache&) = delete;

    // The name of a system's interface cache file for the function (without the ".bpc").
    static std::string CacheFileName(const SystemKey& system, std::string_view function);

    // The cache connections use unless they are given their own.
    static const std::shared_ptr<MetadataCache>& Shared();

    // The interface of the function on the system: from memory, from the catalogue, from the cache
    // file, or discovered (once, however many threads ask at the same time).
    Interface Get(const SystemKey& system, std::string_view function, const Discover& discover);
    // The cached interface, or null.
    Interface Find(const SystemKey& system, std::string_view function) const;
    // Forgets one interface of one system, one interface of every system, or all. A forgotten
    // interface is asked of the system again, not read back from the cache file.
    void Invalidate(const SystemKey& system, std::string_view function);
    void Invalidate(std::string_view function);
    void Clear();

    // Interfaces asked of a system since the cache was made.
    uint64_t discoveries() const { return m_nDiscoveries.load(); }
    size_t size() const;
    const MetadataCacheOptions& options() const { return m_options; }

private:
    struct Slot;
    using Key = std::pair<SystemKey, std::string>;

    Interface Load(const SystemKey& system, const std::string& function, const Discover& discover);
    bool TrustFile(const std::string& function);

    MetadataCacheOptions m_options;
    mutable std::mutex m_mutex;  // guards m_slots; each slot has its own lock for its discovery
    std::map<Key, std::shared_ptr<Slot>> m_slots;
    std::set<std::string> m_stale;  // functions whose cache files are not to be trusted
    bool m_bAllStale = false;
    std::atomic<uint64_t> m_nDiscoveries{0};
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_METADATA_CACHE_H
