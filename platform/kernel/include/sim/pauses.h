// The process's pauses (Sleep). A harness that measures what a run costs beyond its pauses may
// shorten them and be told of each one; the program's code stays the same.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace sim {

class Pauses {
public:
    // What a pause was asked to last, and how long it really took.
    using Observer =
        std::function<void(std::chrono::nanoseconds asked, std::chrono::nanoseconds taken)>;

    // Every later pause lasts scale times what it asks (0 < scale <= 1) and is reported.
    void shorten(double scale, Observer observer);
    // Sleep(milliseconds): 0 gives up the rest of the time slice.
    void pause(DWORD milliseconds);
    // The milliseconds that all pauses so far asked for.
    uint64_t asked_ms() const { return asked_ms_.load(); }

private:
    std::atomic<uint64_t> asked_ms_{0};
    std::mutex mutex_;
    double scale_ = 1.0;
    Observer observer_;
};

}  // namespace sim
