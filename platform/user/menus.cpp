// The window manager's menus: making and destroying them, a window's system menu and its record.
#include "window_manager.h"

#include <algorithm>

#include "user_errors.h"

namespace sim::user {

void fill_system_menu(Menu& menu, DWORD style) {
    auto add = [&](UINT id, const char16_t* text, UINT flags = MF_STRING) {
        menu.items.push_back(MenuItem{flags, id, text, nullptr});
    };
    const bool minimized = (style & WS_MINIMIZE) != 0;
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    const bool sized = minimized || maximized;
    // Items a window's styles cannot use are left out: Restore without a minimise or maximise
    // box, Size without a sizing frame, the boxes' own commands without the boxes.
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        add(SC_RESTORE, u"&Restore", sized ? MF_STRING : MF_STRING | MF_GRAYED);
    }
    add(SC_MOVE, u"&Move", sized ? MF_STRING | MF_GRAYED : MF_STRING);
    if (style & WS_THICKFRAME)
        add(SC_SIZE, u"&Size", sized ? MF_STRING | MF_GRAYED : MF_STRING);
    if (style & WS_MINIMIZEBOX) {
        add(SC_MINIMIZE, u"Mi&nimize", minimized ? MF_STRING | MF_GRAYED : MF_STRING);
    }
    if (style & WS_MAXIMIZEBOX) {
        add(SC_MAXIMIZE, u"Ma&ximize", maximized ? MF_STRING | MF_GRAYED : MF_STRING);
    }
    add(0, u"", MF_SEPARATOR);
    add(SC_CLOSE, u"&Close");
}

HMENU WindowManager::create_menu(bool popup) {
    std::lock_guard lock(mutex_);
    HMENU h = static_cast<HMENU>(new_handle_locked());
    Menu menu;
    menu.handle = h;
    menu.popup = popup;
    menus_.emplace(key(h), std::move(menu));
    return h;
}

bool WindowManager::destroy_menu(HMENU menu) {
    std::lock_guard lock(mutex_);
    if (!destroy_menu_locked(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    return true;
}

// A menu goes with its submenus.
bool WindowManager::destroy_menu_locked(HMENU menu) {
    auto it = menus_.find(key(menu));
    if (it == menus_.end())
        return false;
    std::vector<HMENU> subs;
    for (const auto& item : it->second.items) {
        if (item.submenu)
            subs.push_back(item.submenu);
    }
    if (HWND owner = it->second.system_of) {
        if (auto w = find_locked(owner)) {
            if (w->system_menu == menu)
                w->system_menu = nullptr;
        }
    }
    menus_.erase(it);
    for (HMENU s : subs)
        destroy_menu_locked(s);
    return true;
}

HMENU WindowManager::system_menu(HWND hwnd, bool revert) {
    std::lock_guard lock(mutex_);
    auto w = window_locked(hwnd);
    if (!w)
        return nullptr;
    if (revert) {
        if (w->system_menu) {
            menus_.erase(key(w->system_menu));
            w->system_menu = nullptr;
        }
        Menu standard;
        standard.system_of = hwnd;
        fill_system_menu(standard, w->style);
        menu_changed_locked(standard);
        return nullptr;
    }
    if (!(w->style & WS_SYSMENU))
        return nullptr;
    if (!w->system_menu) {
        HMENU h = static_cast<HMENU>(new_handle_locked());
        Menu menu;
        menu.handle = h;
        menu.popup = true;
        menu.system_of = hwnd;
        fill_system_menu(menu, w->style);
        menu_changed_locked(menu);
        menus_.emplace(key(h), std::move(menu));
        w->system_menu = h;
    }
    return w->system_menu;
}

bool WindowManager::with_menu(HMENU menu, const std::function<void(Menu&)>& f) {
    std::lock_guard lock(mutex_);
    auto it = menus_.find(key(menu));
    if (it == menus_.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    f(it->second);
    menu_changed_locked(it->second);
    return true;
}

bool WindowManager::with_menu_item(HMENU menu, UINT item, UINT flags,
                                   const std::function<void(Menu&, size_t, const Menu*)>& f) {
    std::lock_guard lock(mutex_);
    auto it = menus_.find(key(menu));
    if (it == menus_.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    auto submenu_of = [&](const MenuItem& i) -> Menu* {
        if (!i.submenu)
            return nullptr;
        auto sub = menus_.find(key(i.submenu));
        return sub == menus_.end() ? nullptr : &sub->second;
    };
    if (flags & MF_BYPOSITION) {
        Menu& m = it->second;
        if (item < m.items.size()) {
            f(m, item, submenu_of(m.items[item]));
            menu_changed_locked(m);
        }
        return true;
    }
    // By command: the first item with the id, looking into each submenu where it stands. The
    // depth is limited so that a menu that holds itself cannot loop.
    std::function<bool(Menu&, int)> search = [&](Menu& m, int depth) {
        for (size_t i = 0; i < m.items.size(); ++i) {
            const MenuItem& candidate = m.items[i];
            if (candidate.flags & MF_POPUP) {
                Menu* sub = submenu_of(candidate);
                if (sub && depth < 16 && search(*sub, depth + 1))
                    return true;
            } else if (!(candidate.flags & MF_SEPARATOR) && candidate.id == item) {
                f(m, i, nullptr);
                menu_changed_locked(m);
                return true;
            }
        }
        return false;
    };
    search(it->second, 0);
    return true;
}

const Menu* WindowManager::find_menu_locked(HMENU menu) const {
    auto it = menus_.find(key(menu));
    return it == menus_.end() ? nullptr : &it->second;
}

void WindowManager::menu_changed_locked(Menu& menu) {
    if (!menu.system_of)
        return;
    SystemMenuRecord record{menu.system_of, {}, {}};
    for (const auto& item : menu.items) {
        record.items.push_back((item.flags & MF_SEPARATOR) ? std::u16string() : item.text);
        record.ids.push_back(static_cast<UINT>(item.id));
    }
    for (auto& r : system_menus_) {
        if (r.hwnd == menu.system_of) {
            r = std::move(record);
            return;
        }
    }
    system_menus_.push_back(std::move(record));
}

}  // namespace sim::user
