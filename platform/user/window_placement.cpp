// Showing, sizing and placing windows; the keyboard focus and activation.
#include "window_manager.h"

#include <cstring>
#include <functional>

#include "screen.h"
#include "sim/threads.h"
#include "user_errors.h"

namespace sim::user {
// ---- showing and placing ----------------------------------------------------------------------

void WindowManager::send_size(HWND hwnd) {
    // Both values are read under the lock but sent after it is released, so the window's procedure
    // runs without this scope's lock held. WS_MINIMIZE is tested first and wins if both state bits
    // are set. A client area of 640 by 480 packs as 0x01E00280, with the width in the low word.
    WPARAM kind;
    LPARAM extent;
    {
        auto lock = this->lock();
        auto w = lock.windows().find_locked(hwnd);
        if (!w)
            return;
        kind = (w->style() & WS_MINIMIZE)   ? SIZE_MINIMIZED
               : (w->style() & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                            : SIZE_RESTORED;
        extent = MAKELPARAM(w->client_width(), w->client_height());
    }
    send(hwnd, WM_SIZE, kind, extent);
}

void WindowManager::send_move(HWND hwnd) {
    // With the window's left edge at 100 and a left inset of 8, the x sent is 108. Each coordinate
    // is cut to 16 bits, so a receiver must read the halves as signed to get negative positions
    // back.
    LPARAM origin;
    {
        auto lock = this->lock();
        auto w = lock.windows().find_locked(hwnd);
        if (!w)
            return;
        // The client area's origin, in the parent's client area or on the screen.
        origin = MAKELPARAM(w->rect().left + w->insets().left, w->rect().top + w->insets().top);
    }
    send(hwnd, WM_MOVE, 0, origin);
}

void WindowManager::window_pos_changed(HWND hwnd, const WINDOWPOS& pos) {
    // The flags alone decide. Given a WINDOWPOS as reposition reports it, a request that left the
    // place unchanged carries SWP_NOMOVE and so sends no WM_MOVE.
    if (!(pos.flags & SWP_NOMOVE))
        send_move(hwnd);
    if (!(pos.flags & SWP_NOSIZE))
        send_size(hwnd);
}

// Works in three stages: the procedure is asked with WM_WINDOWPOSCHANGING, the result is applied
// under the lock, and WM_WINDOWPOSCHANGED reports it. `between` runs after the new state is in
// place but before that report, even when nothing changed. Without `insets`, the frame is
// recomputed only for SWP_FRAMECHANGED.
bool WindowManager::reposition(HWND hwnd, WINDOWPOS pos, const std::optional<RECT>& insets,
                               const std::function<void()>& between) {
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    pos.hwnd = hwnd;
    {
        auto lock = this->lock();
        // Fields that the flags mark as ignored get the current values, so the procedure sees real
        // numbers, and they still hold if it clears SWP_NOMOVE or SWP_NOSIZE.
        if (pos.flags & SWP_NOMOVE) {
            pos.x = w->rect().left;
            pos.y = w->rect().top;
        }
        if (pos.flags & SWP_NOSIZE) {
            pos.cx = w->rect().right - w->rect().left;
            pos.cy = w->rect().bottom - w->rect().top;
        }
    }
    // The window's procedure may change the request before it is made.
    send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool changed, sized;
    {
        auto lock = this->lock();
        // The lock was free during the send, so the window may have been destroyed in its own
        // handler.
        if (!w->alive)
            return false;
        const RECT before = w->rect(), insets_before = w->insets();
        RECT r = before;
        // A move keeps the size: (10, 10, 110, 60) moved to 30, 40 becomes (30, 40, 130, 90). It
        // must come before the size step, which measures from the new left and top, so a size of
        // 200 by 100 then gives (30, 40, 230, 140).
        if (!(pos.flags & SWP_NOMOVE))
            r = RECT{pos.x, pos.y, pos.x + (r.right - r.left), pos.y + (r.bottom - r.top)};
        if (!(pos.flags & SWP_NOSIZE)) {
            r.right = r.left + pos.cx;
            r.bottom = r.top + pos.cy;
        }
        // Read before place() runs, because a new frame can change the client area while the outer
        // rectangle stays the same, and that must count as sized too.
        const LONG client_cx = w->client_width(), client_cy = w->client_height();
        w->place(r, insets);
        if (!insets && (pos.flags & SWP_FRAMECHANGED))
            w->update_frame();
        const bool moved = r.left != before.left || r.top != before.top;
        sized = w->client_width() != client_cx || w->client_height() != client_cy ||
                (r.right - r.left) != (before.right - before.left) ||
                (r.bottom - r.top) != (before.bottom - before.top);
        // RECT is four LONGs with no padding, so comparing bytes is the same as comparing the
        // fields.
        const bool frame = std::memcmp(&insets_before, &w->insets(), sizeof(RECT)) != 0 ||
                           (pos.flags & SWP_FRAMECHANGED);
        const bool was_visible = (w->style() & WS_VISIBLE) != 0;
        // At most one of these two can be true, since they need opposite visibility. That is why
        // set_visible(shows) serves both: when hiding, `shows` is false.
        const bool shows = (pos.flags & SWP_SHOWWINDOW) && !was_visible;
        const bool hides = (pos.flags & SWP_HIDEWINDOW) && was_visible;
        if (shows || hides)
            w->set_visible(shows);
        changed = moved || sized || frame || shows || hides;
        // What WM_WINDOWPOSCHANGED reports: the place and size now, NOMOVE or NOSIZE for what
        // stayed as it was.
        pos.x = r.left;
        pos.y = r.top;
        pos.cx = r.right - r.left;
        pos.cy = r.bottom - r.top;
        // Flags are only added here, never cleared. Asking for the place the window already has
        // ends up as SWP_NOMOVE.
        if (!moved)
            pos.flags |= SWP_NOMOVE;
        if (!sized)
            pos.flags |= SWP_NOSIZE;
    }
    // Taken before `between`, which may activate the window. SWP_NOZORDER is left out of the
    // report only if this window became the active one during that call.
    const HWND active_before = active();
    if (between)
        between();
    if (!changed)
        return true;
    // The windows keep no stacking order apart from the activation, which brings a window to
    // the top.
    if (active_before == hwnd || active() != hwnd)
        pos.flags |= SWP_NOZORDER;
    // The message carries a pointer to this call's local copy, so a handler must not keep it.
    send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // A plain move does not invalidate here; only a change of outer or client size does.
    if (sized && !(pos.flags & SWP_NOREDRAW))
        invalidate(hwnd, nullptr, true);
    return true;
}

void WindowManager::after_shown(HWND hwnd) {
    invalidate(hwnd, nullptr, true);
    // A std::function rather than an auto lambda, because the body has to call itself to reach
    // grandchildren and deeper levels.
    std::function<void(HWND)> children_too = [&](HWND parent) {
        for (HWND c : children(parent)) {
            invalidate(c, nullptr, true);
            children_too(c);
        }
    };
    children_too(hwnd);
    // A window made without WM_SIZE and WM_MOVE (an overlapped window made hidden) gets them
    // when it is first shown.
    bool first;
    {
        // The flag is tested and set under one lock and before the messages go out, so a handler
        // that shows the window again does not cause a second pair.
        auto lock = this->lock();
        auto w = lock.windows().find_locked(hwnd);
        first = w && !w->sized;
        if (first)
            w->sized = true;
    }
    if (first) {
        send_size(hwnd);
        send_move(hwnd);
    }
}

// Takes the focus away from a hidden or minimized window and, if `was_active`, passes the
// activation on. The caller must read `was_active` before it hides the window, since the messages
// sent while hiding can change the active window.
void WindowManager::after_hidden(HWND hwnd, bool was_active) {
    HWND lost = nullptr;
    {
        auto lock = this->lock();
        auto w = lock.windows().find_locked(hwnd);
        if (!w)
            return;
        ThreadQueue& q = lock.queues().get(w->thread);
        // The focus belongs to the queue of the window's own thread, which need not be the calling
        // one. A focused control inside the window loses it as well.
        if (q.focus && (q.focus == hwnd || lock.windows().is_descendant(hwnd, q.focus))) {
            lost = q.focus;
            q.focus = nullptr;
        }
    }
    // The queue's focus is already null at this point, and the zero WPARAM says that no window
    // receives the focus.
    if (lost)
        send(lost, WM_KILLFOCUS, 0, 0);
    if (was_active)
        activate_next_after(hwnd);
}

// The result is whether the window was visible before the call, not whether the command worked. An
// invalid handle gives false.
bool WindowManager::show_window(HWND hwnd, int cmd) {
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    // This snapshot is taken before any message is sent, and the lambdas and the switch below go
    // by it.
    bool was_visible, is_child, minimized, maximized, can_activate;
    {
        auto lock = this->lock();
        was_visible = (w->style() & WS_VISIBLE) != 0;
        is_child = w->is_child();
        minimized = (w->style() & WS_MINIMIZE) != 0;
        maximized = (w->style() & WS_MAXIMIZE) != 0;
        can_activate = w->can_activate();
    }
    auto show = [&](bool activate_too) {
        // A window that is already visible gets no WM_SHOWWINDOW and no repaint from here, only
        // the activation if asked for.
        if (was_visible) {
            if (activate_too)
                activate(hwnd);
            return;
        }
        send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        bool quietly;
        {
            auto lock = this->lock();
            if (!w->alive)
                return;
            // A child of a window that is not shown only takes the style: nothing of the screen
            // changes.
            quietly = is_child && !lock.windows().visible_with_ancestors(w->parent);
            if (quietly)
                w->set_visible(true);
        }
        if (!quietly) {
            WINDOWPOS pos{};
            pos.flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE |
                        (activate_too ? 0 : SWP_NOACTIVATE) | (is_child ? SWP_NOZORDER : 0);
            // Activating through `between` puts the WM_ACTIVATE messages after the window has
            // become visible and before WM_WINDOWPOSCHANGED.
            reposition(hwnd, pos, std::nullopt, [&] {
                if (activate_too)
                    activate(hwnd);
            });
        }
        after_shown(hwnd);
    };
    // Passes false because the minimize case decides about the activation itself, after the focus
    // is gone.
    auto drop_focus_inside = [&] { after_hidden(hwnd, false); };
    auto resize = [&](DWORD set_state) {
        WINDOWPOS pos{};
        RECT insets;
        {
            auto lock = this->lock();
            // The state is set before the reposition, so a WM_SIZE sent during it by send_size
            // already reports the new kind.
            w->set_size_state(set_state);
            RECT r;
            if (set_state == WS_MINIMIZE) {
                // A minimized window keeps the restored top left corner and has no frame. If the
                // restored corner is 100, 80 and the minimized size 160 by 28, the result is (100,
                // 80, 260, 108).
                const RECT restore = w->restore_rect();
                const SIZE small = lock.windows().minimized_size();
                r = RECT{restore.left, restore.top, restore.left + small.cx,
                         restore.top + small.cy};
                insets = RECT{0, 0, 0, 0};
            } else if (set_state == WS_MAXIMIZE) {
                r = kPrimaryMonitor.bounds;
                insets = Window::frame_for(w->style(), w->ex_style());
            } else {
                r = w->restore_rect();
                insets = w->restore_insets();
            }
            pos.x = r.left;
            pos.y = r.top;
            pos.cx = r.right - r.left;
            pos.cy = r.bottom - r.top;
            // SWP_FRAMECHANGED makes reposition count this as a change even if the rectangle comes
            // out the same. Activation is left to the command that called.
            pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
            if (w->system_menu)
                menus_.gray_for_size_state(w->system_menu, set_state);
        }
        reposition(hwnd, pos, insets, {});
    };

    switch (cmd) {
        case SW_HIDE: {
            // Hiding a hidden window sends no messages and leaves focus and activation alone.
            if (!was_visible)
                return false;
            send(hwnd, WM_SHOWWINDOW, FALSE, 0);
            const bool was_active = active() == hwnd;
            WINDOWPOS pos{};
            pos.flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE |
                        (is_child ? SWP_NOACTIVATE | SWP_NOZORDER : 0);
            reposition(hwnd, pos, std::nullopt, {});
            after_hidden(hwnd, was_active);
            return was_visible;
        }
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: {
            // Child windows are not resized by the minimize, maximize or restore commands unless,
            // for a restore, they already carry one of the state styles.
            if (!minimized && !is_child)
                resize(WS_MINIMIZE);
            show(false);
            drop_focus_inside();
            // SW_SHOWMINIMIZED makes the minimized window active if it can be. The other three
            // commands hand the activation to another window, but only if this one holds it.
            if (can_activate && cmd == SW_SHOWMINIMIZED) {
                activate(hwnd);
            } else if (cmd != SW_SHOWMINIMIZED && active() == hwnd) {
                activate_next_after(hwnd);
            }
            return was_visible;
        }
        case SW_SHOWMAXIMIZED: {
            if (!maximized && !is_child)
                resize(WS_MAXIMIZE);
            show(can_activate);
            return was_visible;
        }
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT: {
            bool restored = false;
            if (minimized || maximized) {
                // A minimized window may refuse to open by answering zero, and then stays as it
                // is. One that is only maximized is not asked.
                if (minimized && !send(hwnd, WM_QUERYOPEN, 0, 0))
                    return was_visible;
                resize(0);
                restored = true;
            }
            // activate() returns at once for the window that is already active. Clearing the
            // active window first lets show() send WM_ACTIVATE again after the restore.
            if (can_activate && restored && active() == hwnd) {
                auto lock = this->lock();
                lock.windows().set_active(nullptr);
            }
            show(can_activate);
            return was_visible;
        }
        case SW_SHOW:
            show(can_activate);
            return was_visible;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            show(false);
            return was_visible;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return was_visible;
    }
}

bool WindowManager::set_window_pos(HWND hwnd, int x, int y, int cx, int cy, UINT flags) {
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    bool was_visible, can_activate;
    {
        auto lock = this->lock();
        was_visible = (w->style() & WS_VISIBLE) != 0;
        can_activate = w->can_activate();
    }
    const bool shows = (flags & SWP_SHOWWINDOW) && !was_visible;
    const bool hides = (flags & SWP_HIDEWINDOW) && was_visible && !shows;
    // Only a window that goes from hidden to shown is activated here. Moving or sizing a visible
    // one leaves the activation alone, even without SWP_NOACTIVATE.
    const bool activates = shows && can_activate && !(flags & SWP_NOACTIVATE);
    const bool was_active = active() == hwnd;
    WINDOWPOS pos{};
    pos.x = x;
    pos.y = y;
    pos.cx = cx;
    pos.cy = cy;
    pos.flags = flags;
    if (!reposition(hwnd, pos, std::nullopt, [&] {
            if (activates)
                activate(hwnd);
        })) {
        return false;
    }
    if (shows)
        after_shown(hwnd);
    if (hides)
        after_hidden(hwnd, was_active);
    return true;
}

// ---- focus and activation ---------------------------------------------------------------------

HWND WindowManager::focus_of(DWORD thread) {
    auto lock = this->lock();
    // A thread without a queue simply has no focus.
    ThreadQueue* q = lock.queues().find(thread);
    return q ? q->focus : nullptr;
}

HWND WindowManager::active() {
    auto lock = this->lock();
    return lock.windows().active();
}

// Returns the window that had the focus before, or null if there was none or the request was
// refused. The top-level window is activated before the focus moves.
HWND WindowManager::set_focus(HWND hwnd) {
    const DWORD me = current_thread_id();
    if (!hwnd) {
        HWND old;
        {
            auto lock = this->lock();
            ThreadQueue& q = lock.queues().get(me);
            old = q.focus;
            q.focus = nullptr;
        }
        if (old)
            send(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    HWND root;
    {
        auto lock = this->lock();
        auto w = checked_window(lock.windows().find_locked(hwnd));
        if (!w)
            return nullptr;
        // A thread can give the focus only to its own windows. A disabled window or ancestor also
        // refuses it, but without setting an error here.
        if (w->thread != me) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (!lock.windows().enabled_with_ancestors(hwnd))
            return nullptr;
        root = lock.windows().root(hwnd);
    }
    HWND previous = focus_of(me);
    // A nonzero answer from the hook stops the call before the activation or the focus has
    // changed.
    if (hooks_.call(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd),
                    reinterpret_cast<LPARAM>(previous)) != 0) {
        return nullptr;
    }
    if (active() != root)
        activate(root);
    // Read again because the activation's handlers may have moved the focus. If one already put it
    // on `hwnd`, no further focus messages are sent.
    HWND old = focus_of(me);
    if (old == hwnd)
        return old;
    if (old && is_window(old))
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        auto lock = this->lock();
        // The WM_KILLFOCUS handler may have destroyed the target, so it is looked up again before
        // the queue is pointed at it.
        if (!lock.windows().find_locked(hwnd))
            return old;
        lock.queues().get(me).focus = hwnd;
        // The dialog that holds the control remembers it for its next activation.
        for (auto a = lock.windows().find_locked(hwnd); a && a->is_child();
             a = lock.windows().find_locked(a->parent)) {
            // Climbs one parent at a time and stops at the first that accepts the handle. The
            // top-level window is tried last, as the parent of the outermost child.
            auto parent = lock.windows().find_locked(a->parent);
            if (parent && parent->save_dialog_focus(hwnd))
                break;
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
        // A child handle is replaced by its top-level window, so from here on `hwnd` is the root.
        // Nothing happens if it is gone, message-only or already active.
        auto lock = this->lock();
        hwnd = lock.windows().root(hwnd);
        auto w = lock.windows().find_locked(hwnd);
        if (!w || w->message_only || lock.windows().active() == hwnd)
            return;
        old = lock.windows().active();
    }
    // The thread's CBT hook hears of the activation first, and may prevent it.
    CBTACTIVATESTRUCT cbt{FALSE, old};
    if (hooks_.call(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                    reinterpret_cast<LPARAM>(&cbt)) != 0) {
        return;
    }
    {
        auto lock = this->lock();
        // The hook ran without this lock, so the window may be gone or the active window
        // different. Both are checked again and `old` is refreshed.
        auto w = lock.windows().find_locked(hwnd);
        if (!w || lock.windows().active() == hwnd)
            return;
        old = lock.windows().active();
        // Set before either WM_ACTIVATE goes out, so handlers that ask for the active window
        // already see the new one. The old window is told first, then the new one.
        lock.windows().set_active(hwnd);
        new_thread = w->thread;
        minimized = (w->style() & WS_MINIMIZE) != 0;
        if (auto o = lock.windows().find_locked(old))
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
    // The high word carries the minimized state, so activating a minimized window sends
    // 0x00010001.
    WPARAM wp = MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0);
    if (new_thread == me) {
        send(hwnd, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(old));
    } else {
        send_notify(hwnd, WM_ACTIVATE, wp, reinterpret_cast<LPARAM>(old));
    }
}

// Prefers the owner of the leaving window, then searches the top-level list from its end. Hidden,
// disabled, message-only and dying windows are passed over.
void WindowManager::activate_next_after(HWND leaving) {
    HWND next = nullptr;
    {
        auto lock = this->lock();
        auto usable = [&](HWND h) {
            auto w = lock.windows().find_locked(h);
            return w && h != leaving && !w->destroying && (w->style() & WS_VISIBLE) &&
                   !(w->style() & WS_DISABLED) && !w->is_child() && !w->message_only;
        };
        auto l = lock.windows().find_locked(leaving);
        if (l && l->owner() && usable(l->owner())) {
            next = l->owner();
        } else {
            for (auto it = lock.windows().top_levels().rbegin();
                 it != lock.windows().top_levels().rend(); ++it) {
                if (usable(*it)) {
                    next = *it;
                    break;
                }
            }
        }
        // With no candidate, the active window is cleared only if it is still the leaving one, so
        // an activation made elsewhere in the meantime is kept.
        if (!next && lock.windows().active() == leaving)
            lock.windows().set_active(nullptr);
    }
    // Called after the lock's scope ends, because activate() runs hooks and sends messages.
    if (next)
        activate(next);
}

}  // namespace sim::user
