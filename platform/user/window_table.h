// The table of windows: each by handle, the tree of parents and children, the top-level windows
// in creation order, the desktop and the active window.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "window.h"

namespace sim::user {

// The table has no lock of its own: it is guarded by the window manager's lock, together with
// the threads' queues, and only WindowManager::Lock reaches it.
class WindowTable {
public:
    // The window; null for none. Through a const table, the window is read-only too.
    std::shared_ptr<Window> find_locked(HWND hwnd);
    std::shared_ptr<const Window> find_locked(HWND hwnd) const;

    // The window and its ancestors are enabled (visible); false for no window.
    bool enabled_with_ancestors(HWND hwnd) const;
    bool visible_with_ancestors(HWND hwnd) const;
    bool is_descendant(HWND ancestor, HWND hwnd) const;
    // The top-level window that holds the window.
    HWND root(HWND hwnd) const;
    // The window's descendants, depth first in creation order.
    std::vector<std::shared_ptr<const Window>> descendants(HWND hwnd) const;
    // The screen position of a window's client origin.
    POINT client_origin(const Window& w) const;

    // Top-level windows in creation order.
    const std::vector<HWND>& top_levels() const { return top_levels_; }
    // Every window, in the order of their handles.
    const std::map<uintptr_t, std::shared_ptr<Window>>& all() { return windows_; }
    HWND desktop() const { return desktop_; }
    HWND active() const { return active_; }
    void set_active(HWND hwnd) { active_ = hwnd; }

    // Takes the window in under the next serial, linked to its parent or among the top-level
    // windows; the first window added is the desktop.
    void add(std::shared_ptr<Window> w);
    // Takes the window out of the table and of its parent's children or the top-level windows.
    void remove(Window& w);

    // The client area of a minimised window.
    SIZE minimized_size() const { return minimized_size_; }
    void set_minimized_size(SIZE size) { minimized_size_ = size; }

private:
    std::map<uintptr_t, std::shared_ptr<Window>> windows_;
    std::vector<HWND> top_levels_;  // creation order
    HWND desktop_ = nullptr;
    HWND active_ = nullptr;
    uint64_t next_serial_ = 1;
    SIZE minimized_size_{160, 28};
};

}  // namespace sim::user
