// The button and the static: their classes, and the handling that they share.
#include "control_classes.h"
#include "sim/controls.h"

namespace sim::controls {

void register_system_classes(const std::function<void(const WNDCLASSEXW&)>& add) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpfnWndProc = button_window_proc;
    wc.lpszClassName = u"Button";
    add(wc);
    wc.lpfnWndProc = static_window_proc;
    wc.lpszClassName = u"Static";
    add(wc);
}

LRESULT plain_control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SETTEXT: {
            LRESULT result = DefWindowProcW(window, message, wparam, lparam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace sim::controls
