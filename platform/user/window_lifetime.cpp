// Windows' lifetime: creation, the tree of parents and children, destruction (also when their
// thread ends) and enabling.
#include "window_manager.h"

#include <algorithm>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"

namespace sim::user {
// ---- windows ----------------------------------------------------------------------------------

std::shared_ptr<Window> WindowManager::find(HWND hwnd) {
    auto lock = this->lock();
    return lock.windows().find_locked(hwnd);
}

bool WindowManager::is_window(HWND hwnd) {
    return find(hwnd) != nullptr;
}

std::vector<HWND> WindowManager::top_levels() {
    auto lock = this->lock();
    return lock.windows().top_levels();
}

std::vector<HWND> WindowManager::children(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

void WindowManager::set_minimized_client_size(LONG cx, LONG cy) {
    auto lock = this->lock();
    lock.windows().set_minimized_size(SIZE{cx, cy});
}

HWND WindowManager::create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                  DWORD style, int x, int y, int cx, int cy, HWND parent,
                                  HMENU menu, HINSTANCE instance, LPVOID param) {
    return create_window(ex_style, class_name, window_name, style, x, y, cx, cy, parent, menu,
                         instance, param, false);
}

void WindowManager::make_default_ime(DWORD thread) {
    {
        auto lock = this->lock();
        ThreadQueue& q = lock.queues().get(thread);
        if (q.making_default_ime || (q.default_ime && lock.windows().find_locked(q.default_ime)))
            return;
        q.making_default_ime = true;
    }
    HWND ime = create_window(0, kImeClass, u"Default IME", WS_POPUP | WS_DISABLED | WS_CLIPSIBLINGS,
                             0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, true);
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(thread);
    q.making_default_ime = false;
    q.default_ime = ime && lock.windows().find_locked(ime) ? ime : nullptr;
}

void WindowManager::drop_idle_default_ime(DWORD thread) {
    HWND ime;
    {
        auto lock = this->lock();
        ThreadQueue* q = lock.queues().find(thread);
        if (!q || !q->default_ime)
            return;
        ime = q->default_ime;
        auto w = lock.windows().find_locked(ime);
        if (w && w->destroying)
            return;
        if (w) {
            for (HWND t : lock.windows().top_levels()) {
                auto other = lock.windows().find_locked(t);
                if (t != ime && other && other->thread == thread)
                    return;
            }
        }
        q->default_ime = nullptr;
        if (!w)
            return;
    }
    destroy_window(ime);
}

HWND WindowManager::create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                  DWORD style, int x, int y, int cx, int cy, HWND parent,
                                  HMENU menu, HINSTANCE instance, LPVOID param, bool default_ime) {
    auto cls = classes_.find(class_name, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const DWORD thread = current_thread_id();
    // A thread's first top-level window comes with the thread's default IME window, made (and
    // reported to the thread's CBT hook) first.
    const bool top_level = parent != HWND_MESSAGE && !(style & WS_CHILD);
    if (top_level && !default_ime && !sim::iequals(cls->name, std::u16string_view(kImeClass)) &&
        (!parent || parent == desktop() || is_window(parent))) {
        make_default_ime(thread);
    }
    const bool visible = (style & WS_VISIBLE) != 0;
    const DWORD size_state = style & (WS_MINIMIZE | WS_MAXIMIZE);
    std::shared_ptr<Window> w;
    HWND hwnd;
    {
        auto lock = this->lock();
        const bool message_only = parent == HWND_MESSAGE;
        HWND owner = nullptr;
        if (message_only) {
            style &= ~WS_CHILD;
        } else if (style & WS_CHILD) {
            if (!lock.windows().find_locked(parent)) {
                SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
        } else if (parent && parent != desktop()) {
            if (!lock.windows().find_locked(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            owner = lock.windows().root(parent);
        }
        const bool child = (style & WS_CHILD) != 0;
        if (!child) {
            size_t n = lock.windows().top_levels().size();
            if (x == CW_USEDEFAULT) {
                x = 64 + 32 * static_cast<int>(n % 8);
                y = 64 + 32 * static_cast<int>(n % 8);
            }
            if (cx == CW_USEDEFAULT) {
                cx = 800;
                cy = 600;
            }
        } else {
            if (x == CW_USEDEFAULT)
                x = y = 0;
            if (cx == CW_USEDEFAULT)
                cx = cy = 0;
        }
        Window::Initial initial;
        initial.proc = cls->proc;
        initial.style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        initial.ex_style = ex_style;
        initial.owner = owner;
        initial.id = child ? reinterpret_cast<UINT_PTR>(menu) : 0;
        initial.instance = instance;
        initial.extra_bytes = static_cast<size_t>(cls->window_extra);
        initial.rect = RECT{x, y, x + cx, y + cy};
        w = std::make_shared<Window>(initial);
        hwnd = static_cast<HWND>(new_handle());
        w->handle = hwnd;
        w->thread = thread;
        w->cls = cls;
        w->child = child;
        w->message_only = message_only;
        if (child) {
            w->parent = parent;
        } else {
            w->menu = menu;
        }
        w->created_ms = now_ms();
        w->default_ime = default_ime;
        lock.windows().add(w);
        lock.queues().get(thread);
    }

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent == HWND_MESSAGE ? nullptr : parent;
    cs.cy = cy;
    cs.cx = cx;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;

    CBT_CREATEWNDW cbt{&cs, HWND_TOP};
    if (hooks_.call(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                    reinterpret_cast<LPARAM>(&cbt)) != 0) {
        {
            auto lock = this->lock();
            silently_destroy(lock, hwnd);
        }
        if (top_level && !default_ime)
            drop_idle_default_ime(thread);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (is_window(hwnd))
            destroy_window(hwnd);
        return nullptr;
    }
    if (send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (is_window(hwnd))
            destroy_window(hwnd);
        return nullptr;
    }
    if (!is_window(hwnd))
        return nullptr;
    bool child_window, sized_now;
    {
        auto lock = this->lock();
        child_window = w->is_child();
        sized_now = child_window || (w->style() & WS_POPUP) || w->message_only;
        // The record lists the windows that the program made, not the system's IME windows.
        if (!w->is_child() && !w->message_only && !w->default_ime) {
            w->top_level_record = true;
            records_.add_window(WindowRecord{hwnd, cls->name, w->text(), thread, w->created_ms});
        }
    }
    // A child or a pop-up hears its size and place now; an overlapped window when it is first
    // shown. A child's parent then hears of it.
    if (sized_now) {
        {
            auto lock = this->lock();
            w->sized = true;
        }
        send_size(hwnd);
        send_move(hwnd);
    }
    if (child_window)
        notify_parents(hwnd, WM_CREATE);
    if (!is_window(hwnd))
        return nullptr;
    if (size_state & WS_MINIMIZE) {
        show_window(hwnd, visible ? SW_SHOWMINIMIZED : SW_MINIMIZE);
    } else if (size_state & WS_MAXIMIZE) {
        show_window(hwnd, SW_SHOWMAXIMIZED);
    } else if (visible) {
        show_window(hwnd, SW_SHOW);
    }
    SetLastError(ERROR_SUCCESS);
    return hwnd;
}

void WindowManager::notify_parents(HWND child, UINT event) {
    UINT_PTR id;
    HWND from = child;
    {
        auto lock = this->lock();
        auto w = lock.windows().find_locked(child);
        if (!w)
            return;
        id = w->id();
    }
    // Up the chain of parents while the window that tells its parent is a child without
    // WS_EX_NOPARENTNOTIFY.
    for (;;) {
        HWND parent;
        {
            auto lock = this->lock();
            auto w = lock.windows().find_locked(from);
            if (!w || !w->is_child() || (w->ex_style() & WS_EX_NOPARENTNOTIFY))
                return;
            parent = w->parent;
        }
        send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(child));
        from = parent;
    }
}

void WindowManager::release_window(Lock& lock, Window& w) {
    w.alive = false;
    lock.windows().remove(w);
    if (w.system_menu) {
        menus_.erase_system_menu(w.system_menu);
        w.system_menu = nullptr;
    }
    // A top-level window's menu goes with it.
    if (w.menu && !w.is_child()) {
        std::vector<std::pair<HWND, HMENU>> system_menus;
        menus_.destroy(w.menu, &system_menus);
        clear_system_menus(lock, system_menus);
        w.menu = nullptr;
    }
    if (ThreadQueue* q = lock.queues().find(w.thread)) {
        auto& in = q->incoming;
        for (auto it = in.begin(); it != in.end();) {
            if ((*it)->hwnd != w.handle) {
                ++it;
                continue;
            }
            finish_sent(lock, *it, std::nullopt);
            it = in.erase(it);
        }
        auto& t = q->timers;
        t.erase(
            std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w.handle; }),
            t.end());
        if (q->focus == w.handle)
            q->focus = nullptr;
        if (q->capture == w.handle)
            q->capture = nullptr;
    }
    dcs_.release_window(w.handle);
}

void WindowManager::silently_destroy(Lock& lock, HWND hwnd) {
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return;
    for (HWND child : std::vector<HWND>(w->children))
        silently_destroy(lock, child);
    release_window(lock, *w);
}

WindowManager::DestroyedTree WindowManager::send_destroy(HWND hwnd) {
    DestroyedTree tree{hwnd, {}};
    send(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children(hwnd)) {
        auto c = find(child);
        if (!c)
            continue;
        {
            auto lock = this->lock();
            if (c->destroying)
                continue;
            c->destroying = true;
        }
        tree.children.push_back(send_destroy(child));
    }
    return tree;
}

void WindowManager::send_nc_destroy(const DestroyedTree& tree) {
    for (const auto& child : tree.children)
        send_nc_destroy(child);
    send(tree.window, WM_NCDESTROY, 0, 0);
    auto lock = this->lock();
    if (auto w = lock.windows().find_locked(tree.window))
        release_window(lock, *w);
}

void WindowManager::destroy_tree(HWND hwnd) {
    // Every window of the tree hears WM_DESTROY (a parent before its children) before any hears
    // WM_NCDESTROY, which each window gets after its children.
    send_nc_destroy(send_destroy(hwnd));
}

bool WindowManager::destroy_window(HWND hwnd) {
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    if (w->thread != current_thread_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    {
        auto lock = this->lock();
        if (w->destroying)
            return true;
    }
    if (hooks_.call(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0) != 0)
        return false;
    if (w->is_child())
        notify_parents(hwnd, WM_DESTROY);
    bool was_active, visible;
    std::vector<HWND> owned;
    {
        auto lock = this->lock();
        if (w->destroying)
            return true;
        w->destroying = true;
        if (!w->is_child()) {
            for (HWND t : lock.windows().top_levels()) {
                auto o = lock.windows().find_locked(t);
                if (o && o->owner() == hwnd && o->thread == w->thread && !o->destroying) {
                    owned.push_back(t);
                }
            }
        }
        visible = (w->style() & WS_VISIBLE) != 0;
        was_active = lock.windows().active() == hwnd;
        ThreadQueue& q = lock.queues().get(w->thread);
        if (q.focus && (q.focus == hwnd || lock.windows().is_descendant(hwnd, q.focus)))
            q.focus = nullptr;
        if (q.capture && (q.capture == hwnd || lock.windows().is_descendant(hwnd, q.capture))) {
            q.capture = nullptr;
        }
    }
    // A shown window is hidden first, as SetWindowPos hides it; its children keep their style.
    if (visible) {
        WINDOWPOS pos{};
        pos.flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
        reposition(hwnd, pos, std::nullopt, {});
    }
    for (HWND o : owned)
        destroy_window(o);
    if (was_active)
        activate_next_after(hwnd);
    destroy_tree(hwnd);
    if (!w->is_child() && !w->default_ime)
        drop_idle_default_ime(w->thread);
    return true;
}

bool WindowManager::enable_window(HWND hwnd, bool enable) {
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    bool was_disabled;
    {
        auto lock = this->lock();
        was_disabled = (w->style() & WS_DISABLED) != 0;
    }
    if (enable != was_disabled)
        return was_disabled;
    if (!enable)
        send(hwnd, WM_CANCELMODE, 0, 0);
    HWND lost_focus = nullptr;
    {
        auto lock = this->lock();
        if (!w->alive)
            return was_disabled;
        w->set_enabled(enable);
        if (!enable) {
            // A disabled window cannot keep the keyboard focus.
            ThreadQueue& q = lock.queues().get(w->thread);
            if (q.focus && (q.focus == hwnd || lock.windows().is_descendant(hwnd, q.focus))) {
                lost_focus = q.focus;
                q.focus = nullptr;
            }
        }
    }
    if (lost_focus)
        send(lost_focus, WM_KILLFOCUS, 0, 0);
    send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

void WindowManager::on_thread_exit(DWORD thread_id) {
    bool lost_active = false;
    {
        auto lock = this->lock();
        std::vector<HWND> owned;
        for (const auto& [k, w] : lock.windows().all()) {
            if (w->thread == thread_id &&
                (!w->is_child() || !lock.windows().find_locked(w->parent) ||
                 lock.windows().find_locked(w->parent)->thread != thread_id)) {
                owned.push_back(w->handle);
            }
        }
        HWND active_before = lock.windows().active();
        for (HWND h : owned)
            silently_destroy(lock, h);
        lost_active = active_before && !lock.windows().find_locked(active_before);
        if (ThreadQueue* q = lock.queues().find(thread_id)) {
            q->ended = true;
            q->default_ime = nullptr;
            for (auto& sent : q->incoming)
                finish_sent(lock, sent, std::nullopt);
            q->incoming.clear();
            for (auto& sent : q->handling)
                finish_sent(lock, sent, std::nullopt);
            q->posted.clear();
            q->input.clear();
            q->timers.clear();
        }
        hooks_.drop_thread(thread_id);
    }
    if (lost_active)
        activate_next_after(nullptr);
}

}  // namespace sim::user
