// Pauses of the process's threads.
#include "sim/pauses.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "sim/kernel_process.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// The kernel wakes a sleeping thread somewhat after its time, by the thread's timer slack (50 µs
// unless lowered) and by how busy the machine is. A pause sleeps until this much before its end
// and gives up the processor from then on until the end has come, so it neither ends early nor
// lasts much longer than asked.
constexpr std::chrono::microseconds kWakeMargin{200};

// Sleeps until the time on the monotonic clock (that of steady_clock), the thread's timer slack
// lowered to the least on its first pause.
void sleep_until(Clock::time_point until) {
    thread_local bool slack_lowered = false;
    if (!slack_lowered) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        slack_lowered = true;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch());
    timespec at{};
    at.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    at.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    int result;
    do {
        result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    } while (result == EINTR);
}

void pause_until(Clock::time_point end) {
    if (end - Clock::now() > kWakeMargin)
        sleep_until(end - kWakeMargin);
    while (Clock::now() < end)
        std::this_thread::yield();
}

}  // namespace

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
    const auto start = Clock::now();
    pause_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(asked * scale));
    if (observer)
        observer(asked, Clock::now() - start);
}

}  // namespace sim

void WINAPI Sleep(DWORD dwMilliseconds) {
    sim::Process::current().pauses().pause(dwMilliseconds);
}
