// Painting, device contexts, icons, cursors, system colours and system metrics.
#include <windows.h>
#include <winresource.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"
#include "window_manager.h"

namespace sim::user {
namespace {

RECT union_rect(const RECT& a, const RECT& b) {
    if (a.left >= a.right || a.top >= a.bottom)
        return b;
    if (b.left >= b.right || b.top >= b.bottom)
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

std::u16string resource_name(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return u"#" + sim::from_utf8(std::to_string(reinterpret_cast<uintptr_t>(name)));
    }
    return sim::to_upper(std::u16string_view(name));
}

}  // namespace

bool WindowManager::invalidate(HWND hwnd, const RECT* rect, bool erase) {
    std::lock_guard lock(mutex_);
    auto mark = [&](Window& w) {
        RECT client{0, 0, std::max<LONG>(0, w.client_width()),
                    std::max<LONG>(0, w.client_height())};
        RECT r = rect ? *rect : client;
        w.update = w.invalid ? union_rect(w.update, r) : r;
        w.invalid = true;
        w.erase = w.erase || erase;
        if (ThreadQueue* q = find_queue_locked(w.thread))
            wake_locked(*q, QS_PAINT);
    };
    if (!hwnd) {
        for (auto& [k, w] : windows_) {
            if (!w->message_only)
                mark(*w);
        }
        return true;
    }
    auto w = find_locked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    mark(*w);
    return true;
}

bool WindowManager::validate(HWND hwnd, const RECT* rect) {
    std::lock_guard lock(mutex_);
    auto w = find_locked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!rect || covers(*rect, w->update)) {
        w->invalid = false;
        w->erase = false;
        w->update = RECT{};
    }
    return true;
}

HDC WindowManager::begin_paint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool erase;
    RECT update;
    HDC dc;
    {
        std::lock_guard lock(mutex_);
        auto w = find_locked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        erase = w->erase;
        update = w->invalid ? w->update : RECT{};
        w->invalid = false;
        w->erase = false;
        w->update = RECT{};
        dc = static_cast<HDC>(new_handle_locked());
        dcs_.emplace(key(dc), DeviceContext{dc, hwnd, true});
    }
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = update;
    ps->fErase = FALSE;
    if (erase) {
        ps->fErase = send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

bool WindowManager::end_paint(HWND, const PAINTSTRUCT* ps) {
    if (!ps)
        return false;
    return release_dc(ps->hdc);
}

HDC WindowManager::get_dc(HWND hwnd) {
    std::lock_guard lock(mutex_);
    if (hwnd && !find_locked(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HDC dc = static_cast<HDC>(new_handle_locked());
    dcs_.emplace(key(dc), DeviceContext{dc, hwnd, false});
    return dc;
}

bool WindowManager::release_dc(HDC dc) {
    std::lock_guard lock(mutex_);
    return dcs_.erase(key(dc)) != 0;
}

bool WindowManager::has_dc(HDC dc) {
    std::lock_guard lock(mutex_);
    return dcs_.count(key(dc)) != 0;
}

HWND WindowManager::dc_window(HDC dc) {
    std::lock_guard lock(mutex_);
    auto it = dcs_.find(key(dc));
    return it == dcs_.end() ? nullptr : it->second.hwnd;
}

// ---- icons ------------------------------------------------------------------------------------

HICON WindowManager::load_icon(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string rname = resource_name(name);
    if (!instance) {
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        std::u16string shared_key = u"system:" + rname;
        auto it = shared_icons_.find(shared_key);
        if (it != shared_icons_.end())
            return it->second;
        HICON icon = static_cast<HICON>(new_handle_locked());
        icons_.emplace(key(icon), Icon{icon, rname, 32, 32, true, true, nullptr});
        shared_icons_.emplace(shared_key, icon);
        return icon;
    }
    std::u16string shared_key =
        sim::from_utf8(std::to_string(reinterpret_cast<uintptr_t>(instance))) + u":" + rname;
    {
        std::lock_guard lock(mutex_);
        auto it = shared_icons_.find(shared_key);
        if (it != shared_icons_.end())
            return it->second;
    }
    // The icon group lists the images; the one nearest the system's icon size is used.
    HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    HGLOBAL data = LoadResource(instance, group);
    auto* bytes = static_cast<const BYTE*>(LockResource(data));
    DWORD size = SizeofResource(instance, group);
    auto word = [&](size_t at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); };
    if (!bytes || size < 6 || word(2) != 1) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    WORD count = word(4);
    int best_w = 0, best_h = 0, best_bits = -1;
    WORD best_id = 0;
    for (WORD i = 0; i < count; ++i) {
        size_t at = 6 + static_cast<size_t>(i) * 14;
        if (at + 14 > size)
            break;
        int w = bytes[at] ? bytes[at] : 256;
        int h = bytes[at + 1] ? bytes[at + 1] : 256;
        int bits = word(at + 6);
        WORD id = word(at + 12);
        auto distance = [](int v) { return v > 32 ? v - 32 : 32 - v; };
        bool better = best_bits < 0 || distance(w) < distance(best_w) ||
                      (distance(w) == distance(best_w) && bits > best_bits);
        if (better) {
            best_w = w;
            best_h = h;
            best_bits = bits;
            best_id = id;
        }
    }
    if (best_bits < 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (!FindResourceW(instance, MAKEINTRESOURCEW(best_id), RT_ICON))
        return nullptr;
    std::lock_guard lock(mutex_);
    auto it = shared_icons_.find(shared_key);
    if (it != shared_icons_.end())
        return it->second;
    HICON icon = static_cast<HICON>(new_handle_locked());
    icons_.emplace(key(icon), Icon{icon, rname, best_w, best_h, true, false, instance});
    shared_icons_.emplace(shared_key, icon);
    return icon;
}

bool WindowManager::destroy_icon(HICON icon) {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(key(icon));
    if (it == icons_.end()) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return false;
    }
    // Shared icons stay until the process ends.
    if (!it->second.shared)
        icons_.erase(it);
    return true;
}

std::optional<Icon> WindowManager::icon(HICON icon) {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(key(icon));
    if (it == icons_.end())
        return std::nullopt;
    return it->second;
}

bool WindowManager::draw_icon(HDC dc, int x, int y, HICON icon) {
    std::lock_guard lock(mutex_);
    auto d = dcs_.find(key(dc));
    if (d == dcs_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    auto i = icons_.find(key(icon));
    if (i == icons_.end()) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return false;
    }
    icon_draws_.push_back(IconDrawRecord{
        d->second.hwnd, x, y, icon, i->second.name, i->second.width, i->second.height,
        d->second.icon_background_erased, current_thread_id(), now_ms()});
    return true;
}

void WindowManager::note_icon_background_erased(HDC dc) {
    std::lock_guard lock(mutex_);
    auto d = dcs_.find(key(dc));
    if (d != dcs_.end())
        d->second.icon_background_erased = true;
}

HFONT WindowManager::dialog_font(const std::u16string& face, int points, int weight, bool italic,
                                 int charset) {
    std::lock_guard lock(mutex_);
    for (const auto& f : fonts_) {
        if (sim::iequals(f.face, face) && f.points == points && f.weight == weight &&
            f.italic == italic && f.charset == charset) {
            return f.handle;
        }
    }
    HFONT font = static_cast<HFONT>(new_handle_locked());
    fonts_.push_back(Font{font, face, points, weight, italic, charset});
    return font;
}

}  // namespace sim::user

using sim::user::WindowManager;

namespace {

WindowManager& wm() {
    return WindowManager::current();
}

bool valid_dc(HDC dc) {
    return dc && wm().has_dc(dc);
}

}  // namespace

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    return wm().invalidate(hWnd, lpRect, bErase != FALSE) ? TRUE : FALSE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    return wm().validate(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    auto& m = wm();
    bool paint;
    {
        std::lock_guard lock(m.mutex());
        auto w = m.find_locked(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        paint = w->invalid && m.visible_with_ancestors_locked(hWnd);
    }
    if (paint)
        SendMessageW(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void*, UINT flags) {
    std::function<void(HWND)> each = [&](HWND h) {
        if (flags & RDW_INVALIDATE)
            wm().invalidate(h, lprcUpdate, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE)
            wm().validate(h, lprcUpdate);
        if (flags & RDW_ALLCHILDREN) {
            for (HWND c : wm().children(h))
                each(c);
        }
    };
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (hWnd) {
        each(hWnd);
    } else {
        wm().invalidate(nullptr, lprcUpdate, (flags & RDW_ERASE) != 0);
    }
    if (hWnd && (flags & RDW_UPDATENOW))
        UpdateWindow(hWnd);
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    auto& m = wm();
    std::lock_guard lock(m.mutex());
    auto w = m.find_locked(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (lpRect)
        *lpRect = w->invalid ? w->update : RECT{};
    return w->invalid ? TRUE : FALSE;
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
    return wm().release_dc(hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC) {
    return wm().dc_window(hDC);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    if (!valid_dc(hDC) || !lprc || !hbr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return 1;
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

DWORD WINAPI GetSysColor(int nIndex) {
    switch (nIndex) {
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
        case COLOR_HIGHLIGHTTEXT:
        case COLOR_MENU:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        case COLOR_MENUTEXT:
        case COLOR_CAPTIONTEXT:
        case COLOR_WINDOWFRAME:
            return RGB(0, 0, 0);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_HIGHLIGHT:
            return RGB(0, 120, 215);
        case COLOR_ACTIVECAPTION:
            return RGB(153, 180, 209);
        default:
            return RGB(192, 192, 192);
    }
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex > 30)
        return nullptr;
    // The system's colour brushes are fixed values that are never deleted.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x7F000000u + 4u * nIndex));
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return wm().load_icon(hInstance, lpIconName);
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    return wm().destroy_icon(hIcon) ? TRUE : FALSE;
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
        return wm().load_icon(nullptr, IDI_APPLICATION);
    }
    if (!FindResourceW(hInstance, lpCursorName, RT_GROUP_CURSOR))
        return nullptr;
    return wm().load_icon(nullptr, IDI_APPLICATION);
}

namespace {
std::atomic<HCURSOR> g_cursor{nullptr};
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    return g_cursor.exchange(hCursor);
}

int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN:
            return 1920;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return 1080;
        case SM_CYFULLSCREEN:
            return 1080 - 23 - 40;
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
            return 1920;
        case SM_CYMAXIMIZED:
        case SM_CYMAXTRACK:
            return 1080;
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
