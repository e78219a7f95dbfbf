// The window manager's painting state: invalid regions, device contexts, icons and their drawing,
// and the fonts of dialogs.
#include "window_manager.h"

#include <winresource.h>

#include <algorithm>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"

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

// A window's client area in its own client coordinates.
RECT client_area(const Window& w) {
    return RECT{0, 0, std::max<LONG>(0, w.client_width()), std::max<LONG>(0, w.client_height())};
}

// A child's client area in its parent's client coordinates.
RECT client_in_parent(const Window& child) {
    const LONG left = child.rect.left + child.insets.left;
    const LONG top = child.rect.top + child.insets.top;
    return RECT{left, top, left + std::max<LONG>(0, child.client_width()),
                top + std::max<LONG>(0, child.client_height())};
}

bool is_empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT intersection(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

RECT offset(const RECT& r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// A parent's update region reaches the visible children it covers, unless the parent clips its
// children out of its own drawing; each child gets the part over its client area.
void WindowManager::for_covered_children_locked(
    const Window& parent, const RECT& area, const std::function<void(Window&, const RECT&)>& fn) {
    if (parent.style & WS_CLIPCHILDREN)
        return;
    for (HWND c : parent.children) {
        auto child = find_locked(c);
        if (!child || !child->alive || !(child->style & WS_VISIBLE))
            continue;
        const RECT client = client_in_parent(*child);
        const RECT covered = intersection(area, client);
        if (is_empty(covered))
            continue;
        fn(*child, offset(covered, -client.left, -client.top));
    }
}

bool WindowManager::invalidate(HWND hwnd, const RECT* rect, bool erase) {
    std::lock_guard lock(mutex_);
    std::function<void(Window&, const RECT&)> mark = [&](Window& w, const RECT& r) {
        w.update = w.invalid ? union_rect(w.update, r) : r;
        w.invalid = true;
        w.erase = w.erase || erase;
        if (ThreadQueue* q = find_queue_locked(w.thread))
            wake_locked(*q, QS_PAINT);
        for_covered_children_locked(w, intersection(r, client_area(w)), mark);
    };
    if (!hwnd) {
        for (auto& [k, w] : windows_) {
            if (!w->message_only)
                mark(*w, client_area(*w));
        }
        return true;
    }
    auto w = window_locked(hwnd);
    if (!w)
        return false;
    mark(*w, rect ? *rect : client_area(*w));
    return true;
}

bool WindowManager::needs_painting(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    return w && w->invalid && lock.visible_with_ancestors(hwnd);
}

bool WindowManager::update_rect(HWND hwnd, RECT* rect) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return false;
    if (rect)
        *rect = w->invalid ? w->update : RECT{};
    return w->invalid;
}

bool WindowManager::validate(HWND hwnd, const RECT* rect) {
    std::lock_guard lock(mutex_);
    auto w = window_locked(hwnd);
    if (!w)
        return false;
    std::function<void(Window&, const RECT*)> clear = [&](Window& target, const RECT* r) {
        if (!r || covers(*r, target.update)) {
            target.invalid = false;
            target.erase = false;
            target.update = RECT{};
        }
        const RECT client = client_area(target);
        for_covered_children_locked(target, r ? intersection(*r, client) : client,
                                    [&](Window& child, const RECT& part) {
                                        // A child covered whole is validated whole.
                                        const bool whole = covers(part, client_area(child));
                                        clear(child, whole ? nullptr : &part);
                                    });
    };
    clear(*w, rect);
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
        auto w = window_locked(hwnd);
        if (!w)
            return nullptr;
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
