// The milliseconds since a start, as the process's records stamp them, read cheaply. A read
// reads the steady clock only when a millisecond may have passed since this thread's last read
// of the same clock; the processor's time-stamp counter tells that for a fraction of a clock
// read's cost, where it runs at one rate on every processor (the kernel says so). Elsewhere every
// read reads the clock. Either way a read gives what a clock read at that moment would.
#pragma once

#include <chrono>
#include <cstdint>

namespace sim {

class MillisecondClock {
public:
    explicit MillisecondClock(
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    // The whole milliseconds since the start.
    int64_t elapsed_ms() const;

private:
    int64_t read_clock() const;

    std::chrono::steady_clock::time_point start_;
    uint64_t serial_;  // tells this clock from any other, now or earlier, in the process
};

}  // namespace sim
