// What the control probes share: a top-level host window of the probe's own class for the controls
// under test, and the thread's message loop with a limit.
//
// A probe posts itself a message once its host exists and runs its cases when the loop hands that
// message over, so that everything happens inside a running message loop; the probe ends the loop
// by destroying its host (PostQuitMessage on WM_DESTROY).
#pragma once

#include <windows.h>

#include "probe.h"

namespace probe {

// Registers the class and creates a shown, fixed-size top-level window of it.
inline HWND create_host(const WCHAR* class_name, WNDPROC procedure, int width, int height) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = class_name;
    if (!RegisterClassExW(&wc)) {
        line("host.RegisterClassExW", result(0, true));
        return nullptr;
    }
    HWND host = CreateWindowExW(0, class_name, class_name, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                0, 0, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    if (!host) {
        line("host.CreateWindowExW", result(0, true));
        return nullptr;
    }
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);
    return host;
}

// Dispatches the thread's messages until WM_QUIT; false, with a line that says what timed out,
// when limit_ms pass first.
inline bool run_loop(DWORD limit_ms, const char* what) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limit_ms) {
            line("timeout", what);
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, limit_ms - elapsed, QS_ALLINPUT);
    }
}

}  // namespace probe
