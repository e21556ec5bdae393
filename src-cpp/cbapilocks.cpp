#include "cbapilocks.h"

#include <new>
#include <type_traits>

namespace {

// Zero-initialised before any dynamic initialisation runs, so the counter is valid whichever
// translation unit's initialiser comes first.
int g_nLockUsers = 0;

typedef std::aligned_storage<sizeof(WQFThreadCriticalSection), alignof(WQFThreadCriticalSection)>::type
    CriticalSectionStorage;

CriticalSectionStorage g_TraceLock;
CriticalSectionStorage g_PerformanceLock;
CriticalSectionStorage g_ConnectionManagerLock;

WQFThreadCriticalSection& Section(CriticalSectionStorage& storage)
{
    return *std::launder(reinterpret_cast<WQFThreadCriticalSection*>(&storage));
}

}  // namespace

// Static initialisation runs on the loading thread only, so the counter needs no lock.
CBapiProcessLocksInit::CBapiProcessLocksInit()
{
    if (g_nLockUsers++ == 0) {
        new (&g_TraceLock) WQFThreadCriticalSection(0);
        new (&g_PerformanceLock) WQFThreadCriticalSection(0);
        new (&g_ConnectionManagerLock) WQFThreadCriticalSection(0);
    }
}

CBapiProcessLocksInit::~CBapiProcessLocksInit()
{
    if (--g_nLockUsers == 0) {
        Section(g_ConnectionManagerLock).~WQFThreadCriticalSection();
        Section(g_PerformanceLock).~WQFThreadCriticalSection();
        Section(g_TraceLock).~WQFThreadCriticalSection();
    }
}

WQFThreadCriticalSection& CBapiTraceLock()
{
    return Section(g_TraceLock);
}

WQFThreadCriticalSection& CBapiPerformanceLock()
{
    return Section(g_PerformanceLock);
}

WQFThreadCriticalSection& CBapiConnectionManagerLock()
{
    return Section(g_ConnectionManagerLock);
}
