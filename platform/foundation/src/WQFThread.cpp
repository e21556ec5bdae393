/*
 * Wraps a mutex in a critical section, pairs it with a guard that enters on construction and
 * leaves on destruction, and supplies the calling thread's kernel id and a millisecond sleep.
 */
#include <wqf/WQFThread.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

WQFThreadCriticalSection::WQFThreadCriticalSection(int /*spinCount*/) {}

WQFThreadCriticalSection::~WQFThreadCriticalSection() = default;

void WQFThreadCriticalSection::enter() {
    m_mutex.lock();
}

void WQFThreadCriticalSection::leave() {
    m_mutex.unlock();
}

// Never waits for the mutex; after true the caller owes a matching leave().
bool WQFThreadCriticalSection::tryEnter() {
    return m_mutex.try_lock();
}

WQFThreadGuard::WQFThreadGuard(WQFThreadCriticalSection& section) : m_pSection(&section) {
    m_pSection->enter();
}

// A null section is accepted: nothing is locked, and the destructor makes the same test before
// unlocking.
WQFThreadGuard::WQFThreadGuard(WQFThreadCriticalSection* section) : m_pSection(section) {
    if (m_pSection != nullptr) m_pSection->enter();
}

WQFThreadGuard::~WQFThreadGuard() {
    if (m_pSection != nullptr) m_pSection->leave();
}

WQFThreadId WQFThread::currentThreadId() {
    // The kernel id is what ps and gdb show; cached since the syscall costs.
    thread_local const std::intptr_t tid = static_cast<std::intptr_t>(::syscall(SYS_gettid));
    return reinterpret_cast<WQFThreadId>(tid);
}

void WQFThread::sleep(unsigned long milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
