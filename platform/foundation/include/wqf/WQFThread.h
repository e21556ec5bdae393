// Re-entrant critical section, its scope guard, and thread helpers.
#ifndef WQF_WQFTHREAD_H
#define WQF_WQFTHREAD_H

#include <mutex>

// A lock that the thread owning it may enter again; each enter() needs a
// matching leave(). Neither copyable nor movable: other objects hold its
// address for their whole life.
class WQFThreadCriticalSection {
public:
    // The argument is a spin count on platforms that have one; 0 everywhere here.
    explicit WQFThreadCriticalSection(int spinCount = 0);
    ~WQFThreadCriticalSection();
    WQFThreadCriticalSection(const WQFThreadCriticalSection&) = delete;
    WQFThreadCriticalSection& operator=(const WQFThreadCriticalSection&) = delete;

    void enter();
    void leave();
    // Enters without waiting; true when the lock is now held.
    bool tryEnter();

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for its scope; a null pointer guards nothing.
class WQFThreadGuard {
public:
    explicit WQFThreadGuard(WQFThreadCriticalSection& section);
    explicit WQFThreadGuard(WQFThreadCriticalSection* section);
    ~WQFThreadGuard();
    WQFThreadGuard(const WQFThreadGuard&) = delete;
    WQFThreadGuard& operator=(const WQFThreadGuard&) = delete;

private:
    WQFThreadCriticalSection* m_pSection;
};

// Opaque, pointer-sized thread id. Never null for a running thread; on Linux
// it is the kernel thread id, so "(long)id" prints the number tools show.
typedef void* WQFThreadId;

class WQFThread {
public:
    static WQFThreadId currentThreadId();
    // Suspends the calling thread for the given number of milliseconds.
    static void sleep(unsigned long milliseconds);
};

#endif  // WQF_WQFTHREAD_H
