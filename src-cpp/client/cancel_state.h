// The shared state behind CancelToken, and the deadline watch behind call timeouts.
#ifndef VORLINKEX_CLIENT_CANCEL_STATE_H
#define VORLINKEX_CLIENT_CANCEL_STATE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CBapiFunction;

namespace vorlinkex {
namespace detail {

struct CancelState {
    std::mutex mutex;  // guards both members
    bool cancelled = false;
    std::vector<CBapiFunction*> running;
};

// While it lives, the function is cancelled as soon as the token is (at once if it already is).
class CancelRegistration {
public:
    CancelRegistration(CancelState* state, CBapiFunction* function);
    ~CancelRegistration();
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;

private:
    CancelState* m_pState;
    CBapiFunction* m_pFunction;
};

// One thread for the whole process that cancels calls whose deadline has passed. Scheduling and
// withdrawing take a lock that the firing also holds, so once Withdraw returns the action has either
// run completely or never will.
class DeadlineWatch {
public:
    static DeadlineWatch& Instance();
    uint64_t Schedule(std::chrono::steady_clock::time_point deadline, std::function<void()> action);
    void Withdraw(uint64_t id);

private:
    DeadlineWatch() = default;
    void Run();
    struct Entry;
    struct Impl;
    Impl& impl();
};

}  // namespace detail
}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_CANCEL_STATE_H
