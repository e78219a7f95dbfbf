// Classes, windows, their data, text, relations and geometry, and the default window procedure.
#include <windows.h>

#include <algorithm>
#include <functional>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"
#include "window_manager.h"

using sim::user::key;
using sim::user::Window;
using sim::user::WindowManager;

namespace {

WindowManager& wm() {
    return WindowManager::current();
}

std::u16string prop_key(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return u"#" + sim::from_utf8(std::to_string(reinterpret_cast<uintptr_t>(name)));
    }
    return sim::to_upper(std::u16string_view(name));
}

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

// The screen position of a window's client origin.
POINT client_origin_locked(WindowManager& m, const Window& w) {
    POINT p{w.rect.left + w.insets.left, w.rect.top + w.insets.top};
    if (w.is_child()) {
        if (auto parent = m.find_locked(w.parent)) {
            POINT o = client_origin_locked(m, *parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

int copy_text(const std::u16string& text, LPWSTR buffer, int max) {
    if (!buffer || max <= 0)
        return 0;
    int n = std::min<int>(static_cast<int>(text.size()), max - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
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

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (!lpWndClass || !GetClassInfoExW(hInstance, lpClassName, &wc))
        return FALSE;
    *lpWndClass =
        WNDCLASSW{wc.style, wc.lpfnWndProc, wc.cbClsExtra,    wc.cbWndExtra,   wc.hInstance,
                  wc.hIcon, wc.hCursor,     wc.hbrBackground, wc.lpszMenuName, wc.lpszClassName};
    return TRUE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return copy_text(w->cls->name, lpClassName, nMaxCount);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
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

UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return wm().register_message(lpString);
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
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    return m.visible_with_ancestors_locked(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowUnicode(HWND hWnd) {
    return IsWindow(hWnd);
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    return hWnd != hWndParent && m.is_descendant_locked(hWndParent, hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->is_child())
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    auto& m = wm();
    auto w = m.find(hWndChild);
    if (!w || (hWndNewParent && !m.is_window(hWndNewParent))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard lock(m.mutex());
    HWND old = w->is_child() ? w->parent : GetDesktopWindow();
    if (w->is_child() && hWndNewParent) {
        if (auto p = m.find_locked(w->parent)) {
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), hWndChild), c.end());
        }
        w->parent = hWndNewParent;
        if (auto p = m.find_locked(hWndNewParent))
            p->children.push_back(hWndChild);
    }
    return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    switch (gaFlags) {
        case GA_PARENT:
            return w->is_child() ? w->parent : nullptr;
        case GA_ROOT:
            return m.root_locked(hwnd);
        case GA_ROOTOWNER: {
            HWND h = m.root_locked(hwnd);
            for (auto r = m.find_locked(h); r && r->owner; r = m.find_locked(r->owner)) {
                h = m.root_locked(r->owner);
            }
            return h;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<HWND> none;
    std::vector<HWND> top;
    const std::vector<HWND>* siblings = &none;
    if (w->is_child()) {
        if (auto p = m.find_locked(w->parent))
            siblings = &p->children;
    } else {
        top = m.top_levels_snapshot_locked();
        siblings = &top;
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
            for (auto it = top.rbegin(); it != top.rend(); ++it) {
                auto o = m.find_locked(*it);
                if (o && o->owner == hWnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) {
                    return *it;
                }
            }
            return nullptr;
        default:
            SetLastError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND hWnd) {
    if (!hWnd) {
        auto top = wm().top_levels();
        return top.empty() ? nullptr : top.front();
    }
    return GetWindow(hWnd, GW_CHILD);
}

HWND WINAPI GetLastActivePopup(HWND hWnd) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    if (!m.find_locked(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto top = m.top_levels_snapshot_locked();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto o = m.find_locked(*it);
        if (o && o->owner == hWnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) {
            return *it;
        }
    }
    return hWnd;
}

HWND WINAPI GetDesktopWindow() {
    return wm().desktop();
}

HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass,
                          LPCWSTR lpszWindow) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    std::vector<HWND> candidates;
    if (!hWndParent || hWndParent == m.desktop()) {
        candidates = m.top_levels_snapshot_locked();
    } else if (auto p = m.find_locked(hWndParent)) {
        candidates = p->children;
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto it = candidates.begin();
    if (hWndChildAfter) {
        it = std::find(candidates.begin(), candidates.end(), hWndChildAfter);
        if (it != candidates.end())
            ++it;
    }
    for (; it != candidates.end(); ++it) {
        auto w = m.find_locked(*it);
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
    bool any = false;
    for (HWND h : wm().top_levels()) {
        auto w = wm().find(h);
        if (!w || w->thread != dwThreadId)
            continue;
        any = true;
        if (!lpfn(h, lParam))
            return FALSE;
    }
    return any ? TRUE : FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return w->thread;
}

// ---- window data ------------------------------------------------------------------------------

namespace {

bool read_extra(const Window& w, int index, size_t size, LONG_PTR* out) {
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size())
        return false;
    LONG_PTR v = 0;
    if (size == sizeof(LONG_PTR)) {
        std::memcpy(&v, w.extra.data() + index, size);
    } else {
        LONG v32;
        std::memcpy(&v32, w.extra.data() + index, sizeof(v32));
        v = v32;
    }
    *out = v;
    return true;
}

LONG_PTR get_long(HWND hwnd, int index, size_t size) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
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
            if (read_extra(*w, index, size, &v))
                return v;
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    }
}

LONG_PTR set_long(HWND hwnd, int index, LONG_PTR value, size_t size) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            if (w->is_child()) {
                old = reinterpret_cast<LONG_PTR>(w->parent);
            } else {
                old = reinterpret_cast<LONG_PTR>(w->owner);
                w->owner = reinterpret_cast<HWND>(value);
            }
            return old;
        case GWLP_ID:
            old = static_cast<LONG_PTR>(w->id);
            w->id = static_cast<UINT_PTR>(value);
            m.update_control_record_locked(*w);
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            w->style = static_cast<DWORD>(value);
            m.update_control_record_locked(*w);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->ex_style);
            w->ex_style = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            old = w->user_data;
            w->user_data = value;
            return old;
        default:
            if (!read_extra(*w, index, size, &old)) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            if (size == sizeof(LONG_PTR)) {
                std::memcpy(w->extra.data() + index, &value, size);
            } else {
                LONG v32 = static_cast<LONG>(value);
                std::memcpy(w->extra.data() + index, &v32, sizeof(v32));
            }
            return old;
    }
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    return get_long(hWnd, nIndex, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return set_long(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    return static_cast<LONG>(get_long(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(set_long(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w || !lpString) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->props[prop_key(lpString)] = hData;
    return TRUE;
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w || !lpString)
        return nullptr;
    auto it = w->props.find(prop_key(lpString));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w || !lpString)
        return nullptr;
    auto it = w->props.find(prop_key(lpString));
    if (it == w->props.end())
        return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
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
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(wm().mutex());
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    return wm().set_focus(hWnd);
}

HWND WINAPI GetFocus() {
    return wm().focus_of(sim::current_thread_id());
}

HWND WINAPI GetActiveWindow() {
    HWND active = wm().active();
    auto w = wm().find(active);
    return w && w->thread == sim::current_thread_id() ? active : nullptr;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    auto w = wm().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = GetActiveWindow();
    wm().activate(hWnd);
    return old;
}

HWND WINAPI GetForegroundWindow() {
    return wm().active();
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
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    return m.queue_locked(sim::current_thread_id()).capture;
}

HWND WINAPI SetCapture(HWND hWnd) {
    auto& m = wm();
    HWND old;
    {
        std::lock_guard lock(m.mutex());
        auto& q = m.queue_locked(sim::current_thread_id());
        old = q.capture;
        q.capture = m.find_locked(hWnd) ? hWnd : nullptr;
    }
    if (old && old != hWnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL WINAPI ReleaseCapture() {
    auto& m = wm();
    HWND old;
    {
        std::lock_guard lock(m.mutex());
        auto& q = m.queue_locked(sim::current_thread_id());
        old = q.capture;
        q.capture = nullptr;
    }
    if (old)
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    return wm().show_window(hWnd, nCmdShow) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    auto w = wm().find(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(wm().mutex());
    return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    auto w = wm().find(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(wm().mutex());
    return (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---- geometry ---------------------------------------------------------------------------------

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect =
        RECT{0, 0, std::max<LONG>(0, w->client_width()), std::max<LONG>(0, w->client_height())};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT r = w->rect;
    if (w->is_child()) {
        if (auto p = m.find_locked(w->parent)) {
            POINT o = client_origin_locked(m, *p);
            r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        }
    }
    *lpRect = r;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom && hWndFrom != m.desktop()) {
        auto w = m.find_locked(hWndFrom);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        from = client_origin_locked(m, *w);
    }
    if (hWndTo && hWndTo != m.desktop()) {
        auto w = m.find_locked(hWndTo);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        to = client_origin_locked(m, *w);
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
    wm().compute_insets(probe);
    lpRect->left -= probe.insets.left;
    lpRect->top -= probe.insets.top + (bMenu ? 20 : 0);
    lpRect->right += probe.insets.right;
    lpRect->bottom += probe.insets.bottom;
    return TRUE;
}

// ---- the default window procedure -------------------------------------------------------------

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto& m = wm();
    auto w = m.find(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] != 0xFFFF) {
                std::lock_guard lock(m.mutex());
                w->text = cs->lpszName;
            }
            return TRUE;
        }
        case WM_SETTEXT: {
            std::lock_guard lock(m.mutex());
            w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            m.update_control_record_locked(*w);
            return TRUE;
        }
        case WM_GETTEXT: {
            std::lock_guard lock(m.mutex());
            return copy_text(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard lock(m.mutex());
            return static_cast<LRESULT>(w->text.size());
        }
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
            HWND up;
            {
                std::lock_guard lock(m.mutex());
                up = w->is_child() ? w->parent : w->owner;
            }
            return up ? SendMessageW(up, Msg, wParam, lParam) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: {
            if (Msg == WM_ICONERASEBKGND)
                m.note_icon_background_erased(reinterpret_cast<HDC>(wParam));
            HBRUSH brush = w->cls->background;
            if (!brush)
                return 0;
            RECT r;
            GetClientRect(hWnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORSCROLLBAR:
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        case WM_SETICON: {
            std::lock_guard lock(m.mutex());
            HICON old;
            if (wParam == ICON_BIG) {
                old = w->big_icon;
                w->big_icon = reinterpret_cast<HICON>(lParam);
            } else {
                old = w->small_icon;
                w->small_icon = reinterpret_cast<HICON>(lParam);
            }
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON: {
            std::lock_guard lock(m.mutex());
            HICON icon = nullptr;
            if (wParam == ICON_BIG)
                icon = w->big_icon;
            if (wParam == ICON_SMALL)
                icon = w->small_icon;
            if (wParam == ICON_SMALL2)
                icon = w->small_icon ? w->small_icon : w->big_icon;
            return reinterpret_cast<LRESULT>(icon);
        }
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(w->cls->icon);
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
            if (GetCapture() == hWnd)
                ReleaseCapture();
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
