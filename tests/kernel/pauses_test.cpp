// Pauses (Sleep): never shorter than asked, shortened only through the process's pauses.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "sim/kernel_process.h"
#include "sim/process.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Pauses, SleepLastsAtLeastWhatItAsksAndCountsIt) {
    sim::ProcessScope scope({});
    for (DWORD ms : {1u, 2u, 5u, 20u}) {
        const auto start = Clock::now();
        Sleep(ms);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
    EXPECT_EQ(scope->pauses().asked_ms(), 28u);
}

TEST(Pauses, AShortenedPauseLastsAtLeastItsShareAndIsReported) {
    sim::ProcessScope scope({});
    std::vector<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> seen;
    scope->pauses().shorten(0.1, [&](auto asked, auto taken) { seen.emplace_back(asked, taken); });
    Sleep(30);
    Sleep(3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, std::chrono::milliseconds(30));
    EXPECT_GE(seen[0].second, std::chrono::milliseconds(3));
    EXPECT_EQ(seen[1].first, std::chrono::milliseconds(3));
    EXPECT_GE(seen[1].second, std::chrono::microseconds(300));
    EXPECT_EQ(scope->pauses().asked_ms(), 33u);
}

}  // namespace
