// The window manager's painting state: invalid regions, and the device contexts and icon drawing
// of windows.
#include "window_manager.h"

#include <algorithm>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"

namespace sim::user {
namespace {

bool covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// A window's client area in its own client coordinates.
RECT client_area(const Window& w) {
    return RECT{0, 0, std::max<LONG>(0, w.client_width()), std::max<LONG>(0, w.client_height())};
}

// A child's client area in its parent's client coordinates.
RECT client_in_parent(const Window& child) {
    const LONG left = child.rect().left + child.insets().left;
    const LONG top = child.rect().top + child.insets().top;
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
void WindowManager::for_covered_children(Lock& lock, const Window& parent, const RECT& area,
                                         const std::function<void(Window&, const RECT&)>& fn) {
    if (parent.style() & WS_CLIPCHILDREN)
        return;
    for (HWND c : parent.children) {
        auto child = lock.windows().find_locked(c);
        if (!child || !child->alive || !(child->style() & WS_VISIBLE))
            continue;
        const RECT client = client_in_parent(*child);
        const RECT covered = intersection(area, client);
        if (is_empty(covered))
            continue;
        fn(*child, offset(covered, -client.left, -client.top));
    }
}

bool WindowManager::invalidate(HWND hwnd, const RECT* rect, bool erase) {
    auto lock = this->lock();
    std::function<void(Window&, const RECT&)> mark = [&](Window& w, const RECT& r) {
        w.add_update(r, erase);
        if (ThreadQueue* q = lock.queues().find(w.thread))
            ThreadQueues::wake(*q, QS_PAINT);
        for_covered_children(lock, w, intersection(r, client_area(w)), mark);
    };
    if (!hwnd) {
        for (auto& [k, w] : lock.windows().all()) {
            if (!w->message_only)
                mark(*w, client_area(*w));
        }
        return true;
    }
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return false;
    mark(*w, rect ? *rect : client_area(*w));
    return true;
}

bool WindowManager::needs_painting(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    return w && w->has_update() && lock.windows().visible_with_ancestors(hwnd);
}

bool WindowManager::update_rect(HWND hwnd, RECT* rect) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return false;
    if (rect)
        *rect = w->update();
    return w->has_update();
}

bool WindowManager::validate(HWND hwnd, const RECT* rect) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return false;
    std::function<void(Window&, const RECT*)> clear = [&](Window& target, const RECT* r) {
        target.validate(r);
        const RECT client = client_area(target);
        for_covered_children(lock, target, r ? intersection(*r, client) : client,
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
        auto lock = this->lock();
        auto w = checked_window(lock.windows().find_locked(hwnd));
        if (!w)
            return nullptr;
        erase = w->needs_erase();
        update = w->update();
        w->validate(nullptr);
        dc = dcs_.open(hwnd, true);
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
    return dcs_.release(ps->hdc);
}

HDC WindowManager::get_dc(HWND hwnd) {
    auto lock = this->lock();
    if (hwnd && !lock.windows().find_locked(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return dcs_.open(hwnd, false);
}

bool WindowManager::draw_icon(HDC dc, int x, int y, HICON icon) {
    auto context = dcs_.find(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return icons_.draw(*context, x, y, icon, now_ms());
}

}  // namespace sim::user
