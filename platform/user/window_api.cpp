// Classes, windows, their data, text, relations and geometry: the API over the window manager.
#include <windows.h>

#include <algorithm>
#include <functional>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"
#include "window_manager.h"

using sim::user::copy_text;
using sim::user::key;
using sim::user::Window;
using sim::user::WindowManager;
using sim::user::wm;

namespace {

bool class_matches(const Window& w, LPCWSTR name) {
    if (!name)
        return true;
    if (IS_INTRESOURCE(name)) {
        return w.cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    }
    return sim::iequals(w.cls->name, std::u16string_view(name));
}

bool text_matches(const Window& w, LPCWSTR text) {
    return !text || w.text == text;
}

}  // namespace

// ---- classes ----------------------------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return wm().register_class(*lpwcx, false);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW wc{sizeof(WNDCLASSEXW), c->style,        c->lpfnWndProc,   c->cbClsExtra,
                   c->cbWndExtra,       c->hInstance,    c->hIcon,         c->hCursor,
                   c->hbrBackground,    c->lpszMenuName, c->lpszClassName, nullptr};
    return wm().register_class(wc, false);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    return wm().unregister_class(lpClassName, hInstance) ? TRUE : FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
    auto cls = wm().find_class(lpszClass, hInstance);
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
    lpwcx->lpszClassName = lpszClass;
    lpwcx->hIconSm = cls->small_icon;
    return TRUE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    if (!w)
        return 0;
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return copy_text(w->cls->name, lpClassName, nMaxCount);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    if (!w)
        return 0;
    const auto& c = *w->cls;
    switch (nIndex) {
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(c.icon);
        case GCLP_HICONSM:
            return reinterpret_cast<ULONG_PTR>(c.small_icon);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(c.cursor);
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(c.background);
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(c.proc);
        case GCLP_HMODULE:
            return reinterpret_cast<ULONG_PTR>(c.instance);
        case GCL_STYLE:
            return c.style;
        case GCL_CBWNDEXTRA:
            return static_cast<ULONG_PTR>(c.window_extra);
        case GCL_CBCLSEXTRA:
            return static_cast<ULONG_PTR>(c.class_extra);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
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
    return wm().lock().visible_with_ancestors(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    return hWnd != hWndParent && wm().lock().is_descendant(hWndParent, hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    if (!w)
        return nullptr;
    if (w->is_child())
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    auto lock = wm().lock();
    auto w = lock.window(hwnd);
    if (!w)
        return nullptr;
    switch (gaFlags) {
        case GA_PARENT:
            // A top-level window's parent is the desktop; the desktop has none.
            if (w->is_child())
                return w->parent;
            return hwnd == lock.desktop() ? nullptr : lock.desktop();
        case GA_ROOT:
            return lock.root(hwnd);
        case GA_ROOTOWNER: {
            HWND h = lock.root(hwnd);
            for (auto r = lock.find(h); r && r->owner; r = lock.find(r->owner))
                h = lock.root(r->owner);
            return h;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

namespace {

// The newest visible, enabled top-level window that the window owns; null when there is none.
HWND enabled_popup(const WindowManager::Lock& lock, HWND owner) {
    const auto& top = lock.top_levels();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto o = lock.find(*it);
        if (o && o->owner == owner && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
            return *it;
    }
    return nullptr;
}

}  // namespace

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    if (!w)
        return nullptr;
    static const std::vector<HWND> none;
    const std::vector<HWND>* siblings = &none;
    std::shared_ptr<const Window> parent;
    if (w->is_child()) {
        if ((parent = lock.find(w->parent)))
            siblings = &parent->children;
    } else {
        siblings = &lock.top_levels();
    }
    auto pos = std::find(siblings->begin(), siblings->end(), hWnd);
    switch (uCmd) {
        case GW_CHILD:
            return w->children.empty() ? nullptr : w->children.front();
        case GW_HWNDFIRST:
            return siblings->empty() ? nullptr : siblings->front();
        case GW_HWNDLAST:
            return siblings->empty() ? nullptr : siblings->back();
        case GW_HWNDNEXT:
            return pos == siblings->end() || pos + 1 == siblings->end() ? nullptr : *(pos + 1);
        case GW_HWNDPREV:
            return pos == siblings->end() || pos == siblings->begin() ? nullptr : *(pos - 1);
        case GW_OWNER:
            return w->is_child() ? nullptr : w->owner;
        case GW_ENABLEDPOPUP:
            return w->is_child() ? nullptr : enabled_popup(lock, hWnd);
        default:
            SetLastError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
    }
}

HWND WINAPI GetDesktopWindow() {
    return wm().desktop();
}

HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass,
                          LPCWSTR lpszWindow) {
    auto lock = wm().lock();
    std::vector<HWND> candidates;
    if (!hWndParent || hWndParent == lock.desktop()) {
        candidates = lock.top_levels();
    } else if (auto p = lock.window(hWndParent)) {
        candidates = p->children;
    } else {
        return nullptr;
    }
    auto it = candidates.begin();
    if (hWndChildAfter) {
        it = std::find(candidates.begin(), candidates.end(), hWndChildAfter);
        if (it != candidates.end())
            ++it;
    }
    for (; it != candidates.end(); ++it) {
        auto w = lock.find(*it);
        if (w && class_matches(*w, lpszClass) && text_matches(*w, lpszWindow))
            return *it;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

namespace {

// Hands each window that still exists to the callback until it returns FALSE.
BOOL enumerate(const std::vector<HWND>& windows, WNDENUMPROC callback, LPARAM lParam) {
    for (HWND h : windows) {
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
    std::vector<HWND> windows;
    {
        auto lock = wm().lock();
        for (HWND h : lock.top_levels()) {
            auto w = lock.find(h);
            if (w && w->thread == dwThreadId)
                windows.push_back(h);
        }
    }
    for (HWND h : windows) {
        if (!lpfn(h, lParam))
            return FALSE;
    }
    return windows.empty() ? FALSE : TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    if (!w)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return w->thread;
}

// ---- window data ------------------------------------------------------------------------------

namespace {

LONG_PTR get_long(HWND hwnd, int index, size_t size) {
    auto lock = wm().lock();
    auto w = lock.window(hwnd);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->is_child() ? w->parent : w->owner);
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        default: {
            LONG_PTR v;
            if (w->read_extra(index, size, &v))
                return v;
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    }
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    return get_long(hWnd, nIndex, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return wm().lock().set_long(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    return static_cast<LONG>(get_long(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(wm().lock().set_long(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    auto lock = wm().lock();
    if (!lock.window(hWnd))
        return FALSE;
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return lock.set_prop(hWnd, lpString, hData) ? TRUE : FALSE;
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
    return lpString ? wm().lock().prop(hWnd, lpString) : nullptr;
}

HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
    return lpString ? wm().lock().remove_prop(hWnd, lpString) : nullptr;
}

// ---- text -------------------------------------------------------------------------------------

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (lpString && nMaxCount > 0)
            lpString[0] = 0;
        return 0;
    }
    if (!lpString || nMaxCount <= 0)
        return 0;
    lpString[0] = 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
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
    auto lock = wm().lock();
    auto w = lock.window(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    return wm().set_focus(hWnd);
}

HWND WINAPI GetFocus() {
    return wm().focus_of(sim::current_thread_id());
}

HWND WINAPI GetActiveWindow() {
    auto lock = wm().lock();
    auto w = lock.find(lock.active());
    return w && w->thread == sim::current_thread_id() ? w->handle : nullptr;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    if (!wm().lock().window(hWnd))
        return nullptr;
    HWND old = GetActiveWindow();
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

HWND WINAPI GetCapture() {
    return wm().lock().capture();
}

HWND WINAPI SetCapture(HWND hWnd) {
    HWND old = wm().lock().set_capture(hWnd);
    if (old && old != hWnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL WINAPI ReleaseCapture() {
    HWND old = wm().lock().set_capture(nullptr);
    if (old)
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    return wm().show_window(hWnd, nCmdShow) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    auto lock = wm().lock();
    auto w = lock.find(hWnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    auto lock = wm().lock();
    auto w = lock.find(hWnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---- geometry ---------------------------------------------------------------------------------

namespace {

// The window of a call that fills a rectangle; null, with the last error set, when the window or
// the rectangle is missing.
std::shared_ptr<const Window> rect_target(const WindowManager::Lock& lock, HWND hwnd, LPRECT rect) {
    auto w = lock.window(hwnd);
    if (w && !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

}  // namespace

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    auto lock = wm().lock();
    auto w = rect_target(lock, hWnd, lpRect);
    if (!w)
        return FALSE;
    *lpRect =
        RECT{0, 0, std::max<LONG>(0, w->client_width()), std::max<LONG>(0, w->client_height())};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    auto lock = wm().lock();
    auto w = rect_target(lock, hWnd, lpRect);
    if (!w)
        return FALSE;
    RECT r = w->rect;
    if (w->is_child()) {
        if (auto p = lock.find(w->parent)) {
            POINT o = lock.client_origin(*p);
            r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        }
    }
    *lpRect = r;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    auto lock = wm().lock();
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom && hWndFrom != lock.desktop()) {
        auto w = lock.window(hWndFrom);
        if (!w)
            return 0;
        from = lock.client_origin(*w);
    }
    if (hWndTo && hWndTo != lock.desktop()) {
        auto w = lock.window(hWndTo);
        if (!w)
            return 0;
        to = lock.client_origin(*w);
    }
    LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)),
                    static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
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
    return wm().set_window_pos(hWnd, X, Y, nWidth, nHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW))
               ? TRUE
               : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    return wm().set_window_pos(hWnd, X, Y, cx, cy, uFlags) ? TRUE : FALSE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window probe;
    probe.style = dwStyle & ~WS_MINIMIZE;
    probe.ex_style = dwExStyle;
    WindowManager::compute_insets(probe);
    lpRect->left -= probe.insets.left;
    lpRect->top -= probe.insets.top + (bMenu ? 20 : 0);
    lpRect->right += probe.insets.right;
    lpRect->bottom += probe.insets.bottom;
    return TRUE;
}
