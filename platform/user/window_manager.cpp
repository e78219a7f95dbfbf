// The window manager: classes, windows, their threads' queues, sending and posting, focus and
// activation, hooks and timers.
#include "window_manager.h"

#include <algorithm>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"

namespace sim::user {
namespace {

bool is_key_message(UINT msg) {
    return msg >= WM_KEYFIRST && msg <= WM_KEYLAST;
}

}  // namespace

WindowManager::WindowManager(Process& process)
    : process_(process), minimized_cx_(160), minimized_cy_(28) {
    register_system_classes();
    // The desktop: the screen, a window of no thread that takes no messages.
    std::lock_guard lock(mutex_);
    auto desktop = std::make_shared<Window>();
    desktop->handle = static_cast<HWND>(new_handle_locked());
    desktop->cls = classes_.back();
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    desktop->rect = RECT{0, 0, 1920, 1080};
    desktop->message_only = true;
    desktop->serial = next_serial_++;
    desktop_ = desktop->handle;
    windows_.emplace(key(desktop_), std::move(desktop));
}

WindowManager::~WindowManager() = default;

WindowManager& WindowManager::current() {
    return Process::current().subsystem<WindowManager>();
}

HANDLE WindowManager::new_handle_locked() {
    uintptr_t value = next_handle_;
    next_handle_ += 4;
    return reinterpret_cast<HANDLE>(value);
}

// ---- classes ----------------------------------------------------------------------------------

ATOM WindowManager::register_class(const WNDCLASSEXW& wc, bool system) {
    if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(mutex_);
    auto cls = std::make_shared<WindowClass>();
    if (IS_INTRESOURCE(wc.lpszClassName)) {
        cls->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc.lpszClassName));
        cls->name = u"#" + sim::from_utf8(std::to_string(cls->atom));
    } else {
        cls->name = wc.lpszClassName;
        cls->atom = next_atom_++;
    }
    bool global = system || (wc.style & CS_GLOBALCLASS);
    for (const auto& existing : classes_) {
        bool same_name = IS_INTRESOURCE(wc.lpszClassName) ? existing->atom == cls->atom
                                                          : sim::iequals(existing->name, cls->name);
        if (!same_name)
            continue;
        bool existing_global = existing->system || (existing->style & CS_GLOBALCLASS);
        if (existing->instance == wc.hInstance || (global && existing_global)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->class_extra = wc.cbClsExtra;
    cls->window_extra = wc.cbWndExtra;
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->small_icon = wc.hIconSm;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
        cls->menu_name = wc.lpszMenuName;
    cls->system = system;
    classes_.push_back(cls);
    return cls->atom;
}

std::shared_ptr<WindowClass> WindowManager::find_class(LPCWSTR name, HINSTANCE instance) {
    if (!name)
        return nullptr;
    std::lock_guard lock(mutex_);
    std::shared_ptr<WindowClass> local, global;
    for (const auto& cls : classes_) {
        bool match = IS_INTRESOURCE(name)
                         ? cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                         : sim::iequals(cls->name, std::u16string_view(name));
        if (!match)
            continue;
        if (cls->instance == instance && !cls->system)
            local = cls;
        if (cls->system || (cls->style & CS_GLOBALCLASS))
            global = cls;
        if (!global && !local)
            global = cls;  // a class of another module of the process
    }
    return local ? local : global;
}

bool WindowManager::unregister_class(LPCWSTR name, HINSTANCE instance) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lock(mutex_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
        const auto& cls = *it;
        bool match = IS_INTRESOURCE(name)
                         ? cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                         : sim::iequals(cls->name, std::u16string_view(name));
        if (!match || cls->system)
            continue;
        if (cls->instance != instance && !(cls->style & CS_GLOBALCLASS))
            continue;
        for (const auto& [k, w] : windows_) {
            if (w->cls == cls) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return false;
            }
        }
        classes_.erase(it);
        return true;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
}

void WindowManager::register_system_classes() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = button_proc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"Button";
    register_class(wc, true);

    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = static_proc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"Static";
    register_class(wc, true);

    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = WC_DIALOG;
    register_class(wc, true);
    {
        std::lock_guard lock(mutex_);
        classes_.back()->name = u"#32770";
    }

    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = 0;
    wc.lpszClassName = MAKEINTATOM(0x8001);
    register_class(wc, true);
    std::lock_guard lock(mutex_);
    classes_.back()->name = u"#32769";
}

// ---- windows ----------------------------------------------------------------------------------

std::shared_ptr<Window> WindowManager::find_locked(HWND hwnd) const {
    if (!hwnd)
        return nullptr;
    auto it = windows_.find(key(hwnd));
    return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowManager::find(HWND hwnd) {
    std::lock_guard lock(mutex_);
    return find_locked(hwnd);
}

bool WindowManager::is_window(HWND hwnd) {
    return find(hwnd) != nullptr;
}

bool WindowManager::enabled_with_ancestors_locked(HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (w->style & WS_DISABLED)
            return false;
        if (!w->is_child())
            break;
    }
    return find_locked(hwnd) != nullptr;
}

bool WindowManager::visible_with_ancestors_locked(HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->is_child())
            break;
    }
    return find_locked(hwnd) != nullptr;
}

bool WindowManager::is_descendant_locked(HWND ancestor, HWND hwnd) const {
    for (auto w = find_locked(hwnd); w; w = find_locked(w->parent)) {
        if (w->handle == ancestor)
            return true;
        if (!w->is_child())
            break;
    }
    return false;
}

HWND WindowManager::root_locked(HWND hwnd) const {
    auto w = find_locked(hwnd);
    while (w && w->is_child()) {
        auto parent = find_locked(w->parent);
        if (!parent)
            break;
        w = parent;
    }
    return w ? w->handle : nullptr;
}

std::vector<HWND> WindowManager::top_levels() {
    std::lock_guard lock(mutex_);
    return top_levels_;
}

std::vector<HWND> WindowManager::children(HWND hwnd) {
    std::lock_guard lock(mutex_);
    auto w = find_locked(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

void WindowManager::link_locked(Window& w) {
    if (w.is_child()) {
        if (auto parent = find_locked(w.parent))
            parent->children.push_back(w.handle);
    } else if (!w.message_only) {
        top_levels_.push_back(w.handle);
    }
}

void WindowManager::unlink_locked(Window& w) {
    if (w.is_child()) {
        if (auto parent = find_locked(w.parent)) {
            auto& c = parent->children;
            c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
        }
    } else {
        top_levels_.erase(std::remove(top_levels_.begin(), top_levels_.end(), w.handle),
                          top_levels_.end());
    }
}

void WindowManager::compute_insets(Window& w) const {
    if (w.style & WS_MINIMIZE) {
        w.insets = RECT{0, 0, 0, 0};
        return;
    }
    LONG edge = 0;
    if (w.style & WS_THICKFRAME) {
        edge = 4;
    } else if ((w.style & WS_DLGFRAME) || (w.ex_style & WS_EX_DLGMODALFRAME)) {
        edge = 3;
    } else if (w.style & WS_BORDER) {
        edge = 1;
    }
    if (w.ex_style & WS_EX_CLIENTEDGE)
        edge += 2;
    if (w.ex_style & WS_EX_STATICEDGE)
        edge += 1;
    LONG caption = (w.style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    w.insets = RECT{edge, edge + caption, edge, edge};
}

void WindowManager::set_minimized_client_size(LONG cx, LONG cy) {
    std::lock_guard lock(mutex_);
    minimized_cx_ = cx;
    minimized_cy_ = cy;
}

HWND WindowManager::create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                  DWORD style, int x, int y, int cx, int cy, HWND parent,
                                  HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = find_class(class_name, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const DWORD thread = current_thread_id();
    const bool visible = (style & WS_VISIBLE) != 0;
    const DWORD size_state = style & (WS_MINIMIZE | WS_MAXIMIZE);
    auto w = std::make_shared<Window>();
    HWND hwnd;
    {
        std::lock_guard lock(mutex_);
        if (parent == HWND_MESSAGE) {
            w->message_only = true;
            style &= ~WS_CHILD;
        } else if (style & WS_CHILD) {
            if (!find_locked(parent)) {
                SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            w->parent = parent;
        } else if (parent && parent != desktop_) {
            if (!find_locked(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            w->owner = root_locked(parent);
        }
        hwnd = static_cast<HWND>(new_handle_locked());
        w->handle = hwnd;
        w->thread = thread;
        w->cls = cls;
        w->proc = cls->proc;
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        w->child = (style & WS_CHILD) != 0;
        w->ex_style = ex_style;
        w->instance = instance;
        if (w->is_child()) {
            w->id = reinterpret_cast<UINT_PTR>(menu);
        } else {
            w->menu = menu;
        }
        w->extra.assign(static_cast<size_t>(cls->window_extra), 0);
        if (!w->is_child()) {
            size_t n = top_levels_.size();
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
        w->rect = RECT{x, y, x + cx, y + cy};
        compute_insets(*w);
        w->serial = next_serial_++;
        w->created_ms = now_ms();
        windows_.emplace(key(hwnd), w);
        link_locked(*w);
        queue_locked(thread);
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
    if (call_hooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                   reinterpret_cast<LPARAM>(&cbt)) != 0) {
        std::vector<std::shared_ptr<void>> keep;
        {
            std::lock_guard lock(mutex_);
            silently_destroy_locked(hwnd, keep);
        }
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
    LONG client_w, client_h;
    {
        std::lock_guard lock(mutex_);
        client_w = w->client_width();
        client_h = w->client_height();
        if (!w->is_child() && !w->message_only) {
            w->top_level_record = true;
            window_records_.push_back(
                WindowRecord{hwnd, cls->name, w->text, thread, w->created_ms});
        }
        update_control_record_locked(*w);
    }
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client_w, client_h));
    send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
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

void WindowManager::release_window_locked(Window& w) {
    w.alive = false;
    unlink_locked(w);
    windows_.erase(key(w.handle));
    if (w.system_menu) {
        menus_.erase(key(w.system_menu));
        w.system_menu = nullptr;
    }
    if (ThreadQueue* q = find_queue_locked(w.thread)) {
        auto& in = q->incoming;
        for (auto it = in.begin(); it != in.end();) {
            if ((*it)->hwnd != w.handle) {
                ++it;
                continue;
            }
            abandon_sent_locked(*it);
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
    for (auto it = dcs_.begin(); it != dcs_.end();) {
        it = it->second.hwnd == w.handle ? dcs_.erase(it) : std::next(it);
    }
    if (active_ == w.handle)
        active_ = nullptr;
    update_control_record_locked(w);
}

void WindowManager::silently_destroy_locked(HWND hwnd,
                                            std::vector<std::shared_ptr<void>>& keep_alive) {
    auto w = find_locked(hwnd);
    if (!w)
        return;
    for (HWND child : std::vector<HWND>(w->children))
        silently_destroy_locked(child, keep_alive);
    if (w->object)
        keep_alive.push_back(std::move(w->object));
    release_window_locked(*w);
}

void WindowManager::destroy_tree(HWND hwnd) {
    send(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children(hwnd)) {
        auto c = find(child);
        if (!c)
            continue;
        {
            std::lock_guard lock(mutex_);
            if (c->destroying)
                continue;
            c->destroying = true;
        }
        destroy_tree(child);
    }
    send(hwnd, WM_NCDESTROY, 0, 0);
    std::shared_ptr<void> object;
    std::lock_guard lock(mutex_);
    if (auto w = find_locked(hwnd)) {
        object = std::move(w->object);
        release_window_locked(*w);
    }
}

bool WindowManager::destroy_window(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (w->thread != current_thread_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (w->destroying)
            return true;
    }
    if (call_hooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0) != 0)
        return false;
    bool was_active;
    std::vector<HWND> owned;
    {
        std::lock_guard lock(mutex_);
        if (w->destroying)
            return true;
        w->destroying = true;
        if (!w->is_child()) {
            for (HWND t : top_levels_) {
                auto o = find_locked(t);
                if (o && o->owner == hwnd && o->thread == w->thread && !o->destroying) {
                    owned.push_back(t);
                }
            }
        }
        w->style &= ~WS_VISIBLE;
        was_active = active_ == hwnd;
        ThreadQueue& q = queue_locked(w->thread);
        if (q.focus && (q.focus == hwnd || is_descendant_locked(hwnd, q.focus)))
            q.focus = nullptr;
        if (q.capture && (q.capture == hwnd || is_descendant_locked(hwnd, q.capture))) {
            q.capture = nullptr;
        }
    }
    for (HWND o : owned)
        destroy_window(o);
    if (was_active)
        activate_next_after(hwnd);
    destroy_tree(hwnd);
    return true;
}

bool WindowManager::enable_window(HWND hwnd, bool enable) {
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    bool was_disabled;
    {
        std::lock_guard lock(mutex_);
        was_disabled = (w->style & WS_DISABLED) != 0;
    }
    if (enable != was_disabled)
        return was_disabled;
    if (!enable)
        send(hwnd, WM_CANCELMODE, 0, 0);
    HWND lost_focus = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!w->alive)
            return was_disabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            // A disabled window cannot keep the keyboard focus.
            ThreadQueue& q = queue_locked(w->thread);
            if (q.focus && (q.focus == hwnd || is_descendant_locked(hwnd, q.focus))) {
                lost_focus = q.focus;
                q.focus = nullptr;
            }
        }
        update_control_record_locked(*w);
    }
    if (lost_focus)
        send(lost_focus, WM_KILLFOCUS, 0, 0);
    send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

void WindowManager::update_control_record_locked(const Window& w) {
    if (!w.is_child())
        return;
    for (auto& r : controls_) {
        if (r.hwnd == w.handle) {
            r.enabled = !(w.style & WS_DISABLED);
            r.text = w.text;
            r.alive = w.alive;
            return;
        }
    }
    if (!w.alive)
        return;
    controls_.push_back(ControlRecord{w.handle, w.parent, static_cast<int>(w.id), w.cls->name,
                                      w.text, !(w.style & WS_DISABLED), true});
}

// ---- showing and placing ----------------------------------------------------------------------

bool WindowManager::show_window(HWND hwnd, int cmd) {
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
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
                w->rect = RECT{0, 0, 1920, 1080};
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
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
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
        auto w = find_locked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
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

// ---- queues -----------------------------------------------------------------------------------

ThreadQueue& WindowManager::queue_locked(DWORD thread) {
    auto& slot = queues_[thread];
    if (!slot)
        slot = std::make_unique<ThreadQueue>(thread);
    return *slot;
}

ThreadQueue* WindowManager::find_queue_locked(DWORD thread) {
    auto it = queues_.find(thread);
    return it == queues_.end() ? nullptr : it->second.get();
}

void WindowManager::wake_locked(ThreadQueue& queue, DWORD bits) {
    queue.wake_bits |= bits;
    queue.changed.notify_all();
    if (!queue.signal_raised) {
        queue.signal_raised = true;
        queue.signal->set_signalled(true);
    }
}

void WindowManager::on_thread_exit(DWORD thread_id) {
    std::vector<std::shared_ptr<void>> keep;
    bool lost_active = false;
    {
        std::lock_guard lock(mutex_);
        std::vector<HWND> owned;
        for (const auto& [k, w] : windows_) {
            if (w->thread == thread_id && (!w->is_child() || !find_locked(w->parent) ||
                                           find_locked(w->parent)->thread != thread_id)) {
                owned.push_back(w->handle);
            }
        }
        HWND active_before = active_;
        for (HWND h : owned)
            silently_destroy_locked(h, keep);
        lost_active = active_before && !find_locked(active_before);
        if (ThreadQueue* q = find_queue_locked(thread_id)) {
            q->ended = true;
            for (auto& sent : q->incoming)
                abandon_sent_locked(sent);
            q->incoming.clear();
            for (auto& sent : q->handling)
                abandon_sent_locked(sent);
            q->posted.clear();
            q->input.clear();
            q->timers.clear();
        }
        hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                    [&](const Hook& h) { return h.thread == thread_id; }),
                     hooks_.end());
    }
    keep.clear();
    if (lost_active)
        activate_next_after(nullptr);
}

// ---- sending ----------------------------------------------------------------------------------

LRESULT WindowManager::call_window(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard lock(mutex_);
        auto w = find_locked(hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT WindowManager::send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        broadcast(msg, wParam, lParam, std::nullopt);
        return 1;
    }
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->thread == current_thread_id()) {
        if (has_hooks(WH_CALLWNDPROC)) {
            CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
            call_hooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        }
        return call_window(hwnd, msg, wParam, lParam);
    }
    return send_to_thread(w, msg, wParam, lParam, SMTO_NORMAL, std::nullopt).value_or(0);
}

std::optional<LRESULT> WindowManager::send_timeout(HWND hwnd, UINT msg, WPARAM wParam,
                                                   LPARAM lParam, UINT flags, DWORD timeout_ms) {
    if (hwnd == HWND_BROADCAST) {
        broadcast(msg, wParam, lParam, timeout_ms);
        return 1;
    }
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    if (w->thread == current_thread_id())
        return call_window(hwnd, msg, wParam, lParam);
    return send_to_thread(w, msg, wParam, lParam, flags, timeout_ms);
}

bool WindowManager::send_notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : top_levels())
            send_notify(h, msg, wParam, lParam);
        return true;
    }
    auto w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (w->thread == current_thread_id()) {
        call_window(hwnd, msg, wParam, lParam);
        return true;
    }
    std::lock_guard lock(mutex_);
    ThreadQueue* target = find_queue_locked(w->thread);
    if (!target || target->ended)
        return true;
    auto sent = std::make_shared<SentMessage>(
        SentMessage{hwnd, msg, wParam, lParam, current_thread_id(), true});
    target->incoming.push_back(std::move(sent));
    wake_locked(*target, QS_SENDMESSAGE);
    return true;
}

void WindowManager::broadcast(UINT msg, WPARAM wParam, LPARAM lParam,
                              std::optional<DWORD> timeout_ms) {
    for (HWND h : top_levels()) {
        if (timeout_ms) {
            send_timeout(h, msg, wParam, lParam, SMTO_NORMAL, *timeout_ms);
        } else {
            send(h, msg, wParam, lParam);
        }
    }
}

std::optional<LRESULT> WindowManager::send_to_thread(const std::shared_ptr<Window>& target,
                                                     UINT msg, WPARAM wParam, LPARAM lParam,
                                                     UINT flags, std::optional<DWORD> timeout_ms) {
    const DWORD me = current_thread_id();
    auto sent =
        std::make_shared<SentMessage>(SentMessage{target->handle, msg, wParam, lParam, me, false});
    const auto deadline = timeout_ms ? Clock::now() + std::chrono::milliseconds(*timeout_ms)
                                     : Clock::time_point::max();
    std::unique_lock lock(mutex_);
    ThreadQueue* receiver = find_queue_locked(target->thread);
    if (!receiver || receiver->ended || !target->alive) {
        // The window's thread has ended: nobody will answer.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    receiver->incoming.push_back(sent);
    wake_locked(*receiver, QS_SENDMESSAGE);
    ThreadQueue& mine = queue_locked(me);
    for (;;) {
        if (sent->done) {
            if (sent->answered)
                return sent->result;
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        if (!(flags & SMTO_BLOCK) && !mine.incoming.empty()) {
            handle_incoming(mine, lock);
            continue;
        }
        if (timeout_ms) {
            if (Clock::now() >= deadline) {
                if (!sent->taken) {
                    if (ThreadQueue* r = find_queue_locked(target->thread)) {
                        auto& in = r->incoming;
                        in.erase(std::remove(in.begin(), in.end(), sent), in.end());
                    }
                }
                sent->notify = true;
                SetLastError(ERROR_TIMEOUT);
                return std::nullopt;
            }
            mine.changed.wait_until(lock, deadline);
        } else {
            mine.changed.wait(lock);
        }
    }
}

void WindowManager::handle_incoming(ThreadQueue& queue, std::unique_lock<std::mutex>& lock) {
    auto sent = queue.incoming.front();
    queue.incoming.pop_front();
    sent->taken = true;
    if (!find_locked(sent->hwnd)) {
        abandon_sent_locked(sent);
        return;
    }
    queue.handling.push_back(sent);
    lock.unlock();
    LRESULT result = 0;
    if (has_hooks(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{sent->lParam, sent->wParam, sent->message, sent->hwnd};
        call_hooks(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp));
    }
    result = call_window(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    lock.lock();
    auto& h = queue.handling;
    h.erase(std::remove(h.begin(), h.end(), sent), h.end());
    finish_sent_locked(sent, result);
}

void WindowManager::finish_sent_locked(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
    if (sent->done)
        return;
    sent->done = true;
    sent->answered = true;
    sent->result = result;
    if (sent->notify)
        return;
    if (ThreadQueue* sender = find_queue_locked(sent->sender))
        sender->changed.notify_all();
}

void WindowManager::abandon_sent_locked(const std::shared_ptr<SentMessage>& sent) {
    if (sent->done)
        return;
    sent->done = true;
    if (sent->notify)
        return;
    if (ThreadQueue* sender = find_queue_locked(sent->sender))
        sender->changed.notify_all();
}

bool WindowManager::in_send() {
    std::lock_guard lock(mutex_);
    ThreadQueue* q = find_queue_locked(current_thread_id());
    return q && !q->handling.empty();
}

DWORD WindowManager::in_send_ex() {
    std::lock_guard lock(mutex_);
    ThreadQueue* q = find_queue_locked(current_thread_id());
    if (!q || q->handling.empty())
        return ISMEX_NOSEND;
    const auto& top = q->handling.back();
    DWORD r = top->notify ? ISMEX_NOTIFY : ISMEX_SEND;
    if (top->done)
        r |= ISMEX_REPLIED;
    return r;
}

bool WindowManager::reply(LRESULT result) {
    std::lock_guard lock(mutex_);
    ThreadQueue* q = find_queue_locked(current_thread_id());
    if (!q || q->handling.empty() || q->handling.back()->done)
        return false;
    finish_sent_locked(q->handling.back(), result);
    return true;
}

// ---- posting ----------------------------------------------------------------------------------

bool WindowManager::post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : top_levels())
            post(h, msg, wParam, lParam);
        return true;
    }
    if (!hwnd)
        return post_thread(current_thread_id(), msg, wParam, lParam);
    std::lock_guard lock(mutex_);
    auto w = find_locked(hwnd);
    ThreadQueue* q = w ? find_queue_locked(w->thread) : nullptr;
    if (!q || q->ended) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}, 0});
    wake_locked(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool WindowManager::post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mutex_);
    auto w = find_locked(hwnd);
    ThreadQueue* q = w ? find_queue_locked(w->thread) : nullptr;
    if (!q || q->ended) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    q->input.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}, 0});
    wake_locked(*q, is_key_message(msg) ? QS_KEY : QS_MOUSEBUTTON);
    return true;
}

bool WindowManager::post_input_sequence(const std::vector<MSG>& messages) {
    std::lock_guard lock(mutex_);
    std::vector<ThreadQueue*> queues;
    for (const auto& m : messages) {
        auto w = find_locked(m.hwnd);
        ThreadQueue* q = w ? find_queue_locked(w->thread) : nullptr;
        if (!q || q->ended) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        queues.push_back(q);
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        MSG m = messages[i];
        m.time = GetTickCount();
        queues[i]->input.push_back(m);
        wake_locked(*queues[i], is_key_message(m.message) ? QS_KEY : QS_MOUSEBUTTON);
    }
    return true;
}

bool WindowManager::post_thread(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mutex_);
    ThreadQueue* q = find_queue_locked(thread);
    if (!q && thread == current_thread_id())
        q = &queue_locked(thread);
    if (!q && process_.threads().find(thread))
        q = &queue_locked(thread);
    if (!q || q->ended) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {}, 0});
    wake_locked(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

void WindowManager::post_quit(int code) {
    std::lock_guard lock(mutex_);
    ThreadQueue& q = queue_locked(current_thread_id());
    q.quit = true;
    q.quit_code = code;
    wake_locked(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

// ---- retrieving -------------------------------------------------------------------------------

bool WindowManager::message_matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (min != 0 || max != 0) {
        UINT lo = min, hi = max ? max : ~0u;
        if (m.message < lo || m.message > hi)
            return false;
    }
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return m.hwnd == nullptr;
    return m.hwnd == filter || is_descendant_locked(filter, m.hwnd);
}

bool WindowManager::take_posted_locked(ThreadQueue& q, std::deque<MSG>& from, MSG* out, HWND filter,
                                       UINT min, UINT max, bool remove) {
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (!message_matches(*it, filter, min, max))
            continue;
        *out = *it;
        if (remove) {
            if (&from == &q.input)
                note_key_locked(q, *it);
            from.erase(it);
        }
        return true;
    }
    return false;
}

bool WindowManager::take_paint_locked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max) {
    MSG probe{nullptr, WM_PAINT, 0, 0, 0, {}, 0};
    const Window* best = nullptr;
    for (const auto& [k, w] : windows_) {
        if (w->thread != q.thread || !w->invalid || !w->alive)
            continue;
        if (!visible_with_ancestors_locked(w->handle))
            continue;
        probe.hwnd = w->handle;
        if (!message_matches(probe, filter, min, max))
            continue;
        if (!best || w->serial < best->serial)
            best = w.get();
    }
    if (!best)
        return false;
    *out = MSG{best->handle, WM_PAINT, 0, 0, GetTickCount(), {}, 0};
    return true;
}

bool WindowManager::take_timer_locked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max,
                                      bool remove) {
    auto now = Clock::now();
    for (auto& t : q.timers) {
        if (t.due > now)
            continue;
        MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {}, 0};
        if (!message_matches(m, filter, min, max))
            continue;
        *out = m;
        if (remove)
            t.due = now + std::chrono::milliseconds(t.elapse);
        return true;
    }
    return false;
}

void WindowManager::note_key_locked(ThreadQueue& q, const MSG& m) {
    int vk = static_cast<int>(m.wParam & 0xFF);
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            BYTE& s = q.keys[vk];
            if (!(s & 0x80))
                s ^= 0x01;
            s |= 0x80;
            if (vk == VK_LSHIFT || vk == VK_RSHIFT)
                q.keys[VK_SHIFT] |= 0x80;
            if (vk == VK_LCONTROL || vk == VK_RCONTROL)
                q.keys[VK_CONTROL] |= 0x80;
            if (vk == VK_LMENU || vk == VK_RMENU)
                q.keys[VK_MENU] |= 0x80;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            q.keys[vk] &= static_cast<BYTE>(~0x80);
            if (vk == VK_LSHIFT || vk == VK_RSHIFT)
                q.keys[VK_SHIFT] &= 0x7F;
            if (vk == VK_LCONTROL || vk == VK_RCONTROL)
                q.keys[VK_CONTROL] &= 0x7F;
            if (vk == VK_LMENU || vk == VK_RMENU)
                q.keys[VK_MENU] &= 0x7F;
            break;
        case WM_LBUTTONDOWN:
            q.keys[VK_LBUTTON] |= 0x80;
            break;
        case WM_LBUTTONUP:
            q.keys[VK_LBUTTON] &= 0x7F;
            break;
        default:
            break;
    }
}

int WindowManager::get_message(MSG* msg, HWND filter, UINT min, UINT max, UINT remove_flags,
                               bool wait) {
    const bool remove = (remove_flags & PM_REMOVE) != 0;
    const DWORD me = current_thread_id();
    int result = 0;
    {
        std::unique_lock lock(mutex_);
        if (filter && filter != reinterpret_cast<HWND>(-1) && !find_locked(filter)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        ThreadQueue& q = queue_locked(me);
        for (;;) {
            q.wake_bits = 0;
            if (q.signal_raised) {
                q.signal_raised = false;
                q.signal->set_signalled(false);
            }
            while (!q.incoming.empty())
                handle_incoming(q, lock);
            if (take_posted_locked(q, q.posted, msg, filter, min, max, remove)) {
                result = msg->message == WM_QUIT ? 2 : 1;
                break;
            }
            if (q.quit) {
                *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(),
                           {},      0};
                if (remove)
                    q.quit = false;
                result = 2;
                break;
            }
            if (take_posted_locked(q, q.input, msg, filter, min, max, remove)) {
                result = 1;
                break;
            }
            if (!q.incoming.empty())
                continue;
            if (take_paint_locked(q, msg, filter, min, max)) {
                result = 1;
                break;
            }
            if (take_timer_locked(q, msg, filter, min, max, remove)) {
                result = 1;
                break;
            }
            if (!wait)
                return 0;
            auto next_timer = Clock::time_point::max();
            for (const auto& t : q.timers)
                next_timer = std::min(next_timer, t.due);
            if (q.wake_bits == 0) {
                if (next_timer == Clock::time_point::max()) {
                    q.changed.wait(lock);
                } else {
                    q.changed.wait_until(lock, next_timer);
                }
            }
        }
        q.last = *msg;
    }
    if (has_hooks(WH_GETMESSAGE)) {
        call_hooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
                   reinterpret_cast<LPARAM>(msg));
    }
    return result == 2 ? 0 : 1;
}

DWORD WindowManager::msg_wait(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                              bool wait_all, DWORD timeout_ms, DWORD wake_mask, DWORD flags) {
    const DWORD me = current_thread_id();
    const DWORD n = static_cast<DWORD>(objects.size());
    std::shared_ptr<QueueSignal> signal;
    auto queue_ready = [&] {
        std::lock_guard lock(mutex_);
        ThreadQueue& q = queue_locked(me);
        signal = q.signal;
        if (q.wake_bits & wake_mask)
            return true;
        if (!q.incoming.empty() && (wake_mask & QS_SENDMESSAGE))
            return true;
        if (flags & MWMO_INPUTAVAILABLE) {
            if (!q.posted.empty() && (wake_mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)))
                return true;
            if (!q.input.empty() && (wake_mask & QS_INPUT))
                return true;
            if (q.quit && (wake_mask & QS_POSTMESSAGE))
                return true;
        }
        return false;
    };
    const bool forever = timeout_ms == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);
    for (;;) {
        if (queue_ready())
            return WAIT_OBJECT_0 + n;
        std::vector<std::shared_ptr<WaitableObject>> all = objects;
        DWORD remaining = INFINITE;
        if (!forever) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            remaining = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        }
        std::optional<size_t> index;
        if (wait_all && n > 0) {
            index = sim::wait_for(objects, true,
                                  remaining == INFINITE ? 20 : std::min<DWORD>(remaining, 20));
            if (index)
                return WAIT_OBJECT_0;
            if (!forever && Clock::now() >= deadline)
                return WAIT_TIMEOUT;
            continue;
        }
        all.push_back(signal);
        index = sim::wait_for(all, false, remaining);
        if (!index)
            return WAIT_TIMEOUT;
        if (*index < n)
            return WAIT_OBJECT_0 + static_cast<DWORD>(*index);
        if (queue_ready())
            return WAIT_OBJECT_0 + n;
        std::lock_guard lock(mutex_);
        queue_locked(me).wake_bits &= wake_mask;
    }
}

bool WindowManager::wait_message() {
    const DWORD me = current_thread_id();
    std::unique_lock lock(mutex_);
    ThreadQueue& q = queue_locked(me);
    for (;;) {
        bool handled = false;
        while (!q.incoming.empty()) {
            handle_incoming(q, lock);
            handled = true;
        }
        if (handled)
            return true;
        if (!q.posted.empty() || !q.input.empty() || q.quit || (q.wake_bits & ~QS_SENDMESSAGE)) {
            return true;
        }
        for (const auto& [k, w] : windows_) {
            if (w->thread == me && w->invalid && visible_with_ancestors_locked(w->handle)) {
                return true;
            }
        }
        auto next_timer = Clock::time_point::max();
        for (const auto& t : q.timers)
            next_timer = std::min(next_timer, t.due);
        if (next_timer <= Clock::now())
            return true;
        if (next_timer == Clock::time_point::max()) {
            q.changed.wait(lock);
        } else {
            q.changed.wait_until(lock, next_timer);
        }
    }
}

DWORD WindowManager::queue_status(UINT flags) {
    std::lock_guard lock(mutex_);
    ThreadQueue& q = queue_locked(current_thread_id());
    DWORD current = 0;
    if (!q.posted.empty() || q.quit)
        current |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const auto& m : q.input)
        current |= is_key_message(m.message) ? QS_KEY : QS_MOUSEBUTTON;
    if (!q.incoming.empty())
        current |= QS_SENDMESSAGE;
    for (const auto& [k, w] : windows_) {
        if (w->thread == q.thread && w->invalid)
            current |= QS_PAINT;
    }
    auto now = Clock::now();
    for (const auto& t : q.timers) {
        if (t.due <= now)
            current |= QS_TIMER;
    }
    DWORD fresh = q.wake_bits;
    q.wake_bits = 0;
    return MAKELONG(fresh & flags, current & flags);
}

LRESULT WindowManager::dispatch(const MSG& msg) {
    if (msg.message == WM_TIMER && msg.lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
        proc(msg.hwnd, WM_TIMER, msg.wParam, GetTickCount());
        return 0;
    }
    if (!msg.hwnd)
        return 0;
    if (!is_window(msg.hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return call_window(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

SHORT WindowManager::key_state(int vk) {
    std::lock_guard lock(mutex_);
    ThreadQueue& q = queue_locked(current_thread_id());
    auto it = q.keys.find(vk & 0xFF);
    BYTE s = it == q.keys.end() ? 0 : it->second;
    return static_cast<SHORT>(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

const MSG& WindowManager::last_message() {
    std::lock_guard lock(mutex_);
    return queue_locked(current_thread_id()).last;
}

UINT_PTR WindowManager::set_timer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::lock_guard lock(mutex_);
    DWORD thread = current_thread_id();
    if (hwnd) {
        auto w = find_locked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->thread != thread) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    ThreadQueue& q = queue_locked(thread);
    elapse = std::max<UINT>(elapse, 10);
    if (!hwnd)
        id = reinterpret_cast<UINT_PTR>(new_handle_locked());
    auto due = Clock::now() + std::chrono::milliseconds(elapse);
    for (auto& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t = Timer{hwnd, id, elapse, proc, due};
            return hwnd ? id : t.id;
        }
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
    q.changed.notify_all();
    return hwnd ? (id ? id : 1) : id;
}

bool WindowManager::kill_timer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(mutex_);
    ThreadQueue& q = queue_locked(current_thread_id());
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    q.timers.erase(it);
    return true;
}

UINT WindowManager::register_message(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    auto k = sim::to_upper(name);
    auto it = registered_messages_.find(k);
    if (it != registered_messages_.end())
        return it->second;
    UINT id = next_registered_message_++;
    registered_messages_.emplace(k, id);
    return id;
}

// ---- hooks ------------------------------------------------------------------------------------

HHOOK WindowManager::set_hook(int type, HOOKPROC proc, DWORD thread) {
    if (!proc || type < WH_MSGFILTER || type > WH_MOUSE_LL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    Hook hook{static_cast<HHOOK>(new_handle_locked()), type, proc, thread};
    hooks_.insert(hooks_.begin(), hook);  // the newest runs first
    return hook.handle;
}

bool WindowManager::unhook(HHOOK hook) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks_.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return false;
    }
    hooks_.erase(it);
    return true;
}

bool WindowManager::has_hooks(int type) {
    std::lock_guard lock(mutex_);
    const DWORD me = current_thread_id();
    return std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook& h) {
        return h.type == type && (h.thread == 0 || h.thread == me);
    });
}

LRESULT WindowManager::call_hooks(int type, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        const DWORD me = current_thread_id();
        for (const auto& h : hooks_) {
            if (h.type == type && (h.thread == 0 || h.thread == me)) {
                proc = h.proc;
                break;
            }
        }
    }
    return proc ? proc(code, wParam, lParam) : 0;
}

LRESULT WindowManager::call_next_hook(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        const DWORD me = current_thread_id();
        auto it = std::find_if(hooks_.begin(), hooks_.end(),
                               [&](const Hook& h) { return h.handle == hook; });
        if (it == hooks_.end())
            return 0;
        int type = it->type;
        for (++it; it != hooks_.end(); ++it) {
            if (it->type == type && (it->thread == 0 || it->thread == me)) {
                proc = it->proc;
                break;
            }
        }
    }
    return proc ? proc(code, wParam, lParam) : 0;
}

// ---- records ----------------------------------------------------------------------------------

void WindowManager::record_message_box(HWND box, std::u16string text, std::u16string caption,
                                       UINT type, HWND owner) {
    std::lock_guard lock(mutex_);
    message_boxes_.push_back(MessageBoxRecord{box, std::move(text), std::move(caption), type, owner,
                                              current_thread_id(), now_ms(), 0});
}

void WindowManager::record_message_box_result(HWND box, int result) {
    std::lock_guard lock(mutex_);
    for (auto& r : message_boxes_) {
        if (r.hwnd == box)
            r.result = result;
    }
}

std::vector<WindowRecord> WindowManager::window_records() {
    std::lock_guard lock(mutex_);
    return window_records_;
}

std::vector<MessageBoxRecord> WindowManager::message_box_records() {
    std::lock_guard lock(mutex_);
    return message_boxes_;
}

std::vector<IconDrawRecord> WindowManager::icon_draws() {
    std::lock_guard lock(mutex_);
    return icon_draws_;
}

std::vector<ControlRecord> WindowManager::control_records() {
    std::lock_guard lock(mutex_);
    return controls_;
}

std::vector<SystemMenuRecord> WindowManager::system_menu_records() {
    std::lock_guard lock(mutex_);
    return system_menus_;
}

void WindowManager::forget_window_record(HWND hwnd) {
    std::lock_guard lock(mutex_);
    window_records_.erase(std::remove_if(window_records_.begin(), window_records_.end(),
                                         [&](const WindowRecord& r) { return r.hwnd == hwnd; }),
                          window_records_.end());
}

std::vector<HWND> WindowManager::live_message_boxes() {
    std::lock_guard lock(mutex_);
    std::vector<HWND> boxes;
    for (HWND h : top_levels_) {
        auto w = find_locked(h);
        if (w && w->dialog && w->dialog->message_box && !w->destroying)
            boxes.push_back(h);
    }
    return boxes;
}

}  // namespace sim::user

// ---- the platform's internal interface --------------------------------------------------------

namespace sim {

void broadcast_send(UINT msg, WPARAM wParam, LPARAM lParam) {
    broadcast_send(Process::current(), msg, wParam, lParam);
}

void broadcast_send(Process& process, UINT msg, WPARAM wParam, LPARAM lParam) {
    process.subsystem<user::WindowManager>().broadcast(msg, wParam, lParam, std::nullopt);
}

namespace user {

bool attach_object(HWND hwnd, std::shared_ptr<void> object) {
    auto& wm = WindowManager::current();
    std::shared_ptr<void> previous;
    std::lock_guard lock(wm.mutex());
    auto w = wm.find_locked(hwnd);
    if (!w)
        return false;
    previous = std::move(w->object);
    w->object = std::move(object);
    return true;
}

std::shared_ptr<void> attached_object(HWND hwnd) {
    auto& wm = WindowManager::current();
    std::lock_guard lock(wm.mutex());
    auto w = wm.find_locked(hwnd);
    return w ? w->object : nullptr;
}

std::vector<WindowRecord> window_records() {
    return WindowManager::current().window_records();
}
std::vector<MessageBoxRecord> message_box_records() {
    return WindowManager::current().message_box_records();
}
std::vector<IconDrawRecord> icon_draws() {
    return WindowManager::current().icon_draws();
}
std::vector<ControlRecord> control_records() {
    return WindowManager::current().control_records();
}
std::vector<SystemMenuRecord> system_menu_records() {
    return WindowManager::current().system_menu_records();
}
std::optional<IconInfo> icon_info(HICON icon) {
    auto i = WindowManager::current().icon(icon);
    if (!i)
        return std::nullopt;
    return IconInfo{i->name, i->width, i->height, i->system};
}

}  // namespace user
}  // namespace sim
