// The read-only view of the windows that sim/user.h declares, and the input that the platform's
// test driver gives them. The view holds the manager's lock as a const guard, which reaches the
// window table and the queues read-only; the input goes through the manager's methods.
#include <algorithm>

#include "sim/user.h"
#include "window_manager.h"

namespace sim::user {
namespace {

WindowState state_of(const WindowManager::Lock& lock, const Window& w) {
    WindowState s;
    s.hwnd = w.handle;
    s.parent = w.is_child() ? w.parent : nullptr;
    s.root = lock.windows().root(w.handle);
    s.thread = w.thread;
    s.class_name = w.cls->name;
    s.class_style = w.cls->style;
    s.system_class = w.cls->system;
    s.text = w.text();
    s.id = static_cast<int>(w.id());
    s.style = w.style();
    s.ex_style = w.ex_style();
    s.client_width = w.client_width();
    s.client_height = w.client_height();
    s.enabled_with_ancestors = lock.windows().enabled_with_ancestors(w.handle);
    s.visible_with_ancestors = lock.windows().visible_with_ancestors(w.handle);
    s.focused = lock.queues().focus_of(w.thread) == w.handle;
    s.destroying = w.destroying;
    s.children = w.children;
    s.extra = w.extra();
    return s;
}

}  // namespace

std::optional<WindowState> window_state(HWND hwnd) {
    const auto lock = wm().lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return std::nullopt;
    return state_of(lock, *w);
}

std::vector<WindowState> descendant_states(HWND parent) {
    const auto lock = wm().lock();
    std::vector<WindowState> out;
    for (const auto& w : lock.windows().descendants(parent))
        out.push_back(state_of(lock, *w));
    return out;
}

std::vector<HWND> live_top_levels() {
    const auto lock = wm().lock();
    std::vector<HWND> out;
    for (HWND h : lock.windows().top_levels()) {
        auto w = lock.windows().find_locked(h);
        if (w && !w->destroying)
            out.push_back(h);
    }
    return out;
}

std::vector<HWND> live_message_boxes() {
    return wm().live_message_boxes();
}

HWND active_window() {
    return wm().active();
}

HWND keyboard_target() {
    const auto lock = wm().lock();
    HWND active = lock.windows().active();
    auto a = lock.windows().find_locked(active);
    if (!a)
        return nullptr;
    HWND focus = lock.queues().focus_of(a->thread);
    if (focus && (focus == active || lock.windows().is_descendant(active, focus)))
        return focus;
    return active;
}

std::optional<UINT> system_menu_item_flags(HWND hwnd, UINT command) {
    HMENU menu;
    {
        const auto lock = wm().lock();
        auto w = lock.windows().find_locked(hwnd);
        if (!w)
            return std::nullopt;
        menu = w->system_menu;
    }
    return wm().menus().command_flags(menu, command);
}

bool post_input(const std::vector<MSG>& stroke) {
    return wm().post_input_sequence(stroke);
}

void activate_for_input(HWND hwnd) {
    auto& m = wm();
    HWND root;
    {
        const auto lock = m.lock();
        root = lock.windows().root(hwnd);
    }
    if (root && m.active() != root)
        m.activate(root);
}

void set_minimized_client_size(LONG cx, LONG cy) {
    wm().set_minimized_client_size(cx, cy);
}

}  // namespace sim::user
