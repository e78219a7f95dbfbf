// The progress count: the device-change filter and advances from two threads.
#include <commctrl.h>
#include <dbt.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// The worker's advance reaches the bar, a window of the dialog's thread, by a cross-thread send;
// a port arrival that the dialog's thread handles while that send waits must find the count's
// lock free, or neither thread could go on. The dialog's thread here handles an arrival exactly
// while a send of the worker is pending, then the send.
TEST_F(ProgressTest, APortArrivalWhileTheWorkersSendWaitsFindsTheLockFree) {
    constexpr int kRounds = 20;
    std::atomic<bool> bar_ready{false}, worker_done{false}, dialog_done{false};
    std::atomic<int> arrivals_while_sending{0};
    probe_.m_nMode = MODE_INSTALL;
    probe_.m_nProgress = 10;
    DEV_BROADCAST_HDR port = header(DBT_DEVTYP_PORT);
    std::thread dialog_thread([&] {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_POPUP, 0, 0, 100, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        probe_.m_Progress.Attach(bar);
        bar_ready = true;
        // Each of the worker's sends waits until an arrival has been handled before it.
        while (!worker_done) {
            if (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
                continue;
            probe_.Deliver(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port));
            ++arrivals_while_sending;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
        probe_.m_Progress.Detach();
        DestroyWindow(bar);
        dialog_done = true;
    });
    ASSERT_TRUE(testing_support::wait_until([&] { return bar_ready.load(); }));
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i)
            probe_.Advance_Progress(10, FALSE);
        worker_done = true;
    });
    const bool ended = testing_support::wait_until([&] { return dialog_done.load(); });
    if (!ended) {
        // Both threads wait on each other: end the test program rather than the case.
        ADD_FAILURE() << "the worker's advance and the port arrival wait on each other";
        std::abort();
    }
    worker.join();
    dialog_thread.join();
    EXPECT_GT(arrivals_while_sending, 0);
    EXPECT_EQ(probe_.m_nProgress, 10 + kRounds * 10 + arrivals_while_sending * 5);
}
