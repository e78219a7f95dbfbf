// The default window procedure, and the call of a window procedure that a subclass replaced.
#include <windows.h>

#include <string>

#include "window_manager.h"

using sim::user::WindowClass;
using sim::user::wm;

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto& m = wm();
    const std::shared_ptr<const WindowClass> cls = m.window_class(hWnd);
    if (!cls)
        return 0;
    switch (Msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] != 0xFFFF)
                m.set_window_text(hWnd, cs->lpszName);
            return TRUE;
        }
        case WM_SETTEXT:
            m.set_window_text(hWnd, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                                           : std::u16string());
            return TRUE;
        case WM_GETTEXT:
            return m.get_window_text(hWnd, reinterpret_cast<LPWSTR>(lParam),
                                     static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return m.window_text_length(hWnd);
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageW(hWnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hWnd, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hWnd, SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(hWnd, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN)) {
                HWND root = GetAncestor(hWnd, GA_ROOT);
                SendMessageW(root ? root : hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_F1 && !(HIWORD(lParam) & KF_REPEAT)) {
                HELPINFO info{};
                info.cbSize = sizeof(info);
                info.iContextType = HELPINFO_WINDOW;
                info.iCtrlId = GetDlgCtrlID(hWnd);
                info.hItemHandle = hWnd;
                SendMessageW(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }
            return 0;
        case WM_HELP:
        case WM_CONTEXTMENU: {
            HWND up = m.parent_or_owner(hWnd);
            return up ? SendMessageW(up, Msg, wParam, lParam) : 0;
        }
        case WM_WINDOWPOSCHANGED:
            if (lParam)
                m.window_pos_changed(hWnd, *reinterpret_cast<const WINDOWPOS*>(lParam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: {
            if (Msg == WM_ICONERASEBKGND)
                m.device_contexts().note_icon_background_erased(reinterpret_cast<HDC>(wParam));
            HBRUSH brush = cls->background;
            if (!brush)
                return 0;
            RECT r;
            GetClientRect(hWnd, &r);
            sim::user::fill_rect(reinterpret_cast<HDC>(wParam), r, brush);
            return 1;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORSCROLLBAR:
            return reinterpret_cast<LRESULT>(sim::user::sys_color_brush(COLOR_BTNFACE));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return reinterpret_cast<LRESULT>(sim::user::sys_color_brush(COLOR_WINDOW));
        case WM_SETICON:
            return reinterpret_cast<LRESULT>(
                m.set_window_icon(hWnd, wParam, reinterpret_cast<HICON>(lParam)));
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(m.window_icon(hWnd, wParam));
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(cls->icon);
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
                SetFocus(hWnd);
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_NCACTIVATE:
        case WM_QUERYOPEN:
        case WM_QUERYENDSESSION:
        case WM_DEVICECHANGE:
            return TRUE;
        case WM_NOTIFYFORMAT:
            return 2;  // NFR_UNICODE
        case WM_CANCELMODE:
            if (m.capture() == hWnd)
                sim::user::set_capture(nullptr);
            return 0;
        default:
            return 0;
    }
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam) {
    if (!lpPrevWndFunc)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
