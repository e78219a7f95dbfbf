// Painting, device contexts, icons, cursors, system colours and system metrics: the API over the
// window manager's painting state.
#include <windows.h>
#include <winresource.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "screen.h"
#include "user_errors.h"
#include "window_manager.h"

using sim::user::wm;

namespace {

bool valid_dc(HDC dc) {
    return dc && wm().device_contexts().find(dc).has_value();
}

}  // namespace

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    return wm().invalidate(hWnd, lpRect, bErase != FALSE) ? TRUE : FALSE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    return wm().validate(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window that is painted is followed by those of its children whose update regions are
    // not empty, each after its parent.
    std::function<void(HWND)> paint = [&](HWND h) {
        if (!wm().needs_painting(h))
            return;
        SendMessageW(h, WM_PAINT, 0, 0);
        for (HWND c : wm().children(h))
            paint(c);
    };
    paint(hWnd);
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    return wm().update_rect(hWnd, lpRect) ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    return wm().begin_paint(hWnd, lpPaint);
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    return wm().end_paint(hWnd, lpPaint) ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND hWnd) {
    return wm().get_dc(hWnd);
}

int WINAPI ReleaseDC(HWND, HDC hDC) {
    return wm().device_contexts().release(hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC) {
    auto dc = wm().device_contexts().find(hDC);
    return dc ? dc->hwnd : nullptr;
}

bool sim::user::fill_rect(HDC dc, const RECT&, HBRUSH brush) {
    if (!valid_dc(dc) || !brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (!valid_dc(hdc) || !lpchText || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = cchText < 0 ? lstrlenW(lpchText) : cchText;
    int lines = 1;
    for (int i = 0; i < length; ++i) {
        if (lpchText[i] == u'\n')
            ++lines;
    }
    if (format & DT_SINGLELINE)
        lines = 1;
    const int line_height = sim::user::kDialogBaseUnitY;
    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + length * sim::user::kDialogBaseUnitX;
        lprc->bottom = lprc->top + lines * line_height;
    }
    return lines * line_height;
}

HBRUSH sim::user::sys_color_brush(int index) {
    if (index < 0 || index > 30)
        return nullptr;
    // The system's colour brushes are fixed values that are never deleted.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x7F000000u + 4u * index));
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return wm().icons().load(hInstance, lpIconName);
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    return wm().draw_icon(hDC, X, Y, hIcon) ? TRUE : FALSE;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    if (!hInstance) {
        // The system's cursors share the icon table; they are recorded under their ordinal.
        uintptr_t id = reinterpret_cast<uintptr_t>(lpCursorName);
        if (!IS_INTRESOURCE(lpCursorName) || id < 32512 || id > 32651) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return wm().icons().load(nullptr, IDI_APPLICATION);
    }
    if (!FindResourceW(hInstance, lpCursorName, RT_GROUP_CURSOR))
        return nullptr;
    return wm().icons().load(nullptr, IDI_APPLICATION);
}

int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN:
            return sim::user::kScreenWidth;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return sim::user::kScreenHeight;
        case SM_CYFULLSCREEN:
            // The work area less a caption.
            return sim::user::kScreenHeight - sim::user::kTaskbarHeight - 23;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 17;
        case SM_CYCAPTION:
            return 23;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 16;
        case SM_CYMENU:
        case SM_CXMENUSIZE:
        case SM_CYMENUSIZE:
            return 20;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 23;
        case SM_CYSMCAPTION:
            return 17;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return 136;
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return 39;
        case SM_CXMINIMIZED:
        case SM_CXMINSPACING:
            return 160;
        case SM_CYMINIMIZED:
        case SM_CYMINSPACING:
            return 28;
        case SM_CXMAXIMIZED:
        case SM_CXMAXTRACK:
            return sim::user::kScreenWidth;
        case SM_CYMAXIMIZED:
        case SM_CYMAXTRACK:
            return sim::user::kScreenHeight;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return 75;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 15;
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
        case SM_CMONITORS:
            return 1;
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_NETWORK:
            return 3;
        default:
            return 0;
    }
}
