// MetadataCache: one slot per system and function; a slot's lock serialises its discovery, so that
// many threads asking at once cause one.
#include <vorlinkex/client/metadata_cache.h>

#include <tuple>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/client/errors.h>

#include "edge.h"
#include "names.h"

namespace vorlinkex {

namespace {

using detail::UpperName;

// The interface kept in the cache file, or null when there is none that loads.
MetadataCache::Interface FromFile(const SystemKey& system, const std::string& function)
{
    return detail::AtEdge([&]() -> MetadataCache::Interface {
        // This shell has no parameters of its own; it exists to receive what LoadParamData reads.
        // Any result but 1 gives null, which sends Load on to discovery.
        WQFSmartPointer<CBapiFunction> shell(
            new CBapiFunction(0, function.c_str(), nullptr, 0, nullptr, 0, nullptr, static_cast<FunctionType>(0)));
        const std::string file = MetadataCache::CacheFileName(system, function);
        if (shell->LoadParamData(file.c_str(), 0) != 1)
            return nullptr;
        // The second object is built from the arrays the shell now holds, and the shell stays in
        // scope while they are read.
        WQFSmartPointer<CBapiFunction> built(
            new CBapiFunction(0, function.c_str(), shell->GetSParams(), static_cast<unsigned>(shell->GetSParamCount()),
                              shell->GetCParams(), static_cast<unsigned>(shell->GetCParamCount()), shell->GetFields(),
                              static_cast<FunctionType>(0)));
        return std::make_shared<const FunctionInterface>(FunctionInterface::FromFunction(*built));
    });
}

}  // namespace

std::string SystemKey::str() const
{
    return systemId + "/" + client + "/" + language + "/" + release;
}

bool operator<(const SystemKey& a, const SystemKey& b)
{
    // Compares systemId first, then client, language and release, the same four fields as ==, so
    // two keys of which neither is less are equal. A field added to one operator must be added to
    // the other.
    return std::tie(a.systemId, a.client, a.language, a.release) <
        std::tie(b.systemId, b.client, b.language, b.release);
}

bool operator==(const SystemKey& a, const SystemKey& b)
{
    return std::tie(a.systemId, a.client, a.language, a.release) ==
        std::tie(b.systemId, b.client, b.language, b.release);
}

struct MetadataCache::Slot {
    std::mutex mutex;  // held while the interface is found
    Interface iface;
};

MetadataCache::MetadataCache(MetadataCacheOptions options) : m_options(options)
{
}

const std::shared_ptr<MetadataCache>& MetadataCache::Shared()
{
    static const std::shared_ptr<MetadataCache> shared = std::make_shared<MetadataCache>();
    return shared;
}

std::string MetadataCache::CacheFileName(const SystemKey& system, std::string_view function)
{
    // The system's fields go in as they are and only the function is upper-cased: ABC, 100, EN,
    // 750 and rfc_x give ABC_100_EN_750_RFC_X.
    return system.systemId + "_" + system.client + "_" + system.language + "_" + system.release + "_" +
        UpperName(function);
}

// Two locks: m_mutex guards the map and is dropped before the slot's mutex is taken, so a slow
// discovery blocks only callers of the same slot. Load takes m_mutex again while the slot is
// locked, so code holding m_mutex must never lock a slot. For the same reason discover must not
// ask for the same system and function again.
MetadataCache::Interface MetadataCache::Get(const SystemKey& system, std::string_view function,
                                            const Discover& discover)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<Slot>& s = m_slots[Key(system, UpperName(function))];
        if (!s)
            s = std::make_shared<Slot>();
        // The copied shared_ptr keeps the slot alive if Invalidate or Clear drops it from the map
        // meanwhile; callers already holding it still get its result, later ones start a new slot.
        slot = s;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    // If discover throws, iface stays null and the next caller tries again.
    if (!slot->iface)
        slot->iface = Load(system, UpperName(function), discover);
    return slot->iface;
}

MetadataCache::Interface MetadataCache::Load(const SystemKey& system, const std::string& function,
                                             const Discover& discover)
{
    if (m_options.persistent && TrustFile(function)) {
        if (Interface loaded = FromFile(system, function))
            return loaded;
    }
    FunctionInterface found = discover();
    // Interfaces that carry a catalogue type are cached too but not counted.
    if (found.catalogueType() == 0)
        ++m_nDiscoveries;
    return std::make_shared<const FunctionInterface>(std::move(found));
}

bool MetadataCache::TrustFile(const std::string& function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_stale holds names without a system, so invalidating a function for one system also stops
    // its file being used for the others.
    return !m_bAllStale && m_stale.count(function) == 0;
}

MetadataCache::Interface MetadataCache::Find(const SystemKey& system, std::string_view function) const
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_slots.find(Key(system, UpperName(function)));
        if (it == m_slots.end())
            return nullptr;
        slot = it->second;
    }
    // Waits for a discovery already running in this slot; the result is null if that one failed.
    std::lock_guard<std::mutex> lock(slot->mutex);
    return slot->iface;
}

void MetadataCache::Invalidate(const SystemKey& system, std::string_view function)
{
    // Slot and file are ruled out under one lock, so no new Get can find the slot gone but the
    // file still trusted.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.erase(Key(system, UpperName(function)));
    m_stale.insert(UpperName(function));
}

void MetadataCache::Invalidate(std::string_view function)
{
    const std::string name = UpperName(function);
    std::lock_guard<std::mutex> lock(m_mutex);
    // erase returns the following element, which keeps the iterator valid while every system's
    // slot for this name goes.
    for (auto it = m_slots.begin(); it != m_slots.end();)
        it = it->first.second == name ? m_slots.erase(it) : std::next(it);
    m_stale.insert(name);
}

void MetadataCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
    m_bAllStale = true;
}

size_t MetadataCache::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts slots, including those whose discovery is still running or has failed.
    return m_slots.size();
}

}  // namespace vorlinkex
