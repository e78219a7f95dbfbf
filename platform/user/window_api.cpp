// Classes, windows, their data, text, relations and geometry: the API over the window manager.
#include <windows.h>

#include <algorithm>
#include <functional>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"
#include "window_manager.h"

using sim::user::Window;
using sim::user::WindowManager;
using sim::user::wm;

// ---- classes ----------------------------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    // The size field must match exactly, so a caller that leaves cbSize unset is refused here,
    // before the class table reads the rest of the structure.
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return wm().classes().register_class(*lpwcx, false);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The fields go in by position, in the order WNDCLASSEXW declares them, so the order here
    // matters. The last one, the small icon, has no counterpart in WNDCLASSW and stays null.
    WNDCLASSEXW wc{sizeof(WNDCLASSEXW), c->style,        c->lpfnWndProc,   c->cbClsExtra,
                   c->cbWndExtra,       c->hInstance,    c->hIcon,         c->hCursor,
                   c->hbrBackground,    c->lpszMenuName, c->lpszClassName, nullptr};
    return wm().classes().register_class(wc, false);
}

// This goes through the manager rather than straight to the class table, because the table can't
// tell which windows still use a class; the manager supplies that check.
bool sim::user::unregister_class(LPCWSTR name, HINSTANCE instance) {
    return wm().unregister_class(name, instance);
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
    auto cls = wm().classes().find(lpszClass, hInstance);
    // A missing class is reported ahead of a missing output structure: with both absent the last
    // error is ERROR_CLASS_DOES_NOT_EXIST. A null class name also ends here, since find returns
    // null for it.
    if (!cls || !lpwcx) {
        SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    lpwcx->style = cls->style;
    lpwcx->lpfnWndProc = cls->proc;
    lpwcx->cbClsExtra = cls->class_extra;
    lpwcx->cbWndExtra = cls->window_extra;
    lpwcx->hInstance = cls->system ? nullptr : cls->instance;
    lpwcx->hIcon = cls->icon;
    lpwcx->hCursor = cls->cursor;
    lpwcx->hbrBackground = cls->background;
    lpwcx->lpszMenuName = nullptr;
    // This hands back the caller's own name pointer, or atom, and not a copy of the stored name,
    // so the result is valid for as long as the caller's string is.
    lpwcx->lpszClassName = lpszClass;
    lpwcx->hIconSm = cls->small_icon;
    return TRUE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    return wm().class_name(hWnd, lpClassName, nMaxCount);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
    return wm().class_long(hWnd, nIndex);
}

// ---- windows ----------------------------------------------------------------------------------

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    return wm().create_window(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                              hWndParent, hMenu, hInstance, lpParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    return wm().destroy_window(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    return wm().is_window(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    return wm().is_visible(hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
    return wm().parent_of(hWnd);
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    return wm().ancestor(hwnd, gaFlags);
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    return wm().related_window(hWnd, uCmd);
}

HWND WINAPI GetDesktopWindow() {
    return wm().desktop();
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    // The two nulls mean that the search covers the top-level windows and starts at the first one.
    return wm().find_window(nullptr, nullptr, lpClassName, lpWindowName);
}

namespace {

// Hands each window that still exists to the callback until it returns FALSE.
BOOL enumerate(const std::vector<HWND>& windows, WNDENUMPROC callback, LPARAM lParam) {
    for (HWND h : windows) {
        // The callback may destroy windows that come later in the list, so each handle is tested
        // just before its turn and not once at the start.
        if (!IsWindow(h))
            continue;
        if (!callback(h, lParam))
            return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return enumerate(wm().top_levels(), lpEnumFunc, lParam);
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole tree is gathered before the first callback runs, so a callback that creates or
    // destroys windows can't upset the walk. The order is depth first, each parent ahead of its
    // children: if the parent holds A and B, and A holds A1, the callback sees A, A1, B.
    std::vector<HWND> all;
    std::function<void(HWND)> collect = [&](HWND parent) {
        for (HWND c : wm().children(parent)) {
            all.push_back(c);
            collect(c);
        }
    };
    if (hWndParent) {
        collect(hWndParent);
    } else {
        for (HWND h : wm().top_levels())
            collect(h);
    }
    return enumerate(all, lpEnumFunc, lParam);
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
    if (!lpfn) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The manager returns its own list of the thread's top-level windows, and its lock is released
    // by the time the callbacks run, so a callback can call the window API itself.
    const std::vector<HWND> windows = wm().thread_windows(dwThreadId);
    for (HWND h : windows) {
        if (!lpfn(h, lParam))
            return FALSE;
    }
    // A thread without top-level windows gives FALSE, the same result as a callback that stops the
    // enumeration.
    return windows.empty() ? FALSE : TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    DWORD thread = wm().window_thread(hWnd);
    // The windows belong to the current process, so its id serves for any window found. For an
    // unknown window the thread is 0 and the caller's variable is left untouched.
    if (thread && lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return thread;
}

// ---- window data ------------------------------------------------------------------------------

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    // The size argument tells the manager how wide the value is. The LongPtr calls pass the width
    // of a pointer and the Long calls pass that of a LONG; otherwise both pairs share one path.
    return wm().window_long(hWnd, nIndex, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return wm().set_window_long(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    return static_cast<LONG>(wm().window_long(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(wm().set_window_long(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

// ---- text -------------------------------------------------------------------------------------

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    // For an invalid window the buffer is still made an empty string when it has room, so a caller
    // that ignores the result doesn't read stale characters.
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (lpString && nMaxCount > 0)
            lpString[0] = 0;
        return 0;
    }
    if (!lpString || nMaxCount <= 0)
        return 0;
    // The buffer is emptied before the message goes out, so it holds a valid string even if the
    // window procedure ignores WM_GETTEXT.
    lpString[0] = 0;
    // The text is asked for with a message and not read from the manager, which lets a window
    // procedure supply its own text. The count passed on includes room for the terminating null.
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is whatever the window procedure answers to WM_SETTEXT, turned into TRUE or
    // FALSE. A null string is passed on as it is.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- state ------------------------------------------------------------------------------------

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    return wm().enable_window(hWnd, bEnable != FALSE) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    return wm().is_enabled(hWnd) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    return wm().set_focus(hWnd);
}

HWND WINAPI GetFocus() {
    return wm().focus_of(sim::current_thread_id());
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    if (!wm().is_window(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The previous active window has to be read before activate changes it. It is null when the
    // active window belongs to another thread.
    HWND old = wm().active_of_calling_thread();
    wm().activate(hWnd);
    return old;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    wm().activate(hWnd);
    return TRUE;
}

HWND sim::user::capture() {
    return wm().capture();
}

HWND sim::user::set_capture(HWND hwnd) {
    // The manager swaps the capture under its lock and returns the old window. The message goes
    // out afterwards, without that lock, because the receiver's window procedure may call back
    // into the window API. A window that captures again when it already has the capture gets no
    // message.
    HWND old = wm().set_capture(hwnd);
    if (old && old != hwnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    return wm().show_window(hWnd, nCmdShow) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    return wm().has_style(hWnd, WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    return wm().has_style(hWnd, WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---- geometry ---------------------------------------------------------------------------------

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    return wm().client_rect(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    return wm().window_rect(hWnd, lpRect) ? TRUE : FALSE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    // The offset is the origin of the source's client area minus that of the target, so adding it
    // converts a point. With origins (100, 50) and (20, 10) it is (80, 40), and the point (5, 5)
    // becomes (85, 45). There is no offset when one of the windows is unknown, and the points then
    // stay as they were.
    auto offset = wm().mapping_offset(hWndFrom, hWndTo);
    if (!offset)
        return 0;
    const LONG dx = offset->x, dy = offset->y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // Two windows with the same origin give a valid result of 0, which is also the failure value.
    // Clearing the last error lets the caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    // The horizontal offset goes in the low word and the vertical one in the high word: (80, 40)
    // gives 0x00280050. The casts through SHORT and WORD keep a negative offset from spilling into
    // the other half.
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)),
                    static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null target stands for the screen, whose origin is (0, 0), so the point moves by the
    // window's client origin. ScreenToClient swaps the two arguments and so subtracts it.
    MapWindowPoints(hWnd, nullptr, lpPoint, 1);
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MapWindowPoints(nullptr, hWnd, lpPoint, 1);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    // Moving leaves the stacking order and the activation alone; bRepaint decides whether
    // redrawing is suppressed too.
    return wm().set_window_pos(hWnd, X, Y, nWidth, nHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW))
               ? TRUE
               : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    return wm().set_window_pos(hWnd, X, Y, cx, cy, uFlags) ? TRUE : FALSE;
}

void sim::user::adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style) {
    // The frame's four fields are border thicknesses and not coordinates, hence the subtraction on
    // the left and top and the addition on the right and bottom. A frame of 8, 31, 8, 8 turns the
    // client rectangle (0, 0, 300, 200) into (-8, -31, 308, 208). The minimized bit is masked out
    // so that the frame is that of the window in its unminimized state.
    const RECT frame = Window::frame_for(style & ~WS_MINIMIZE, ex_style);
    rect.left -= frame.left;
    rect.top -= frame.top;
    rect.right += frame.right;
    rect.bottom += frame.bottom;
}
