// The three process-wide critical sections of the library.
//
// They exist from load to unload and must be usable by any static object of any translation unit,
// whatever order the toolchain runs the translation units' initialisers in. Every translation unit that
// includes this header therefore holds a CBapiProcessLocksInit object (a Schwarz counter): the first
// one to be constructed builds the three sections in static storage, the last one to be destroyed
// tears them down again, in reverse order. Include this header before declaring any static object
// that uses a lock.
//
// Lock order: the connection manager's lock is always taken before the trace lock.
#ifndef VORLINKEX_SRC_CBAPILOCKS_H
#define VORLINKEX_SRC_CBAPILOCKS_H

#include <wqf/WQFThread.h>

// Held by every write of the trace, by SetTraceLevel, AddCallStatistic and trace creation.
WQFThreadCriticalSection& CBapiTraceLock();
// Guards the performance callback slot.
WQFThreadCriticalSection& CBapiPerformanceLock();
// Guards the creation of the connection manager singleton.
WQFThreadCriticalSection& CBapiConnectionManagerLock();

class CBapiProcessLocksInit {
public:
    CBapiProcessLocksInit();
    ~CBapiProcessLocksInit();
    CBapiProcessLocksInit(const CBapiProcessLocksInit&) = delete;
    CBapiProcessLocksInit& operator=(const CBapiProcessLocksInit&) = delete;
};

static CBapiProcessLocksInit s_cbapiProcessLocksInit;

#endif  // VORLINKEX_SRC_CBAPILOCKS_H
