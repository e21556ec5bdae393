// Monotonic stopwatch.
#ifndef WQF_WQFUTTIMER_H
#define WQF_WQFUTTIMER_H

#include <chrono>

class WQFUtTimer {
public:
    // Units for getElapsed().
    enum Unit { SECONDS = 0, MILLISECONDS = 1, MICROSECONDS = 2 };

    // Starts at construction; start() restarts.
    WQFUtTimer();
    void start();
    // Time since the last start() in the given unit (1 = milliseconds), with
    // fractions. Unknown units are taken as milliseconds.
    double getElapsed(int unit = MILLISECONDS) const;

private:
    std::chrono::steady_clock::time_point m_start;
};

#endif  // WQF_WQFUTTIMER_H
