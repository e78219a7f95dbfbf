// The progress count: the device-change filter and advances from two threads.
#include <dbt.h>
#include <gtest/gtest.h>

#include <thread>

#include "probe.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
    ProgressTest() : fixture_(R"({"devices": []})") {
        InitializeCriticalSectionAndSpinCount(&g_csProgress, 0x80000401);
    }
    ~ProgressTest() override { DeleteCriticalSection(&g_csProgress); }

    MachineFixture fixture_;
    ProbeDialog probe_;
};

DEV_BROADCAST_HDR header(DWORD type) {
    return DEV_BROADCAST_HDR{sizeof(DEV_BROADCAST_HDR), type, 0};
}

}  // namespace

TEST_F(ProgressTest, DeviceChangeFilter) {
    DEV_BROADCAST_HDR port = header(DBT_DEVTYP_PORT);
    DEV_BROADCAST_HDR volume = header(DBT_DEVTYP_VOLUME);
    DEV_BROADCAST_HDR interface_ = header(DBT_DEVTYP_DEVICEINTERFACE);
    auto lp = [](DEV_BROADCAST_HDR& h) { return reinterpret_cast<LPARAM>(&h); };
    struct Case {
        const char* name;
        int mode;
        int count;
        UINT message;
        WPARAM event;
        LPARAM lParam;
        int expected;
    };
    const Case cases[] = {
        {"port arrival, install run", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
         lp(port), 15},
        {"port removal, uninstall run", MODE_UNINSTALL, 10, WM_DEVICECHANGE,
         DBT_DEVICEREMOVECOMPLETE, lp(port), 15},
        {"port removal, install run", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
         lp(port), 10},
        {"port arrival, uninstall run", MODE_UNINSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
         lp(port), 10},
        {"volume arrival", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp(volume), 10},
        {"interface arrival", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp(interface_),
         10},
        {"nodes changed, lParam 0", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, 10},
        {"arrival without a header", MODE_INSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, 10},
        {"removal without a header", MODE_UNINSTALL, 10, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
         0, 10},
        {"port arrival before a run", MODE_IDLE, 0, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp(port),
         0},
        {"nothing counted while the count is 0", MODE_INSTALL, 0, WM_DEVICECHANGE,
         DBT_DEVICEARRIVAL, lp(port), 0},
        {"another message", MODE_INSTALL, 10, WM_NULL, DBT_DEVICEARRIVAL, lp(port), 10},
        {"past the end of a run", MODE_INSTALL, 50, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp(port),
         55},
    };
    for (const auto& c : cases) {
        probe_.m_nMode = c.mode;
        probe_.m_nProgress = c.count;
        probe_.Deliver(c.message, c.event, c.lParam);
        EXPECT_EQ(probe_.m_nProgress, c.expected) << c.name;
    }
}

TEST_F(ProgressTest, AdvancesFromTwoThreadsAllCount) {
    probe_.m_nMode = MODE_INSTALL;
    probe_.m_nProgress = 10;
    DEV_BROADCAST_HDR port = header(DBT_DEVTYP_PORT);
    constexpr int kRounds = 500;
    std::thread worker([this] {
        for (int i = 0; i < kRounds; ++i)
            probe_.Advance_Progress(10, FALSE);
    });
    for (int i = 0; i < kRounds; ++i) {
        probe_.Deliver(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port));
    }
    worker.join();
    EXPECT_EQ(probe_.m_nProgress, 10 + kRounds * 15);
}
