/*
 * Measures time since construction or the latest start() on the steady clock, so wall-clock
 * adjustments do not distort it.
 */
#include <wqf/WQFUtTimer.h>

WQFUtTimer::WQFUtTimer() : m_start(std::chrono::steady_clock::now()) {}

void WQFUtTimer::start() {
    m_start = std::chrono::steady_clock::now();
}

double WQFUtTimer::getElapsed(int unit) const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    switch (unit) {
        case SECONDS:
            return elapsed.count();
        case MICROSECONDS:
            return elapsed.count() * 1e6;
        // Any other unit yields milliseconds: 0.25 s gives 250.
        default:
            return elapsed.count() * 1e3;
    }
}
