// CancelToken and the deadline watch.
#include <vorlinkex/client/cancel.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <thread>

#include <vorlinkex/cbapifunc.h>

#include "cancel_state.h"

namespace vorlinkex {

// Running calls are stopped from other threads in two ways: a token cancels the functions
// registered with it, and a process-wide watch thread runs an action once its deadline passes.
// Each way has its own mutex, under which both its bookkeeping and its cancel requests happen. A
// registration must therefore end before its function is destroyed, and an action must be
// withdrawn before the objects it refers to go away.
CancelToken::CancelToken() : m_state(std::make_shared<detail::CancelState>())
{
}

// Flag and list change under one lock, so a function registering at the same moment is either in
// the list already or finds the flag set; it cannot slip between the two.
void CancelToken::cancel()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->cancelled = true;
    for (CBapiFunction* f : m_state->running)
        f->SetCancelRequest(1);
}

bool CancelToken::cancelled() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->cancelled;
}

// This only lets later registrations start uncancelled. Functions already asked to stop keep their
// request.
void CancelToken::reset()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->cancelled = false;
}

namespace detail {

CancelRegistration::CancelRegistration(CancelState* state, CBapiFunction* function)
    : m_pState(state), m_pFunction(function)
{
    if (m_pState == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->running.push_back(function);
    if (m_pState->cancelled)
        function->SetCancelRequest(1);
}

// Removes one entry, so a function registered twice stays listed until its second registration
// ends. The lock makes this wait for a running cancel(), after which the pointer is no longer
// used.
CancelRegistration::~CancelRegistration()
{
    if (m_pState == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto& running = m_pState->running;
    running.erase(std::find(running.begin(), running.end(), m_pFunction));
}

struct DeadlineWatch::Impl {
    std::mutex mutex;  // guards everything below, and is held while an action runs
    std::condition_variable changed;
    using Deadlines = std::multimap<std::chrono::steady_clock::time_point, uint64_t>;
    Deadlines byDeadline;
    // Each action keeps its multimap iterator, so Withdraw can erase the exact entry even when
    // several share a deadline. Other insertions and erasures leave that iterator valid.
    std::map<uint64_t, std::pair<Deadlines::iterator, std::function<void()>>> actions;
    // Ids start at 1, which leaves 0 free to mean that nothing is scheduled.
    uint64_t nextId = 1;
    bool started = false;
};

DeadlineWatch& DeadlineWatch::Instance()
{
    static DeadlineWatch watch;
    return watch;
}

DeadlineWatch::Impl& DeadlineWatch::impl()
{
    // Never destroyed: the watch thread may outlive static destruction at exit.
    static Impl* impl = new Impl;
    return *impl;
}

uint64_t DeadlineWatch::Schedule(std::chrono::steady_clock::time_point deadline, std::function<void()> action)
{
    Impl& s = impl();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started) {
        std::thread([this] { Run(); }).detach();
        // Set only after the thread exists: if creating it throws, the next Schedule tries again.
        s.started = true;
    }
    const uint64_t id = s.nextId++;
    s.actions.emplace(id, std::make_pair(s.byDeadline.emplace(deadline, id), std::move(action)));
    // The new deadline may be earlier than the one the thread is sleeping towards, so it must wake
    // and look again.
    s.changed.notify_one();
    return id;
}

void DeadlineWatch::Withdraw(uint64_t id)
{
    Impl& s = impl();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto action = s.actions.find(id);
    if (action == s.actions.end())
        return;
    s.byDeadline.erase(action->second.first);
    s.actions.erase(action);
}

// Waits release the mutex, and each wake-up starts over from the earliest entry, since that entry
// may have been withdrawn or overtaken meanwhile. With deadlines at 100 ms and 40 ms, the thread
// sleeps towards 40, fires it, then sleeps towards 100.
void DeadlineWatch::Run()
{
    Impl& s = impl();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (s.byDeadline.empty()) {
            s.changed.wait(lock);
            continue;
        }
        auto first = s.byDeadline.begin();
        if (std::chrono::steady_clock::now() < first->first) {
            s.changed.wait_until(lock, first->first);
            continue;
        }
        const uint64_t id = first->second;
        s.byDeadline.erase(first);
        auto action = s.actions.find(id);
        if (action != s.actions.end()) {
            std::function<void()> fire = std::move(action->second.second);
            s.actions.erase(action);
            // Runs with the mutex held, so an action must be short and must not call Schedule or
            // Withdraw, which would lock the same mutex again. An exception leaving it would end
            // the process.
            fire();
        }
    }
}

}  // namespace detail
}  // namespace vorlinkex
