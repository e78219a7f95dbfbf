// Pauses of the process's threads.
#include "sim/pauses.h"

#include <algorithm>
#include <thread>

#include "sim/kernel_process.h"

namespace sim {

void Pauses::shorten(double scale, Observer observer) {
    std::lock_guard lock(mutex_);
    scale_ = std::clamp(scale, 0.0, 1.0);
    observer_ = std::move(observer);
}

void Pauses::pause(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    double scale;
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        scale = scale_;
        observer = observer_;
    }
    asked_ms_ += milliseconds;
    const std::chrono::nanoseconds asked = std::chrono::milliseconds(milliseconds);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::nanoseconds>(asked * scale));
    if (observer)
        observer(asked, std::chrono::steady_clock::now() - start);
}

}  // namespace sim

void WINAPI Sleep(DWORD dwMilliseconds) {
    sim::Process::current().pauses().pause(dwMilliseconds);
}
