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

// A null name matches every window. An integer is compared with the class's atom, and a string
// with its name, ignoring case.
bool class_matches(const Window& w, LPCWSTR name) {
    if (!name)
        return true;
    if (IS_INTRESOURCE(name)) {
        return w.cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    }
    return sim::iequals(w.cls->name, std::u16string_view(name));
}

// Null matches any text. Otherwise the whole text must be equal, including case, unlike the class
// name.
bool text_matches(const Window& w, LPCWSTR text) {
    return !text || w.text() == text;
}

// The newest visible, enabled top-level window that the window owns; null when there is none.
HWND enabled_popup(const WindowManager::Lock& lock, HWND owner) {
    // The list is walked from its end so that the first match is the newest one. The caller
    // already holds the lock, which keeps the list from changing under the iterator.
    const auto& top = lock.windows().top_levels();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto o = lock.windows().find_locked(*it);
        if (o && o->owner() == owner && (o->style() & WS_VISIBLE) && !(o->style() & WS_DISABLED))
            return *it;
    }
    return nullptr;
}

}  // namespace

// ---- classes ----------------------------------------------------------------------------------

int WindowManager::class_name(HWND hwnd, LPWSTR buffer, int size) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return 0;
    // A window that exists but has no usable buffer is an error of its own, apart from the unknown
    // handle above. Both return 0, so the last error tells them apart.
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return copy_text(w->cls->name, buffer, size);
}

ULONG_PTR WindowManager::class_long(HWND hwnd, int index) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return 0;
    // The values come from the class that the window holds, so windows sharing a class report the
    // same ones. A 0 can be a real value, such as a class without an icon; the last error is set
    // for an unknown index.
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
    // The manager's lock is taken first and the class table's lock second, inside unregister. The
    // callback runs with both held, so it must not call a method of either object that locks
    // again. Holding the manager's lock throughout keeps a window from appearing between the check
    // and the removal.
    auto lock = this->lock();
    return classes_.unregister(name, instance, [&](const WindowClass& cls) {
        for (const auto& [k, w] : lock.windows().all()) {
            // The class objects are compared by address and not by name, because two modules can
            // each have a class of the same name, and windows of one must not block the removal of
            // the other.
            if (w->cls.get() == &cls)
                return true;
        }
        return false;
    });
}

// ---- relations --------------------------------------------------------------------------------

bool WindowManager::is_visible(HWND hwnd) {
    // The temporary lock lives until the end of the full expression, so it is held during the
    // whole query.
    return lock().windows().visible_with_ancestors(hwnd);
}

bool WindowManager::is_child(HWND parent, HWND hwnd) {
    return hwnd != parent && lock().windows().is_descendant(parent, hwnd);
}

HWND WindowManager::parent_of(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return nullptr;
    if (w->is_child())
        return w->parent;
    // A top-level window reports its owner just when it has the popup style. An owned window
    // without WS_POPUP gives null here, whereas parent_or_owner returns the owner in both cases.
    return (w->style() & WS_POPUP) ? w->owner() : nullptr;
}

HWND WindowManager::ancestor(HWND hwnd, UINT flags) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return nullptr;
    switch (flags) {
        case GA_PARENT:
            // A top-level window's parent is the desktop; the desktop has none.
            if (w->is_child())
                return w->parent;
            return hwnd == lock.windows().desktop() ? nullptr : lock.windows().desktop();
        case GA_ROOT:
            return lock.windows().root(hwnd);
        case GA_ROOTOWNER: {
            // This climbs to the root of the tree, then to the root of that window's owner, and so
            // on until a window has no owner. For a button in a dialog owned by a main window, the
            // root is the dialog, its owner leads to the main window, and the climb ends there.
            HWND h = lock.windows().root(hwnd);
            for (auto r = lock.windows().find_locked(h); r && r->owner();
                 r = lock.windows().find_locked(r->owner()))
                h = lock.windows().root(r->owner());
            return h;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND WindowManager::related_window(HWND hwnd, UINT cmd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return nullptr;
    // The empty list stands in for the siblings when a child's parent can't be found, so the code
    // below can use the pointer without a null test.
    static const std::vector<HWND> none;
    const std::vector<HWND>* siblings = &none;
    // This is declared outside the branch because siblings may point into the parent's children.
    // The shared pointer has to keep the parent alive until the end of the method.
    std::shared_ptr<const Window> parent;
    if (w->is_child()) {
        if ((parent = lock.windows().find_locked(w->parent)))
            siblings = &parent->children;
    } else {
        siblings = &lock.windows().top_levels();
    }
    // The window may be missing from the list, so the next and previous cases test for the end
    // before they move. Among siblings A, B, C, the next after B is C, while the next after C and
    // the previous before A are null.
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
            return w->is_child() ? nullptr : w->owner();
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
    // No parent and the desktop mean the same: the top-level windows are searched. With another
    // parent just its direct children are candidates, not their descendants.
    if (!parent || parent == lock.windows().desktop()) {
        candidates = lock.windows().top_levels();
    } else if (auto p = checked_window(lock.windows().find_locked(parent))) {
        candidates = p->children;
    } else {
        return nullptr;
    }
    auto it = candidates.begin();
    // The search resumes behind the given window, so passing each result back in steps through the
    // matches. If that window is not among the candidates, the iterator stays at the end and the
    // search fails with ERROR_FILE_NOT_FOUND.
    if (after) {
        it = std::find(candidates.begin(), candidates.end(), after);
        if (it != candidates.end())
            ++it;
    }
    for (; it != candidates.end(); ++it) {
        auto w = lock.windows().find_locked(*it);
        if (w && class_matches(*w, class_name) && text_matches(*w, text))
            return *it;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

std::vector<HWND> WindowManager::thread_windows(DWORD thread) {
    auto lock = this->lock();
    // The result is a separate list, which stays usable after the lock is gone. Child windows are
    // not in it, even when the thread created them.
    std::vector<HWND> windows;
    for (HWND h : lock.windows().top_levels()) {
        auto w = lock.windows().find_locked(h);
        if (w && w->thread == thread)
            windows.push_back(h);
    }
    return windows;
}

DWORD WindowManager::window_thread(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    return w ? w->thread : 0;
}

// ---- data -------------------------------------------------------------------------------------

LONG_PTR WindowManager::window_long(HWND hwnd, int index, size_t size) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return 0;
    // An empty result means that the index is not valid for this window and size. It is turned
    // into 0 with the last error set. A stored 0 also returns 0 but leaves the last error as it
    // was, so a caller who needs the difference must clear it beforehand.
    auto value = w->get_long(index, size);
    if (!value)
        SetLastError(ERROR_INVALID_INDEX);
    return value.value_or(0);
}

LONG_PTR WindowManager::set_window_long(HWND hwnd, int index, LONG_PTR value, size_t size) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return 0;
    // The new value is stored and the previous one comes back, with the same treatment of an
    // invalid index as in window_long.
    auto old = w->set_long(index, value, size);
    if (!old)
        SetLastError(ERROR_INVALID_INDEX);
    return old.value_or(0);
}

HMENU WindowManager::window_menu(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return nullptr;
    return w->is_child() ? nullptr : w->menu;
}

// ---- menus ------------------------------------------------------------------------------------

bool WindowManager::destroy_menu(HMENU menu) {
    auto lock = this->lock();
    // The menu table reports which windows had system menus among the destroyed ones. Their
    // handles are cleared under the same lock, so no other thread can pick up a handle to a menu
    // that is gone. When the destruction fails, the windows are left alone.
    std::vector<std::pair<HWND, HMENU>> system_menus;
    if (!menus_.destroy(menu, &system_menus))
        return false;
    clear_system_menus(lock, system_menus);
    return true;
}

void WindowManager::clear_system_menus(Lock& lock,
                                       const std::vector<std::pair<HWND, HMENU>>& system_menus) {
    for (const auto& [owner, menu] : system_menus) {
        if (auto w = lock.windows().find_locked(owner)) {
            // The window may hold a different system menu than the one listed, and that one has to
            // stay.
            if (w->system_menu == menu)
                w->system_menu = nullptr;
        }
    }
}

HMENU WindowManager::system_menu(HWND hwnd, bool revert) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (!w)
        return nullptr;
    // Reverting discards the window's own copy and returns null, as there is no menu to hand out.
    // The next call without revert finds the field empty and builds a fresh menu from the window's
    // style.
    if (revert) {
        if (w->system_menu) {
            menus_.erase_system_menu(w->system_menu);
            w->system_menu = nullptr;
        }
        menus_.record_standard_system_menu(hwnd, w->style());
        return nullptr;
    }
    if (!(w->style() & WS_SYSMENU))
        return nullptr;
    // The system menu is created on first request and kept in the window, so later calls return
    // the same handle and the caller's changes to it persist.
    if (!w->system_menu)
        w->system_menu = menus_.create_system_menu(hwnd, w->style());
    return w->system_menu;
}

// ---- state ------------------------------------------------------------------------------------

bool WindowManager::is_enabled(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    // This looks at the window's own style alone. A child of a disabled parent still counts as
    // enabled here, while can_take_focus checks the ancestors too.
    return w && !(w->style() & WS_DISABLED);
}

bool WindowManager::has_style(HWND hwnd, DWORD style) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    // One matching bit is enough when several are passed. An unknown window gives false.
    return w && (w->style() & style);
}

bool WindowManager::can_take_focus(HWND hwnd) {
    // Both tests run under one lock, so they describe the same state of the window tree.
    auto lock = this->lock();
    return lock.windows().enabled_with_ancestors(hwnd) &&
           lock.windows().visible_with_ancestors(hwnd);
}

int WindowManager::control_id(HWND hwnd) {
    auto lock = this->lock();
    auto w = checked_window(lock.windows().find_locked(hwnd));
    // A top-level window has no control id and gives 0, the same as an unknown window.
    return w && w->is_child() ? static_cast<int>(w->id()) : 0;
}

HWND WindowManager::active_of_calling_thread() {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(lock.windows().active());
    // The manager keeps one active window, which may belong to another thread. The calling thread
    // sees it just when it owns it, and null otherwise.
    return w && w->thread == current_thread_id() ? w->handle : nullptr;
}

HWND WindowManager::capture() {
    auto lock = this->lock();
    // The capture is kept per thread. A thread without a queue has no capture, so a plain lookup
    // is enough for reading.
    const ThreadQueue* q = lock.queues().find(current_thread_id());
    return q ? q->capture : nullptr;
}

HWND WindowManager::set_capture(HWND hwnd) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    // The exchange stores the new capture and returns the old one in one step. Null or a handle to
    // no existing window clears the capture.
    return std::exchange(q.capture, lock.windows().find_locked(hwnd) ? hwnd : nullptr);
}

// ---- geometry ---------------------------------------------------------------------------------

namespace {

// The window of a call that fills a rectangle; null, with the last error set, when the window or
// the rectangle is missing.
std::shared_ptr<const Window> rect_target(const WindowManager::Lock& lock, HWND hwnd, LPRECT rect) {
    auto w = checked_window(lock.windows().find_locked(hwnd));
    if (w && !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

}  // namespace

// Client coordinates start at (0, 0), so right and bottom are the width and height. They are held
// at 0 or above, because a window smaller than its frame would otherwise give a negative size: a
// width of -6 becomes 0.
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
    // A child's rectangle is stored relative to its parent's client area, so the parent's client
    // origin is added to reach screen coordinates. With that origin at (108, 131), a child at (10,
    // 20, 60, 50) is reported as (118, 151, 168, 181). A top-level window's rectangle is used as
    // it is.
    RECT r = w->rect();
    if (w->is_child()) {
        if (auto p = lock.windows().find_locked(w->parent)) {
            POINT o = lock.windows().client_origin(*p);
            r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        }
    }
    *rect = r;
    return true;
}

std::optional<POINT> WindowManager::mapping_offset(HWND from_window, HWND to_window) {
    auto lock = this->lock();
    // Null and the desktop both stand for the screen and keep the origin (0, 0). For a window with
    // its client origin at (100, 50), mapping to the screen gives (100, 50) and mapping from the
    // screen gives (-100, -50).
    POINT from{0, 0}, to{0, 0};
    if (from_window && from_window != lock.windows().desktop()) {
        auto w = checked_window(lock.windows().find_locked(from_window));
        if (!w)
            return std::nullopt;
        from = lock.windows().client_origin(*w);
    }
    if (to_window && to_window != lock.windows().desktop()) {
        auto w = checked_window(lock.windows().find_locked(to_window));
        if (!w)
            return std::nullopt;
        to = lock.windows().client_origin(*w);
    }
    return POINT{from.x - to.x, from.y - to.y};
}

// ---- text and icons (the default window procedure's) -------------------------------------------

std::shared_ptr<const WindowClass> WindowManager::window_class(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    // The shared pointer keeps the class readable for the caller after the lock is released.
    return w ? w->cls : nullptr;
}

void WindowManager::set_window_text(HWND hwnd, std::u16string text) {
    auto lock = this->lock();
    // This writes the text directly and sends no message, which makes it fit for handling
    // WM_SETTEXT: calling SetWindowTextW there would send the same message again. An unknown
    // window is ignored.
    if (auto w = lock.windows().find_locked(hwnd))
        w->set_text(std::move(text));
}

int WindowManager::get_window_text(HWND hwnd, LPWSTR buffer, int size) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    return w ? copy_text(w->text(), buffer, size) : 0;
}

int WindowManager::window_text_length(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    // The length is in UTF-16 units without the terminating null, so a buffer for the text needs
    // one more: "Save" gives 4 and takes 5.
    return w ? static_cast<int>(w->text().size()) : 0;
}

HWND WindowManager::parent_or_owner(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return nullptr;
    // The owner is returned whatever the window's style, and an unknown window gives null without
    // the handle check that parent_of makes.
    return w->is_child() ? w->parent : w->owner();
}

HICON WindowManager::set_window_icon(HWND hwnd, WPARAM which, HICON icon) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return nullptr;
    return w->set_icon(which, icon);
}

HICON WindowManager::window_icon(HWND hwnd, WPARAM which) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return nullptr;
    return w->icon(which);
}

}  // namespace sim::user
