// The screen of the platform: one monitor of 1920 by 1080 pixels, the primary one, with the
// taskbar along its bottom edge, 40 pixels high. Windows are placed in its work area, the
// monitor less the taskbar: 0, 0 to 1920, 1040.
#pragma once

#include <windows.h>

namespace sim::user {

inline constexpr LONG kScreenWidth = 1920;
inline constexpr LONG kScreenHeight = 1080;
inline constexpr LONG kTaskbarHeight = 40;

struct Monitor {
    RECT bounds;  // on the virtual screen
    RECT work;    // what the taskbar leaves to windows
    const char16_t* device;
};

inline constexpr Monitor kPrimaryMonitor{RECT{0, 0, kScreenWidth, kScreenHeight},
                                         RECT{0, 0, kScreenWidth, kScreenHeight - kTaskbarHeight},
                                         u"\\\\.\\DISPLAY1"};

// The monitor's handle: the one value that MonitorFromWindow and its kin give.
inline HMONITOR primary_monitor_handle() {
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));
}

// The work area of the monitor nearest to the window, or of the primary monitor for none.
RECT work_area_for(HWND window);

}  // namespace sim::user
