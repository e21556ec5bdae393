// The host's performance callback: one process-wide function told when a remote call starts and ends.
#ifndef VORLINKEX_CBAPIPERF_H
#define VORLINKEX_CBAPIPERF_H

#include <vorlinkex/vorlinkex_export.h>

// bStart is true when a remote call starts and false when it ends; the result is ignored.
typedef int (*CBapiPerformanceCB)(bool bStart, int nId);

extern "C" {
// Stores the callback; NULL removes it.
VORLINKEX_API void CBapi_SetPerformanceCB(CBapiPerformanceCB pCallback);
VORLINKEX_API CBapiPerformanceCB CBapi_GetPerformanceCB();
}

// Brackets a remote call: the constructor reports the start, the destructor the end, so the end is
// reported on every way out, exceptions included. The callback runs outside the slot's lock and may
// itself replace the callback.
class VORLINKEX_API AutoBapiPerformanceCB {
public:
    explicit AutoBapiPerformanceCB(int nId);
    virtual ~AutoBapiPerformanceCB();

    AutoBapiPerformanceCB(const AutoBapiPerformanceCB&) = delete;
    AutoBapiPerformanceCB& operator=(const AutoBapiPerformanceCB&) = delete;

private:
    int m_nId;
};

#endif  // VORLINKEX_CBAPIPERF_H
