// Menus: making and destroying them, their items, a window's system menu and its record.
#include "menus.h"

#include <algorithm>
#include <functional>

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

HMENU Menus::create(bool popup) {
    std::lock_guard lock(mutex_);
    HMENU h = static_cast<HMENU>(handles_.next());
    Menu menu;
    menu.handle = h;
    menu.popup = popup;
    menus_.emplace(key(h), std::move(menu));
    return h;
}

bool Menus::is_menu(HMENU menu) const {
    std::lock_guard lock(mutex_);
    return find_locked(menu) != nullptr;
}

bool Menus::destroy(HMENU menu, std::vector<std::pair<HWND, HMENU>>* system_menus) {
    std::lock_guard lock(mutex_);
    if (!destroy_locked(menu, system_menus)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    return true;
}

// A menu goes with its submenus.
bool Menus::destroy_locked(HMENU menu, std::vector<std::pair<HWND, HMENU>>* system_menus) {
    auto it = menus_.find(key(menu));
    if (it == menus_.end())
        return false;
    std::vector<HMENU> subs;
    for (const auto& item : it->second.items) {
        if (item.submenu)
            subs.push_back(item.submenu);
    }
    if (HWND owner = it->second.system_of; owner && system_menus)
        system_menus->emplace_back(owner, menu);
    menus_.erase(it);
    for (HMENU s : subs)
        destroy_locked(s, system_menus);
    return true;
}

Menu* Menus::find_locked(HMENU menu) {
    auto it = menus_.find(key(menu));
    return it == menus_.end() ? nullptr : &it->second;
}

const Menu* Menus::find_locked(HMENU menu) const {
    auto it = menus_.find(key(menu));
    return it == menus_.end() ? nullptr : &it->second;
}

std::pair<Menu*, size_t> Menus::item_locked(HMENU menu, UINT item, UINT flags) {
    Menu* m = find_locked(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return {nullptr, 0};
    }
    if (flags & MF_BYPOSITION) {
        if (item < m->items.size())
            return {m, item};
        return {nullptr, 0};
    }
    // By command: the first item with the id, looking into each submenu where it stands. The
    // depth is limited so that a menu that holds itself cannot loop.
    std::function<std::pair<Menu*, size_t>(Menu&, int)> search = [&](Menu& in, int depth) {
        for (size_t i = 0; i < in.items.size(); ++i) {
            const MenuItem& candidate = in.items[i];
            if (candidate.flags & MF_POPUP) {
                Menu* sub = candidate.submenu ? find_locked(candidate.submenu) : nullptr;
                if (sub && depth < 16) {
                    if (auto found = search(*sub, depth + 1); found.first)
                        return found;
                }
            } else if (!(candidate.flags & MF_SEPARATOR) && candidate.id == item) {
                return std::pair<Menu*, size_t>{&in, i};
            }
        }
        return std::pair<Menu*, size_t>{nullptr, 0};
    };
    return search(*m, 0);
}

std::pair<const Menu*, size_t> Menus::item_locked(HMENU menu, UINT item, UINT flags) const {
    return const_cast<Menus*>(this)->item_locked(menu, item, flags);
}

std::pair<Menu*, size_t> Menus::found_item_locked(HMENU menu, UINT item, UINT flags) {
    if (!find_locked(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return {nullptr, 0};
    }
    auto found = item_locked(menu, item, flags);
    if (!found.first)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found;
}

std::pair<const Menu*, size_t> Menus::found_item_locked(HMENU menu, UINT item, UINT flags) const {
    return const_cast<Menus*>(this)->found_item_locked(menu, item, flags);
}

bool Menus::append(HMENU menu, MenuItem item) {
    std::lock_guard lock(mutex_);
    Menu* m = find_locked(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    m->items.push_back(std::move(item));
    changed_locked(*m);
    return true;
}

bool Menus::insert(HMENU menu, UINT position, UINT flags, MenuItem item) {
    std::lock_guard lock(mutex_);
    if (flags & MF_BYPOSITION) {
        Menu* m = find_locked(menu);
        if (!m) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        // A position past the end (-1 among them) appends.
        const size_t at = std::min<size_t>(position, m->items.size());
        m->items.insert(m->items.begin() + static_cast<long>(at), std::move(item));
        changed_locked(*m);
        return true;
    }
    auto [m, at] = found_item_locked(menu, position, flags);
    if (!m)
        return false;
    m->items.insert(m->items.begin() + static_cast<long>(at), std::move(item));
    changed_locked(*m);
    return true;
}

bool Menus::modify(HMENU menu, UINT position, UINT flags, MenuItem item) {
    std::lock_guard lock(mutex_);
    auto [m, at] = found_item_locked(menu, position, flags);
    if (!m)
        return false;
    m->items[at] = std::move(item);
    changed_locked(*m);
    return true;
}

bool Menus::remove(HMENU menu, UINT position, UINT flags, HMENU* submenu) {
    std::lock_guard lock(mutex_);
    auto [m, at] = found_item_locked(menu, position, flags);
    if (!m)
        return false;
    *submenu = m->items[at].submenu;
    m->items.erase(m->items.begin() + static_cast<long>(at));
    changed_locked(*m);
    return true;
}

int Menus::item_count(HMENU menu) const {
    std::lock_guard lock(mutex_);
    const Menu* m = find_locked(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT Menus::item_id(HMENU menu, int position) const {
    std::lock_guard lock(mutex_);
    const Menu* m = find_locked(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return static_cast<UINT>(-1);
    }
    if (position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const auto& item = m->items[static_cast<size_t>(position)];
    if (item.flags & MF_POPUP)
        return static_cast<UINT>(-1);
    return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

UINT Menus::item_state(HMENU menu, UINT item_name, UINT flags) const {
    std::lock_guard lock(mutex_);
    auto [m, at] = item_locked(menu, item_name, flags);
    if (!m)
        return static_cast<UINT>(-1);
    const auto& item = m->items[at];
    UINT state = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP |
                               MF_HILITE | MF_DEFAULT | MF_MENUBARBREAK | MF_MENUBREAK);
    // An item that opens a submenu: its flags in the low byte, the submenu's item count in the
    // high byte.
    if (item.flags & MF_POPUP) {
        const Menu* sub = item.submenu ? find_locked(item.submenu) : nullptr;
        state = (state & 0xFF) | (sub ? static_cast<UINT>(sub->items.size()) << 8 : 0);
    }
    return state;
}

int Menus::item_text(HMENU menu, UINT item, UINT flags, LPWSTR buffer, int size) const {
    std::lock_guard lock(mutex_);
    auto [m, at] = found_item_locked(menu, item, flags);
    if (!m)
        return 0;
    const auto& text = m->items[at].text;
    int length = static_cast<int>(text.size());
    if (buffer && size > 0) {
        int n = std::min(length, size - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = 0;
        length = n;
    }
    return length;
}

int Menus::enable_item(HMENU menu, UINT item_name, UINT flags) {
    std::lock_guard lock(mutex_);
    auto [m, at] = item_locked(menu, item_name, flags);
    if (!m)
        return -1;
    auto& item = m->items[at];
    const int previous = static_cast<int>(item.flags & (MF_GRAYED | MF_DISABLED));
    item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    changed_locked(*m);
    return previous;
}

DWORD Menus::check_item(HMENU menu, UINT item_name, UINT flags) {
    std::lock_guard lock(mutex_);
    auto [m, at] = item_locked(menu, item_name, flags);
    if (!m)
        return static_cast<DWORD>(-1);
    auto& item = m->items[at];
    const DWORD previous = item.flags & MF_CHECKED;
    item.flags = (item.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    changed_locked(*m);
    return previous;
}

HMENU Menus::submenu(HMENU menu, int position) const {
    std::lock_guard lock(mutex_);
    const Menu* m = find_locked(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    if (position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].submenu;
}

std::optional<UINT> Menus::command_flags(HMENU menu, UINT command) const {
    std::lock_guard lock(mutex_);
    const Menu* m = find_locked(menu);
    if (!m)
        return std::nullopt;
    std::optional<UINT> flags;
    for (const auto& item : m->items) {
        if (item.id == command && !(item.flags & (MF_SEPARATOR | MF_POPUP)))
            flags = item.flags;
    }
    return flags;
}

// ---- system menus -----------------------------------------------------------------------------

HMENU Menus::create_system_menu(HWND owner, DWORD style) {
    std::lock_guard lock(mutex_);
    HMENU h = static_cast<HMENU>(handles_.next());
    Menu menu;
    menu.handle = h;
    menu.popup = true;
    menu.system_of = owner;
    fill_system_menu(menu, style);
    changed_locked(menu);
    menus_.emplace(key(h), std::move(menu));
    return h;
}

void Menus::record_standard_system_menu(HWND owner, DWORD style) {
    std::lock_guard lock(mutex_);
    Menu standard;
    standard.system_of = owner;
    fill_system_menu(standard, style);
    changed_locked(standard);
}

void Menus::erase_system_menu(HMENU menu) {
    std::lock_guard lock(mutex_);
    menus_.erase(key(menu));
}

void Menus::gray_for_size_state(HMENU menu, DWORD size_state) {
    std::lock_guard lock(mutex_);
    Menu* m = find_locked(menu);
    if (!m)
        return;
    for (auto& item : m->items) {
        bool gray = false;
        if (item.id == SC_RESTORE)
            gray = size_state == 0;
        if (item.id == SC_MINIMIZE)
            gray = size_state == WS_MINIMIZE;
        if (item.id == SC_MAXIMIZE)
            gray = size_state == WS_MAXIMIZE;
        if (item.id == SC_MOVE || item.id == SC_SIZE)
            gray = size_state != 0;
        if (item.id == SC_RESTORE || item.id == SC_MINIMIZE || item.id == SC_MAXIMIZE ||
            item.id == SC_MOVE || item.id == SC_SIZE) {
            item.flags = gray ? (item.flags | MF_GRAYED) : (item.flags & ~MF_GRAYED);
        }
    }
    changed_locked(*m);
}

std::vector<SystemMenuRecord> Menus::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void Menus::changed_locked(const Menu& menu) {
    if (!menu.system_of)
        return;
    SystemMenuRecord record{menu.system_of, {}, {}};
    for (const auto& item : menu.items) {
        record.items.push_back((item.flags & MF_SEPARATOR) ? std::u16string() : item.text);
        record.ids.push_back(static_cast<UINT>(item.id));
    }
    for (auto& r : records_) {
        if (r.hwnd == menu.system_of) {
            r = std::move(record);
            return;
        }
    }
    records_.push_back(std::move(record));
}

}  // namespace sim::user
