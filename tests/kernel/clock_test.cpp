// The millisecond clock that stamps the process's records.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t whole_ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Reads the clock until it gives `until` ms: each read lies between the steady clock's readings
// just before and just after it. Gives the number of reads that did not.
int64_t reads_out_of_step(const sim::MillisecondClock& clock, Clock::time_point start,
                          int64_t until) {
    int64_t wrong = 0;
    for (int64_t ms = 0; ms < until;) {
        const int64_t before = whole_ms(start, Clock::now());
        ms = clock.elapsed_ms();
        const int64_t after = whole_ms(start, Clock::now());
        if (ms < before || ms > after)
            ++wrong;
    }
    return wrong;
}

}  // namespace

// Over many millisecond boundaries, on two threads reading the same clock and a second clock:
// every read agrees with the steady clock read around it.
TEST(MillisecondClock, EveryReadIsWhatTheSteadyClockSaysThen) {
    const Clock::time_point start = Clock::now();
    const sim::MillisecondClock clock(start);
    const Clock::time_point earlier = start - std::chrono::milliseconds(500);
    const sim::MillisecondClock other(earlier);
    int64_t other_thread = -1;
    std::thread reader([&] { other_thread = reads_out_of_step(clock, start, 40); });
    EXPECT_EQ(reads_out_of_step(clock, start, 40), 0);
    reader.join();
    EXPECT_EQ(other_thread, 0);
    EXPECT_EQ(reads_out_of_step(other, earlier, 520), 0);
    EXPECT_EQ(reads_out_of_step(clock, start, 60), 0);
}
