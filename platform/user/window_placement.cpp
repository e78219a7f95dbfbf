// Showing, sizing and placing windows; the keyboard focus and activation.
#include "window_manager.h"

#include <functional>

#include "screen.h"
#include "sim/threads.h"
#include "user_errors.h"

namespace sim::user {
// ---- showing and placing ----------------------------------------------------------------------

bool WindowManager::show_window(HWND hwnd, int cmd) {
    auto w = window(hwnd);
    if (!w)
        return false;
    bool was_visible, is_child, minimized, maximized, can_activate;
    {
        std::lock_guard lock(mutex_);
        was_visible = (w->style & WS_VISIBLE) != 0;
        is_child = w->is_child();
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        can_activate = !is_child && !w->message_only && !(w->ex_style & WS_EX_NOACTIVATE);
    }
    auto show = [&] {
        if (was_visible)
            return;
        send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        std::vector<HWND> tree;
        {
            std::lock_guard lock(mutex_);
            if (!w->alive)
                return;
            w->style |= WS_VISIBLE;
        }
        invalidate(hwnd, nullptr, true);
        std::function<void(HWND)> children_too = [&](HWND parent) {
            for (HWND c : children(parent)) {
                invalidate(c, nullptr, true);
                children_too(c);
            }
        };
        children_too(hwnd);
    };
    auto drop_focus_inside = [&] {
        HWND lost = nullptr;
        {
            std::lock_guard lock(mutex_);
            ThreadQueue& q = queue_locked(w->thread);
            if (q.focus && (q.focus == hwnd || is_descendant_locked(hwnd, q.focus))) {
                lost = q.focus;
                q.focus = nullptr;
            }
        }
        if (lost)
            send(lost, WM_KILLFOCUS, 0, 0);
    };
    auto resize = [&](DWORD set_state, WPARAM size_kind) {
        LONG cw, ch;
        {
            std::lock_guard lock(mutex_);
            if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
                w->restore_rect = w->rect;
                w->restore_insets = w->insets;
            }
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            w->style |= set_state;
            if (set_state == WS_MINIMIZE) {
                w->rect =
                    RECT{w->restore_rect.left, w->restore_rect.top,
                         w->restore_rect.left + minimized_cx_, w->restore_rect.top + minimized_cy_};
                w->insets = RECT{0, 0, 0, 0};
            } else if (set_state == WS_MAXIMIZE) {
                w->rect = kPrimaryMonitor.bounds;
                compute_insets(*w);
            } else {
                w->rect = w->restore_rect;
                w->insets = w->restore_insets;
            }
            cw = w->client_width();
            ch = w->client_height();
            if (w->system_menu) {
                auto it = menus_.find(key(w->system_menu));
                if (it != menus_.end()) {
                    for (auto& item : it->second.items) {
                        bool gray = false;
                        if (item.id == SC_RESTORE)
                            gray = set_state == 0;
                        if (item.id == SC_MINIMIZE)
                            gray = set_state == WS_MINIMIZE;
                        if (item.id == SC_MAXIMIZE)
                            gray = set_state == WS_MAXIMIZE;
                        if (item.id == SC_MOVE || item.id == SC_SIZE)
                            gray = set_state != 0;
                        if (item.id == SC_RESTORE || item.id == SC_MINIMIZE ||
                            item.id == SC_MAXIMIZE || item.id == SC_MOVE || item.id == SC_SIZE) {
                            item.flags =
                                gray ? (item.flags | MF_GRAYED) : (item.flags & ~MF_GRAYED);
                        }
                    }
                    menu_changed_locked(it->second);
                }
            }
        }
        send(hwnd, WM_SIZE, size_kind, MAKELPARAM(cw, ch));
        invalidate(hwnd, nullptr, true);
    };

    switch (cmd) {
        case SW_HIDE: {
            if (!was_visible)
                return false;
            send(hwnd, WM_SHOWWINDOW, FALSE, 0);
            bool was_active;
            {
                std::lock_guard lock(mutex_);
                w->style &= ~WS_VISIBLE;
                was_active = active_ == hwnd;
            }
            drop_focus_inside();
            if (was_active)
                activate_next_after(hwnd);
            return was_visible;
        }
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: {
            if (!minimized && !is_child)
                resize(WS_MINIMIZE, SIZE_MINIMIZED);
            show();
            drop_focus_inside();
            if (can_activate && cmd == SW_SHOWMINIMIZED) {
                activate(hwnd);
            } else if (cmd != SW_SHOWMINIMIZED && active() == hwnd) {
                activate_next_after(hwnd);
            }
            return was_visible;
        }
        case SW_SHOWMAXIMIZED: {
            if (!maximized && !is_child)
                resize(WS_MAXIMIZE, SIZE_MAXIMIZED);
            show();
            if (can_activate)
                activate(hwnd);
            return was_visible;
        }
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT: {
            bool restored = false;
            if (minimized || maximized) {
                if (minimized && !send(hwnd, WM_QUERYOPEN, 0, 0))
                    return was_visible;
                resize(0, SIZE_RESTORED);
                restored = true;
            }
            show();
            if (can_activate) {
                if (restored && active() == hwnd) {
                    std::lock_guard lock(mutex_);
                    active_ = nullptr;
                }
                activate(hwnd);
            }
            return was_visible;
        }
        case SW_SHOW:
            show();
            if (can_activate)
                activate(hwnd);
            return was_visible;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            show();
            return was_visible;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return was_visible;
    }
}

bool WindowManager::set_window_pos(HWND hwnd, int x, int y, int cx, int cy, UINT flags) {
    auto w = window(hwnd);
    if (!w)
        return false;
    bool moved = false, sized = false;
    LONG cw = 0, ch = 0;
    {
        std::lock_guard lock(mutex_);
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            moved = r.left != x || r.top != y;
            LONG width = r.right - r.left, height = r.bottom - r.top;
            r = RECT{x, y, x + width, y + height};
        }
        if (!(flags & SWP_NOSIZE)) {
            sized = (r.right - r.left) != cx || (r.bottom - r.top) != cy;
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        w->rect = r;
        if (flags & SWP_FRAMECHANGED)
            compute_insets(*w);
        cw = w->client_width();
        ch = w->client_height();
    }
    if (moved)
        send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    if (sized) {
        send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
        if (!(flags & SWP_NOREDRAW))
            invalidate(hwnd, nullptr, true);
    }
    if (flags & SWP_SHOWWINDOW) {
        show_window(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    } else if (flags & SWP_HIDEWINDOW) {
        show_window(hwnd, SW_HIDE);
    }
    return true;
}

// ---- focus and activation ---------------------------------------------------------------------

HWND WindowManager::focus_of(DWORD thread) {
    std::lock_guard lock(mutex_);
    ThreadQueue* q = find_queue_locked(thread);
    return q ? q->focus : nullptr;
}

HWND WindowManager::active() {
    std::lock_guard lock(mutex_);
    return active_;
}

HWND WindowManager::set_focus(HWND hwnd) {
    const DWORD me = current_thread_id();
    if (!hwnd) {
        HWND old;
        {
            std::lock_guard lock(mutex_);
            ThreadQueue& q = queue_locked(me);
            old = q.focus;
            q.focus = nullptr;
        }
        if (old)
            send(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    HWND root;
    {
        std::lock_guard lock(mutex_);
        auto w = window_locked(hwnd);
        if (!w)
            return nullptr;
        if (w->thread != me) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (!enabled_with_ancestors_locked(hwnd))
            return nullptr;
        root = root_locked(hwnd);
    }
    HWND previous = focus_of(me);
    if (call_hooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd),
                   reinterpret_cast<LPARAM>(previous)) != 0) {
        return nullptr;
    }
    if (active() != root)
        activate(root);
    HWND old = focus_of(me);
    if (old == hwnd)
        return old;
    if (old && is_window(old))
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        std::lock_guard lock(mutex_);
        if (!find_locked(hwnd))
            return old;
        queue_locked(me).focus = hwnd;
        // The dialog that holds the control remembers it for its next activation.
        for (auto a = find_locked(hwnd); a && a->is_child(); a = find_locked(a->parent)) {
            auto parent = find_locked(a->parent);
            if (parent && parent->dialog) {
                parent->dialog->saved_focus = hwnd;
                break;
            }
        }
    }
    send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

void WindowManager::activate(HWND hwnd) {
    HWND old;
    DWORD old_thread = 0, new_thread = 0;
    bool minimized = false;
    {
        std::lock_guard lock(mutex_);
        hwnd = root_locked(hwnd);
        auto w = find_locked(hwnd);
        if (!w || w->message_only || active_ == hwnd)
            return;
        old = active_;
        active_ = hwnd;
        new_thread = w->thread;
        minimized = (w->style & WS_MINIMIZE) != 0;
        if (auto o = find_locked(old))
            old_thread = o->thread;
    }
    const DWORD me = current_thread_id();
    if (old && is_window(old)) {
        WPARAM wp = MAKEWPARAM(WA_INACTIVE, 0);
        if (old_thread == me) {
            send(old, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(hwnd));
        } else {
            send_notify(old, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(hwnd));
        }
    }
    WPARAM wp = MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0);
    if (new_thread == me) {
        send(hwnd, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(old));
    } else {
        send_notify(hwnd, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(old));
    }
}

void WindowManager::activate_next_after(HWND leaving) {
    HWND next = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto usable = [&](HWND h) {
            auto w = find_locked(h);
            return w && h != leaving && !w->destroying && (w->style & WS_VISIBLE) &&
                   !(w->style & WS_DISABLED) && !w->is_child() && !w->message_only;
        };
        auto l = find_locked(leaving);
        if (l && l->owner && usable(l->owner)) {
            next = l->owner;
        } else {
            for (auto it = top_levels_.rbegin(); it != top_levels_.rend(); ++it) {
                if (usable(*it)) {
                    next = *it;
                    break;
                }
            }
        }
        if (!next && active_ == leaving)
            active_ = nullptr;
    }
    if (next)
        activate(next);
}

}  // namespace sim::user
