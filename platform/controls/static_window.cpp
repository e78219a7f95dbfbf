// The "Static" window class: text and icons.
#include <windows.h>

#include <utility>

#include "control_classes.h"
#include "control_windows.h"
#include "sim/controls.h"
#include "static_state.h"

namespace sim::controls {

LRESULT CALLBACK static_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& windows = ControlWindows::current();
    if (msg == WM_NCCREATE)
        windows.add(
            std::make_shared<StaticState>(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam)));
    windows.observe(hwnd, msg, wParam);
    auto found = windows.find<StaticState>(hwnd);
    if (!found)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    StaticState& control = *found;
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const bool is_icon = (style & SS_TYPEMASK) == SS_ICON;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (is_icon && cs && cs->lpszName) {
                // An icon static names its icon: an ordinal (0xFFFF, id) from the dialog
                // template, or a resource name.
                HICON icon = nullptr;
                if (IS_INTRESOURCE(cs->lpszName)) {
                    icon = LoadIconW(cs->hInstance, cs->lpszName);
                } else if (cs->lpszName[0] == 0xFFFF) {
                    icon = LoadIconW(cs->hInstance, MAKEINTRESOURCEW(cs->lpszName[1]));
                } else if (cs->lpszName[0]) {
                    icon = LoadIconW(cs->hInstance, cs->lpszName);
                }
                control.content.lock()->image = icon;
                return TRUE;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        case STM_SETICON: {
            HANDLE old =
                std::exchange(control.content.lock()->image, reinterpret_cast<HANDLE>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(control.content.lock()->image);
        case STM_SETIMAGE: {
            if (wParam != IMAGE_ICON && wParam != IMAGE_CURSOR)
                return 0;
            HANDLE old =
                std::exchange(control.content.lock()->image, reinterpret_cast<HANDLE>(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
            return (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR)
                       ? reinterpret_cast<LRESULT>(control.content.lock()->image)
                       : 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_SETFONT:
            control.content.lock()->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(control.content.lock()->font);
        case WM_NCHITTEST:
            return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONUP:
            if (style & SS_NOTIFY) {
                SendMessageW(GetParent(hwnd), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED),
                             reinterpret_cast<LPARAM>(hwnd));
            }
            return 0;
        case WM_ENABLE:
            if (style & SS_NOTIFY) {
                SendMessageW(GetParent(hwnd), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(hwnd), wParam ? STN_ENABLE : STN_DISABLE),
                             reinterpret_cast<LPARAM>(hwnd));
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        default:
            return plain_control_proc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace sim::controls
