// Progress bar: the msctls_progress32 messages the program and the framework's CProgressCtrl
// send. The range and what the old one reads back as, positions within and outside the range,
// steps, colours, the bar's state, and a position sent from another thread while the window's
// thread runs its message loop.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "controls_host.h"
#include "probe.h"

namespace {

constexpr DWORD kBarStyle =
    0x50800001;  // the program's bar: WS_CHILD WS_VISIBLE WS_BORDER PBS_SMOOTH
constexpr int kBarId = 1003;
constexpr UINT kWorkerDone = WM_APP + 1;

HWND g_bar = nullptr;
WNDPROC g_bar_procedure = nullptr;
DWORD g_main_thread = 0;
DWORD g_setpos_thread = 0;  // the thread the bar's procedure ran PBM_SETPOS 42 on
HANDLE g_worker = nullptr;
LRESULT g_worker_setpos = -1;
LRESULT g_worker_getpos = -1;
LRESULT g_worker_deltapos = -1;

LRESULT send(UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(g_bar, message, wparam, lparam);
}

std::string number(LRESULT value) {
    return probe::format("%lld", static_cast<long long>(value));
}

std::string hex(LRESULT value) {
    return probe::hex(static_cast<unsigned long>(static_cast<DWORD>(value)));
}

// PBM_GETRANGE both ways: the returned low and high, and the record.
std::string range() {
    PBRANGE both{-7, -7};
    const LRESULT high = send(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&both));
    const LRESULT low = send(PBM_GETRANGE, TRUE, 0);
    return "low=" + number(low) + " high=" + number(high) +
           probe::format(" PBRANGE=%d..%d", both.iLow, both.iHigh);
}

std::string position() {
    return "pos=" + number(send(PBM_GETPOS, 0, 0));
}

// Watches the bar's procedure for the thread that handles PBM_SETPOS 42.
LRESULT CALLBACK bar_watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == PBM_SETPOS && wparam == 42)
        g_setpos_thread = GetCurrentThreadId();
    return CallWindowProcW(g_bar_procedure, window, message, wparam, lparam);
}

DWORD WINAPI worker(LPVOID host) {
    g_worker_setpos = SendMessageW(g_bar, PBM_SETPOS, 42, 0);
    g_worker_getpos = SendMessageW(g_bar, PBM_GETPOS, 0, 0);
    g_worker_deltapos = SendMessageW(g_bar, PBM_DELTAPOS, 5, 0);
    PostMessageW(static_cast<HWND>(host), kWorkerDone, 0, 0);
    return 0;
}

void defaults() {
    probe::line("default.range", range());
    probe::line("default.PBM_GETPOS", position());
    probe::line("default.PBM_GETSTATE", number(send(PBM_GETSTATE, 0, 0)));
}

void ranges() {
    struct Case {
        const char* label;
        WORD low, high;
    };
    const Case cases[] = {
        {"PBM_SETRANGE.0_100", 0, 100},       {"PBM_SETRANGE.10_50", 10, 50},
        {"PBM_SETRANGE.empty_20_20", 20, 20}, {"PBM_SETRANGE.0_65535", 0, 65535},
        {"PBM_SETRANGE.again_0_100", 0, 100},
    };
    for (const Case& c : cases) {
        const LRESULT previous = send(PBM_SETRANGE, 0, MAKELPARAM(c.low, c.high));
        probe::line(c.label, "ret=" + hex(previous) + " " + range());
    }
    struct Case32 {
        const char* label;
        int low, high;
    };
    const Case32 cases32[] = {
        {"PBM_SETRANGE32.-5_200", -5, 200},
        {"PBM_SETRANGE32.0_70000", 0, 70000},
        {"PBM_SETRANGE32.0_100", 0, 100},
    };
    for (const Case32& c : cases32) {
        const LRESULT previous =
            send(PBM_SETRANGE32, static_cast<WPARAM>(c.low), static_cast<LPARAM>(c.high));
        probe::line(c.label, "ret=" + hex(previous) + " " + range());
    }
    // A minimum above the maximum, each from 0..100: what is returned and what stays.
    send(PBM_SETRANGE32, 0, 100);
    LRESULT previous = send(PBM_SETRANGE, 0, MAKELPARAM(50, 10));
    std::string reversed = "PBM_SETRANGE(50,10):ret=" + hex(previous) + " " + range();
    send(PBM_SETRANGE32, 0, 100);
    previous = send(PBM_SETRANGE32, 100, 0);
    reversed += " PBM_SETRANGE32(100,0):ret=" + hex(previous) + " " + range();
    probe::line("range.reversed", reversed);
    // PBM_SETRANGE after a 32-bit range that does not fit in 16 bits.
    send(PBM_SETRANGE32, static_cast<WPARAM>(-5), 70000);
    probe::line("PBM_SETRANGE.after_32bit",
                "ret=" + hex(send(PBM_SETRANGE, 0, MAKELPARAM(0, 100))));
}

void positions() {
    send(PBM_SETRANGE32, 0, 100);
    send(PBM_SETPOS, 0, 0);
    // The program's positions: the start, the counts, past the top, the end.
    struct Case {
        const char* label;
        int pos;
    };
    const Case cases[] = {
        {"PBM_SETPOS.within_30", 30}, {"PBM_SETPOS.above_150", 150}, {"PBM_SETPOS.below_-20", -20},
        {"PBM_SETPOS.top_100", 100},  {"PBM_SETPOS.105", 105},       {"PBM_SETPOS.10", 10},
        {"PBM_SETPOS.55", 55},
    };
    for (const Case& c : cases) {
        const LRESULT previous =
            send(PBM_SETPOS, static_cast<WPARAM>(static_cast<INT_PTR>(c.pos)), 0);
        probe::line(c.label, "ret=" + number(previous) + " " + position());
    }
    // A new range takes the position into it.
    send(PBM_SETPOS, 80, 0);
    send(PBM_SETRANGE, 0, MAKELPARAM(0, 50));
    probe::line("range_change.below_position", position());
    send(PBM_SETRANGE, 0, MAKELPARAM(60, 90));
    probe::line("range_change.above_position", position());
    send(PBM_SETRANGE, 0, MAKELPARAM(0, 100));

    send(PBM_SETPOS, 10, 0);
    const int deltas[] = {15, 200, -500, 40};
    for (int delta : deltas) {
        const LRESULT previous =
            send(PBM_DELTAPOS, static_cast<WPARAM>(static_cast<INT_PTR>(delta)), 0);
        probe::line(probe::format("PBM_DELTAPOS.%d", delta).c_str(),
                    "ret=" + number(previous) + " " + position());
    }
}

void steps() {
    send(PBM_SETRANGE32, 0, 100);
    send(PBM_SETPOS, 0, 0);
    probe::line("PBM_SETSTEP.30", "ret=" + number(send(PBM_SETSTEP, 30, 0)));
    std::string walk;
    for (int i = 0; i < 5; ++i) {
        const LRESULT previous = send(PBM_STEPIT, 0, 0);
        walk += number(previous) + "->" + number(send(PBM_GETPOS, 0, 0)) + " ";
    }
    probe::line("PBM_STEPIT.by_30", walk);
    probe::line("PBM_SETSTEP.-40", "ret=" + number(send(PBM_SETSTEP, static_cast<WPARAM>(-40), 0)));
    send(PBM_SETPOS, 50, 0);
    walk.clear();
    for (int i = 0; i < 3; ++i) {
        const LRESULT previous = send(PBM_STEPIT, 0, 0);
        walk += number(previous) + "->" + number(send(PBM_GETPOS, 0, 0)) + " ";
    }
    probe::line("PBM_STEPIT.by_-40", walk);
    // Exactly to the top.
    send(PBM_SETSTEP, 25, 0);
    send(PBM_SETPOS, 50, 0);
    walk.clear();
    for (int i = 0; i < 3; ++i) {
        const LRESULT previous = send(PBM_STEPIT, 0, 0);
        walk += number(previous) + "->" + number(send(PBM_GETPOS, 0, 0)) + " ";
    }
    probe::line("PBM_STEPIT.by_25_to_the_top", walk);
    send(PBM_SETSTEP, 10, 0);
}

void colours_and_state() {
    probe::line("PBM_SETBARCOLOR.first", "ret=" + hex(send(PBM_SETBARCOLOR, 0, 0x0000FF)));
    probe::line("PBM_SETBARCOLOR.second", "ret=" + hex(send(PBM_SETBARCOLOR, 0, CLR_DEFAULT)));
    probe::line("PBM_SETBARCOLOR.third", "ret=" + hex(send(PBM_SETBARCOLOR, 0, 0x00FF00)));
    probe::line("PBM_SETBKCOLOR.first", "ret=" + hex(send(PBM_SETBKCOLOR, 0, 0x00FF00)));
    probe::line("PBM_SETBKCOLOR.second", "ret=" + hex(send(PBM_SETBKCOLOR, 0, CLR_DEFAULT)));
    probe::line("PBM_SETBKCOLOR.third", "ret=" + hex(send(PBM_SETBKCOLOR, 0, 0x123456)));

    // The states in turn, two invalid ones among them: each call's return and the state after.
    struct Case {
        const char* name;
        WPARAM state;
    };
    const Case cases[] = {
        {"error", PBST_ERROR}, {"paused", PBST_PAUSED}, {"invalid_7", 7},
        {"invalid_0", 0},      {"normal", PBST_NORMAL},
    };
    std::string states;
    for (const Case& c : cases) {
        const LRESULT previous = send(PBM_SETSTATE, c.state, 0);
        states += std::string(c.name) + ":ret=" + number(previous) +
                  "/state=" + number(send(PBM_GETSTATE, 0, 0)) + " ";
    }
    probe::line("PBM_SETSTATE.sequence", states);
    // The position is kept through the states.
    send(PBM_SETPOS, 40, 0);
    send(PBM_SETSTATE, PBST_ERROR, 0);
    probe::line("PBM_SETSTATE.keeps_position", position());
    send(PBM_SETSTATE, PBST_NORMAL, 0);
}

void run_cases(HWND host) {
    g_bar = CreateWindowExW(0, PROGRESS_CLASSW, TEXT(""), kBarStyle, 10, 10, 436, 5, host,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBarId)),
                            GetModuleHandleW(nullptr), nullptr);
    probe::line("CreateWindowExW.msctls_progress32", g_bar ? "created" : probe::result(0, true));
    if (!g_bar) {
        DestroyWindow(host);
        return;
    }
    defaults();
    ranges();
    positions();
    steps();
    colours_and_state();

    // From another thread, while this thread is in its message loop.
    send(PBM_SETRANGE32, 0, 100);
    send(PBM_SETPOS, 0, 0);
    g_bar_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bar_watch)));
    g_worker = CreateThread(nullptr, 0, worker, host, 0, nullptr);
    probe::line("CreateThread.worker", g_worker ? "started" : probe::result(0, true));
    if (!g_worker)
        DestroyWindow(host);
}

void worker_done(HWND host) {
    const DWORD waited = WaitForSingleObject(g_worker, 10000);
    probe::line("thread.worker_ended", waited == WAIT_OBJECT_0 ? "yes" : "no");
    CloseHandle(g_worker);
    probe::line("thread.PBM_SETPOS", "ret=" + number(g_worker_setpos));
    probe::line("thread.PBM_GETPOS", number(g_worker_getpos));
    probe::line("thread.PBM_DELTAPOS", "ret=" + number(g_worker_deltapos));
    probe::line("thread.handled_on",
                g_setpos_thread == g_main_thread ? "the window's thread" : "another thread");
    probe::line("thread.final", position());
    DestroyWindow(host);
}

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_APP:
            run_cases(window);
            return 0;
        case kWorkerDone:
            worker_done(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int wmain(int, WCHAR**) {
    g_main_thread = GetCurrentThreadId();
    INITCOMMONCONTROLSEX wrong{0, ICC_PROGRESS_CLASS};
    probe::line("InitCommonControlsEx.size_0", probe::ok(InitCommonControlsEx(&wrong)));
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    probe::line("InitCommonControlsEx.progress", probe::ok(InitCommonControlsEx(&icc)));
    HWND host = probe::create_host(TEXT("ProbeProgressHost"), host_proc, 480, 120);
    if (!host)
        return 1;
    PostMessageW(host, WM_APP, 0, 0);
    return probe::run_loop(20000, "the progress bar cases") ? 0 : 1;
}
