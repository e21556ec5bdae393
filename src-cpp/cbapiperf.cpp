#include "cbapilocks.h"

#include <vorlinkex/cbapiperf.h>

namespace {

// Guarded by CBapiPerformanceLock().
CBapiPerformanceCB g_pPerformanceCB = NULL;

void Notify(bool bStart, int nId)
{
    CBapiPerformanceCB pCallback = CBapi_GetPerformanceCB();
    if (pCallback != NULL)
        pCallback(bStart, nId);
}

}  // namespace

extern "C" void CBapi_SetPerformanceCB(CBapiPerformanceCB pCallback)
{
    WQFThreadGuard guard(CBapiPerformanceLock());
    g_pPerformanceCB = pCallback;
}

extern "C" CBapiPerformanceCB CBapi_GetPerformanceCB()
{
    WQFThreadGuard guard(CBapiPerformanceLock());
    return g_pPerformanceCB;
}

AutoBapiPerformanceCB::AutoBapiPerformanceCB(int nId) : m_nId(nId)
{
    Notify(true, m_nId);
}

// A throwing callback must not escape a destructor that may run during unwinding.
AutoBapiPerformanceCB::~AutoBapiPerformanceCB()
{
    try {
        Notify(false, m_nId);
    } catch (...) {
    }
}
