// The table of windows and the questions about their tree.
#include "window_table.h"

#include <algorithm>
#include <utility>

namespace sim::user {

std::shared_ptr<Window> WindowTable::find_locked(HWND hwnd) {
    return std::const_pointer_cast<Window>(std::as_const(*this).find_locked(hwnd));
}

std::shared_ptr<const Window> WindowTable::find_locked(HWND hwnd) const {
    if (!hwnd)
        return nullptr;
    auto it = windows_.find(key(hwnd));
    return it == windows_.end() ? nullptr : it->second;
}

bool WindowTable::enabled_with_ancestors(HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (w->style() & WS_DISABLED)
            return false;
        if (!w->is_child())
            break;
    }
    return find_locked(hwnd) != nullptr;
}

bool WindowTable::visible_with_ancestors(HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (!(w->style() & WS_VISIBLE))
            return false;
        if (!w->is_child())
            break;
    }
    return find_locked(hwnd) != nullptr;
}

bool WindowTable::is_descendant(HWND ancestor, HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (w->handle == ancestor)
            return true;
        if (!w->is_child())
            break;
    }
    return false;
}

HWND WindowTable::root(HWND hwnd) const {
    auto w = find_locked(hwnd);
    while (w && w->is_child()) {
        auto parent = find_locked(w->parent);
        if (!parent)
            break;
        w = parent;
    }
    return w ? w->handle : nullptr;
}

std::vector<std::shared_ptr<const Window>> WindowTable::descendants(HWND hwnd) const {
    std::vector<std::shared_ptr<const Window>> out;
    auto collect = [&](auto& self, HWND parent) -> void {
        auto w = find_locked(parent);
        if (!w)
            return;
        for (HWND c : w->children) {
            if (auto cw = find_locked(c)) {
                out.push_back(cw);
                self(self, c);
            }
        }
    };
    collect(collect, hwnd);
    return out;
}

POINT WindowTable::client_origin(const Window& w) const {
    POINT p{w.rect().left + w.insets().left, w.rect().top + w.insets().top};
    if (w.is_child()) {
        if (auto parent = find_locked(w.parent)) {
            POINT o = client_origin(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

void WindowTable::add(std::shared_ptr<Window> w) {
    w->serial = next_serial_++;
    if (!desktop_)
        desktop_ = w->handle;
    if (w->is_child()) {
        if (auto parent = find_locked(w->parent))
            parent->children.push_back(w->handle);
    } else if (!w->message_only) {
        top_levels_.push_back(w->handle);
    }
    windows_.emplace(key(w->handle), std::move(w));
}

void WindowTable::remove(Window& w) {
    if (w.is_child()) {
        if (auto parent = find_locked(w.parent)) {
            auto& c = parent->children;
            c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
        }
    } else {
        top_levels_.erase(std::remove(top_levels_.begin(), top_levels_.end(), w.handle),
                          top_levels_.end());
    }
    if (active_ == w.handle)
        active_ = nullptr;
    windows_.erase(key(w.handle));
}

}  // namespace sim::user
