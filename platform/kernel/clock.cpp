// The millisecond clock. After a clock read that gave m milliseconds at time t, the next
// millisecond begins (m + 1) ms - t later; the counter ticks at least r times a nanosecond, r a
// lower bound measured over the first tens of milliseconds of use, so while the counter stays
// below its value at the read plus that time times r, the clock would still give m. The counter
// is read before the clock, so that its value at the read is no later than the clock's.
#include "sim/clock.h"

#include <atomic>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__x86_64__) || defined(__i386__)
uint64_t counter() {
    return __rdtsc();
}
#else
uint64_t counter() {
    return 0;
}
#endif

int64_t nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Whether the counter runs at one rate, through sleep states, on every processor.
bool counter_is_steady() {
#if defined(__x86_64__) || defined(__i386__)
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) == 0)
            return line.find(" constant_tsc") != std::string::npos &&
                   line.find(" nonstop_tsc") != std::string::npos;
    }
#endif
    return false;
}

// The counter's ticks a nanosecond, at least: measured from a first pair of readings (the clock
// first) to a later one (the counter first) at least kSpan apart, so that whatever happened
// between the two readings of a pair makes the figure smaller, never larger. 0 until then, and
// for good where the counter cannot be trusted.
class CounterRate {
public:
    CounterRate() : usable_(counter_is_steady()) {
        first_ns_ = nanoseconds(Clock::now());
        first_ticks_ = counter();
    }
    double ticks_per_ns() const { return rate_.load(std::memory_order_acquire); }
    // A later pair, the counter read first.
    void offer(uint64_t ticks, int64_t ns) {
        if (!usable_ || rate_.load(std::memory_order_relaxed) > 0 || ns - first_ns_ < kSpan ||
            ticks <= first_ticks_)
            return;
        rate_.store(static_cast<double>(ticks - first_ticks_) / static_cast<double>(ns - first_ns_),
                    std::memory_order_release);
    }

private:
    static constexpr int64_t kSpan = 20'000'000;
    const bool usable_;
    int64_t first_ns_;
    uint64_t first_ticks_;
    std::atomic<double> rate_{0};
};

CounterRate& counter_rate() {
    static CounterRate rate;
    return rate;
}

// A thread's last clock read: the clock it read, what it gave, and the counter's span in which
// that still holds.
struct LastRead {
    uint64_t clock = 0;
    uint64_t from = 0;
    uint64_t until = 0;
    int64_t ms = 0;
};
thread_local LastRead t_last_read;

uint64_t next_serial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

MillisecondClock::MillisecondClock(Clock::time_point start)
    : start_(start), serial_(next_serial()) {
    counter_rate();
}

int64_t MillisecondClock::elapsed_ms() const {
    LastRead& last = t_last_read;
    if (last.clock == serial_) {
        const uint64_t now = counter();
        if (now >= last.from && now < last.until)
            return last.ms;
    }
    return read_clock();
}

int64_t MillisecondClock::read_clock() const {
    CounterRate& rate = counter_rate();
    const uint64_t ticks = counter();
    const Clock::time_point now = Clock::now();
    const int64_t since_start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
    const int64_t ms = since_start / 1'000'000;
    rate.offer(ticks, nanoseconds(now));
    const double ticks_per_ns = rate.ticks_per_ns();
    LastRead& last = t_last_read;
    last = {serial_, ticks, ticks, ms};
    if (ticks_per_ns > 0) {
        const int64_t to_next_ms = (ms + 1) * 1'000'000 - since_start;
        last.until = ticks + static_cast<uint64_t>(static_cast<double>(to_next_ms) * ticks_per_ns);
    }
    return ms;
}

}  // namespace sim
