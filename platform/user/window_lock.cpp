// The window manager's lock: reads of its state and the edits that the layers outside it make.
#include <algorithm>
#include <utility>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "window_manager.h"

namespace sim::user {

WindowManager::Lock WindowManager::lock() {
    return Lock(*this);
}

// ---- windows ----------------------------------------------------------------------------------

std::shared_ptr<const Window> WindowManager::Lock::window(HWND hwnd) const {
    return manager_.window_locked(hwnd);
}

std::shared_ptr<const Window> WindowManager::Lock::find(HWND hwnd) const {
    return manager_.find_locked(hwnd);
}

bool WindowManager::Lock::enabled_with_ancestors(HWND hwnd) const {
    return manager_.enabled_with_ancestors_locked(hwnd);
}

bool WindowManager::Lock::visible_with_ancestors(HWND hwnd) const {
    return manager_.visible_with_ancestors_locked(hwnd);
}

bool WindowManager::Lock::is_descendant(HWND ancestor, HWND hwnd) const {
    return manager_.is_descendant_locked(ancestor, hwnd);
}

HWND WindowManager::Lock::root(HWND hwnd) const {
    return manager_.root_locked(hwnd);
}

std::vector<std::shared_ptr<const Window>> WindowManager::Lock::descendants(HWND hwnd) const {
    std::vector<std::shared_ptr<const Window>> out;
    auto collect = [&](auto& self, HWND parent) -> void {
        auto w = manager_.find_locked(parent);
        if (!w)
            return;
        for (HWND c : w->children) {
            if (auto cw = manager_.find_locked(c)) {
                out.push_back(cw);
                self(self, c);
            }
        }
    };
    collect(collect, hwnd);
    return out;
}

POINT WindowManager::Lock::client_origin(const Window& w) const {
    POINT p{w.rect.left + w.insets.left, w.rect.top + w.insets.top};
    if (w.is_child()) {
        if (auto parent = manager_.find_locked(w.parent)) {
            POINT o = client_origin(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// ---- a window's own state ---------------------------------------------------------------------

void WindowManager::Lock::set_text(HWND hwnd, std::u16string text) {
    if (auto w = manager_.find_locked(hwnd)) {
        w->text = std::move(text);
    }
}

HICON WindowManager::Lock::set_icon(HWND hwnd, WPARAM which, HICON icon) {
    auto w = manager_.find_locked(hwnd);
    if (!w)
        return nullptr;
    HICON& slot = which == ICON_BIG ? w->big_icon : w->small_icon;
    return std::exchange(slot, icon);
}

LONG_PTR WindowManager::Lock::set_long(HWND hwnd, int index, LONG_PTR value, size_t size) {
    auto w = manager_.window_locked(hwnd);
    if (!w)
        return 0;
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
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            w->style = static_cast<DWORD>(value);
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
            if (!w->read_extra(index, size, &old)) {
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

// ---- threads' input state ---------------------------------------------------------------------

HWND WindowManager::Lock::focus_of(DWORD thread) const {
    const ThreadQueue* q = manager_.find_queue_locked(thread);
    return q ? q->focus : nullptr;
}

HWND WindowManager::Lock::capture() const {
    const ThreadQueue* q = manager_.find_queue_locked(current_thread_id());
    return q ? q->capture : nullptr;
}

HWND WindowManager::Lock::set_capture(HWND hwnd) {
    ThreadQueue& q = manager_.queue_locked(current_thread_id());
    return std::exchange(q.capture, manager_.find_locked(hwnd) ? hwnd : nullptr);
}

}  // namespace sim::user
