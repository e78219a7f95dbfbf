// Monitors: which monitor holds a window, a point or a rectangle, and what it covers.
#include <windows.h>

#include <algorithm>

#include "screen.h"
#include "user_errors.h"

using sim::user::kPrimaryMonitor;
using sim::user::primary_monitor_handle;

namespace {

bool intersects(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// The monitor for a place that is on it, or the one that dwFlags asks for when it is off every
// monitor: with a single monitor, that is also the primary and the nearest one.
HMONITOR monitor_for(bool on_monitor, DWORD dwFlags) {
    if (on_monitor || (dwFlags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)))
        return primary_monitor_handle();
    return nullptr;
}

}  // namespace

HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT r = *lprc;
    // An empty rectangle is held by the monitor that holds its corner.
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    return monitor_for(intersects(r, kPrimaryMonitor.bounds), dwFlags);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags) {
    RECT r{pt.x, pt.y, pt.x + 1, pt.y + 1};
    return MonitorFromRect(&r, dwFlags);
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    // A handle that names no window is on no monitor.
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return monitor_for(false, dwFlags);
    return MonitorFromRect(&r, dwFlags);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    if (hMonitor != primary_monitor_handle()) {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    if (!lpmi || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpmi->rcMonitor = kPrimaryMonitor.bounds;
    lpmi->rcWork = kPrimaryMonitor.work;
    lpmi->dwFlags = MONITORINFOF_PRIMARY;
    if (lpmi->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = reinterpret_cast<LPMONITORINFOEXW>(lpmi);
        std::u16string_view device = kPrimaryMonitor.device;
        std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), WCHAR(0));
        std::copy(device.begin(), device.end(), ex->szDevice);
    }
    return TRUE;
}

namespace sim::user {

RECT work_area_for(HWND window) {
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return kPrimaryMonitor.work;
    return info.rcWork;
}

}  // namespace sim::user
