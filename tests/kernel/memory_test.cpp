// LocalAlloc and LocalFree: zero-filled blocks, blocks that never share memory, and the guard
// after each block.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

BYTE* block(SIZE_T bytes, UINT flags = LMEM_FIXED) {
    return static_cast<BYTE*>(LocalAlloc(flags, bytes));
}

}  // namespace

// A block given back and asked for again, of every size around the small ones and beyond, reads
// as zeros with LPTR whatever it held before.
TEST(LocalMemory, ZeroFilledBlocksAreZeroAfterEarlierUse) {
    for (SIZE_T bytes : {SIZE_T(0), SIZE_T(1), SIZE_T(31), SIZE_T(32), SIZE_T(33), SIZE_T(110),
                         SIZE_T(256), SIZE_T(257), SIZE_T(4096)}) {
        for (int round = 0; round < 3; ++round) {
            BYTE* used = block(bytes);
            ASSERT_NE(used, nullptr) << bytes;
            std::fill_n(used, bytes, BYTE(0xA5));
            LocalFree(used);
            BYTE* fresh = block(bytes, LPTR);
            ASSERT_NE(fresh, nullptr) << bytes;
            EXPECT_TRUE(std::all_of(fresh, fresh + bytes, [](BYTE b) { return b == 0; })) << bytes;
            LocalFree(fresh);
        }
    }
}

// Blocks live at once hold what was written to each, however they were freed and taken again.
TEST(LocalMemory, LiveBlocksNeverShareMemory) {
    std::vector<std::pair<BYTE*, SIZE_T>> live;
    auto fill = [](BYTE* b, SIZE_T n, size_t tag) { std::fill_n(b, n, static_cast<BYTE>(tag)); };
    for (size_t i = 0; i < 200; ++i) {
        const SIZE_T bytes = 1 + (i * 37) % 300;
        live.emplace_back(block(bytes), bytes);
        fill(live.back().first, bytes, i);
        if (i % 3 == 2) {  // give one back from the middle now and then
            auto at = live.begin() + static_cast<long>(live.size() / 2);
            LocalFree(at->first);
            live.erase(at);
        }
    }
    // A block freed on another thread is that thread's to hand out again.
    std::thread([&] {
        for (size_t i = 0; i < live.size(); i += 2)
            LocalFree(live[i].first);
    }).join();
    std::vector<std::pair<BYTE*, SIZE_T>> kept;
    for (size_t i = 1; i < live.size(); i += 2)
        kept.push_back(live[i]);
    for (size_t i = 0; i < kept.size(); ++i)
        fill(kept[i].first, kept[i].second, i);
    for (size_t i = 0; i < 100; ++i) {
        BYTE* more = block(kept[i % kept.size()].second);
        fill(more, kept[i % kept.size()].second, 0xEE);
        LocalFree(more);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(std::all_of(kept[i].first, kept[i].first + kept[i].second, [&](BYTE b) {
            return b == static_cast<BYTE>(i);
        })) << i;
        LocalFree(kept[i].first);
    }
}

// A write one byte past what was asked for is reported when the block is freed, also for a block
// taken again after a larger one of its size was given back.
TEST(LocalMemoryDeathTest, AWritePastTheEndIsReported) {
    for (SIZE_T bytes : {SIZE_T(1), SIZE_T(40), SIZE_T(300)}) {
        EXPECT_DEATH(
            {
                LocalFree(block(bytes + 1));
                BYTE* b = block(bytes);
                b[bytes] = 0;
                LocalFree(b);
            },
            "a block of [0-9]+ bytes was written past its end")
            << bytes;
    }
}
