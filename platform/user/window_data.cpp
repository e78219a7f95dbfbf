// A window's class, data, relations, state and geometry as the window calls read and edit them.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"
#include "window_manager.h"

namespace sim::user {
namespace {

bool class_matches(const Window& w, LPCWSTR name) {
    if (!name)
        return true;
    if (IS_INTRESOURCE(name)) {
        return w.cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    }
    return sim::iequals(w.cls->name, std::u16string_view(name));
}

bool text_matches(const Window& w, LPCWSTR text) {
    return !text || w.text == text;
}

// The newest visible, enabled top-level window that the window owns; null when there is none.
HWND enabled_popup(const WindowManager::Lock& lock, HWND owner) {
    const auto& top = lock.top_levels();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto o = lock.find(*it);
        if (o && o->owner == owner && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
            return *it;
    }
    return nullptr;
}

}  // namespace

// ---- classes ----------------------------------------------------------------------------------

int WindowManager::class_name(HWND hwnd, LPWSTR buffer, int size) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return 0;
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return copy_text(w->cls->name, buffer, size);
}

ULONG_PTR WindowManager::class_long(HWND hwnd, int index) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return 0;
    const auto& c = *w->cls;
    switch (index) {
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(c.icon);
        case GCLP_HICONSM:
            return reinterpret_cast<ULONG_PTR>(c.small_icon);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(c.cursor);
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(c.background);
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(c.proc);
        case GCLP_HMODULE:
            return reinterpret_cast<ULONG_PTR>(c.instance);
        case GCL_STYLE:
            return c.style;
        case GCL_CBWNDEXTRA:
            return static_cast<ULONG_PTR>(c.window_extra);
        case GCL_CBCLSEXTRA:
            return static_cast<ULONG_PTR>(c.class_extra);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

bool WindowManager::unregister_class(LPCWSTR name, HINSTANCE instance) {
    std::lock_guard lock(mutex_);
    return classes_.unregister(name, instance, [&](const WindowClass& cls) {
        for (const auto& [k, w] : windows_) {
            if (w->cls.get() == &cls)
                return true;
        }
        return false;
    });
}

// ---- relations --------------------------------------------------------------------------------

bool WindowManager::is_visible(HWND hwnd) {
    return lock().visible_with_ancestors(hwnd);
}

bool WindowManager::is_child(HWND parent, HWND hwnd) {
    return hwnd != parent && lock().is_descendant(parent, hwnd);
}

HWND WindowManager::parent_of(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return nullptr;
    if (w->is_child())
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WindowManager::ancestor(HWND hwnd, UINT flags) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
        case GA_PARENT:
            // A top-level window's parent is the desktop; the desktop has none.
            if (w->is_child())
                return w->parent;
            return hwnd == lock.desktop() ? nullptr : lock.desktop();
        case GA_ROOT:
            return lock.root(hwnd);
        case GA_ROOTOWNER: {
            HWND h = lock.root(hwnd);
            for (auto r = lock.find(h); r && r->owner; r = lock.find(r->owner))
                h = lock.root(r->owner);
            return h;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND WindowManager::related_window(HWND hwnd, UINT cmd) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return nullptr;
    static const std::vector<HWND> none;
    const std::vector<HWND>* siblings = &none;
    std::shared_ptr<const Window> parent;
    if (w->is_child()) {
        if ((parent = lock.find(w->parent)))
            siblings = &parent->children;
    } else {
        siblings = &lock.top_levels();
    }
    auto pos = std::find(siblings->begin(), siblings->end(), hwnd);
    switch (cmd) {
        case GW_CHILD:
            return w->children.empty() ? nullptr : w->children.front();
        case GW_HWNDFIRST:
            return siblings->empty() ? nullptr : siblings->front();
        case GW_HWNDLAST:
            return siblings->empty() ? nullptr : siblings->back();
        case GW_HWNDNEXT:
            return pos == siblings->end() || pos + 1 == siblings->end() ? nullptr : *(pos + 1);
        case GW_HWNDPREV:
            return pos == siblings->end() || pos == siblings->begin() ? nullptr : *(pos - 1);
        case GW_OWNER:
            return w->is_child() ? nullptr : w->owner;
        case GW_ENABLEDPOPUP:
            return w->is_child() ? nullptr : enabled_popup(lock, hwnd);
        default:
            SetLastError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
    }
}

HWND WindowManager::find_window(HWND parent, HWND after, LPCWSTR class_name, LPCWSTR text) {
    auto lock = this->lock();
    std::vector<HWND> candidates;
    if (!parent || parent == lock.desktop()) {
        candidates = lock.top_levels();
    } else if (auto p = lock.window(parent)) {
        candidates = p->children;
    } else {
        return nullptr;
    }
    auto it = candidates.begin();
    if (after) {
        it = std::find(candidates.begin(), candidates.end(), after);
        if (it != candidates.end())
            ++it;
    }
    for (; it != candidates.end(); ++it) {
        auto w = lock.find(*it);
        if (w && class_matches(*w, class_name) && text_matches(*w, text))
            return *it;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

std::vector<HWND> WindowManager::thread_windows(DWORD thread) {
    auto lock = this->lock();
    std::vector<HWND> windows;
    for (HWND h : lock.top_levels()) {
        auto w = lock.find(h);
        if (w && w->thread == thread)
            windows.push_back(h);
    }
    return windows;
}

DWORD WindowManager::window_thread(HWND hwnd) {
    auto w = lock().window(hwnd);
    return w ? w->thread : 0;
}

// ---- data -------------------------------------------------------------------------------------

LONG_PTR WindowManager::window_long(HWND hwnd, int index, size_t size) {
    auto lock = this->lock();
    auto w = lock.window(hwnd);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->is_child() ? w->parent : w->owner);
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        default: {
            LONG_PTR v;
            if (w->read_extra(index, size, &v))
                return v;
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    }
}

LONG_PTR WindowManager::set_window_long(HWND hwnd, int index, LONG_PTR value, size_t size) {
    return lock().set_long(hwnd, index, value, size);
}

HMENU WindowManager::window_menu(HWND hwnd) {
    auto w = lock().window(hwnd);
    if (!w)
        return nullptr;
    return w->is_child() ? nullptr : w->menu;
}

// ---- menus ------------------------------------------------------------------------------------

bool WindowManager::destroy_menu(HMENU menu) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<HWND, HMENU>> system_menus;
    if (!menus_.destroy(menu, &system_menus))
        return false;
    clear_system_menus_locked(system_menus);
    return true;
}

void WindowManager::clear_system_menus_locked(
    const std::vector<std::pair<HWND, HMENU>>& system_menus) {
    for (const auto& [owner, menu] : system_menus) {
        if (auto w = find_locked(owner)) {
            if (w->system_menu == menu)
                w->system_menu = nullptr;
        }
    }
}

HMENU WindowManager::system_menu(HWND hwnd, bool revert) {
    std::lock_guard lock(mutex_);
    auto w = window_locked(hwnd);
    if (!w)
        return nullptr;
    if (revert) {
        if (w->system_menu) {
            menus_.erase_system_menu(w->system_menu);
            w->system_menu = nullptr;
        }
        menus_.record_standard_system_menu(hwnd, w->style);
        return nullptr;
    }
    if (!(w->style & WS_SYSMENU))
        return nullptr;
    if (!w->system_menu)
        w->system_menu = menus_.create_system_menu(hwnd, w->style);
    return w->system_menu;
}

// ---- state ------------------------------------------------------------------------------------

bool WindowManager::is_enabled(HWND hwnd) {
    auto w = lock().window(hwnd);
    return w && !(w->style & WS_DISABLED);
}

bool WindowManager::has_style(HWND hwnd, DWORD style) {
    auto w = lock().find(hwnd);
    return w && (w->style & style);
}

bool WindowManager::can_take_focus(HWND hwnd) {
    auto lock = this->lock();
    return lock.enabled_with_ancestors(hwnd) && lock.visible_with_ancestors(hwnd);
}

int WindowManager::control_id(HWND hwnd) {
    auto w = lock().window(hwnd);
    return w && w->is_child() ? static_cast<int>(w->id) : 0;
}

HWND WindowManager::active_of_calling_thread() {
    auto lock = this->lock();
    auto w = lock.find(lock.active());
    return w && w->thread == current_thread_id() ? w->handle : nullptr;
}

HWND WindowManager::capture() {
    return lock().capture();
}

HWND WindowManager::set_capture(HWND hwnd) {
    return lock().set_capture(hwnd);
}

// ---- geometry ---------------------------------------------------------------------------------

namespace {

// The window of a call that fills a rectangle; null, with the last error set, when the window or
// the rectangle is missing.
std::shared_ptr<const Window> rect_target(const WindowManager::Lock& lock, HWND hwnd, LPRECT rect) {
    auto w = lock.window(hwnd);
    if (w && !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

}  // namespace

bool WindowManager::client_rect(HWND hwnd, RECT* rect) {
    auto lock = this->lock();
    auto w = rect_target(lock, hwnd, rect);
    if (!w)
        return false;
    *rect = RECT{0, 0, std::max<LONG>(0, w->client_width()), std::max<LONG>(0, w->client_height())};
    return true;
}

bool WindowManager::window_rect(HWND hwnd, RECT* rect) {
    auto lock = this->lock();
    auto w = rect_target(lock, hwnd, rect);
    if (!w)
        return false;
    RECT r = w->rect;
    if (w->is_child()) {
        if (auto p = lock.find(w->parent)) {
            POINT o = lock.client_origin(*p);
            r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        }
    }
    *rect = r;
    return true;
}

std::optional<POINT> WindowManager::mapping_offset(HWND from_window, HWND to_window) {
    auto lock = this->lock();
    POINT from{0, 0}, to{0, 0};
    if (from_window && from_window != lock.desktop()) {
        auto w = lock.window(from_window);
        if (!w)
            return std::nullopt;
        from = lock.client_origin(*w);
    }
    if (to_window && to_window != lock.desktop()) {
        auto w = lock.window(to_window);
        if (!w)
            return std::nullopt;
        to = lock.client_origin(*w);
    }
    return POINT{from.x - to.x, from.y - to.y};
}

// ---- text and icons (the default window procedure's) -------------------------------------------

std::shared_ptr<const WindowClass> WindowManager::window_class(HWND hwnd) {
    auto w = lock().find(hwnd);
    return w ? w->cls : nullptr;
}

void WindowManager::set_window_text(HWND hwnd, std::u16string text) {
    lock().set_text(hwnd, std::move(text));
}

int WindowManager::get_window_text(HWND hwnd, LPWSTR buffer, int size) {
    auto w = lock().find(hwnd);
    return w ? copy_text(w->text, buffer, size) : 0;
}

int WindowManager::window_text_length(HWND hwnd) {
    auto w = lock().find(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

HWND WindowManager::parent_or_owner(HWND hwnd) {
    auto w = lock().find(hwnd);
    if (!w)
        return nullptr;
    return w->is_child() ? w->parent : w->owner;
}

HICON WindowManager::set_window_icon(HWND hwnd, WPARAM which, HICON icon) {
    return lock().set_icon(hwnd, which, icon);
}

HICON WindowManager::window_icon(HWND hwnd, WPARAM which) {
    auto w = lock().find(hwnd);
    if (!w)
        return nullptr;
    switch (which) {
        case ICON_BIG:
            return w->big_icon;
        case ICON_SMALL:
            return w->small_icon;
        case ICON_SMALL2:
            return w->small_icon ? w->small_icon : w->big_icon;
        default:
            return nullptr;
    }
}

}  // namespace sim::user
