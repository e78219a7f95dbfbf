// Menus: their items, submenus, the windows' system menus and the record of those.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handle_space.h"
#include "sim/user.h"
#include "user_objects.h"

namespace sim::user {

// The process's menus. Each method takes the menus' lock itself and, like the menu call of the
// same meaning, sets ERROR_INVALID_MENU_HANDLE for an unknown menu. An item is named by its
// position (MF_BYPOSITION in flags) or by its command, looked for in the menu and, depth first,
// its submenus. Every edit of a system menu renews its record.
class Menus {
public:
    explicit Menus(HandleSpace& handles) : handles_(handles) {}

    HMENU create(bool popup);
    bool is_menu(HMENU menu) const;
    // Destroys the menu and its submenus; the system menus among them, with their windows, are
    // added to *system_menus. False for an unknown menu.
    bool destroy(HMENU menu, std::vector<std::pair<HWND, HMENU>>* system_menus);

    // ---- items
    bool append(HMENU menu, MenuItem item);
    // Before the item named; by position, a position past the end appends. False with
    // ERROR_MENU_ITEM_NOT_FOUND for no such command.
    bool insert(HMENU menu, UINT position, UINT flags, MenuItem item);
    bool modify(HMENU menu, UINT position, UINT flags, MenuItem item);
    // Takes the item out; its submenu, which stays, in *submenu.
    bool remove(HMENU menu, UINT position, UINT flags, HMENU* submenu);
    // -1 for an unknown menu.
    int item_count(HMENU menu) const;
    // GetMenuItemID: 0 for a separator, -1 for a submenu or no item.
    UINT item_id(HMENU menu, int position) const;
    // GetMenuState: the item's state flags; for a submenu, its item count in the high byte. -1
    // for no item.
    UINT item_state(HMENU menu, UINT item, UINT flags) const;
    // GetMenuString: the text copied into the buffer (cut to fit) or, without a buffer, its
    // length.
    int item_text(HMENU menu, UINT item, UINT flags, LPWSTR buffer, int size) const;
    // EnableMenuItem and CheckMenuItem: the item's state before, -1 for no item.
    int enable_item(HMENU menu, UINT item, UINT flags);
    DWORD check_item(HMENU menu, UINT item, UINT flags);
    HMENU submenu(HMENU menu, int position) const;
    // The flags of the item with the command, without looking into submenus.
    std::optional<UINT> command_flags(HMENU menu, UINT command) const;

    // ---- system menus
    // A system menu of the standard items for a window of this style.
    HMENU create_system_menu(HWND owner, DWORD style);
    // The record of a window whose system menu was reverted to the standard one.
    void record_standard_system_menu(HWND owner, DWORD style);
    // A window's system menu goes without its submenus.
    void erase_system_menu(HMENU menu);
    // Grays the commands that a window minimised, maximised or restored (size_state 0) cannot
    // use, and enables the others.
    void gray_for_size_state(HMENU menu, DWORD size_state);
    std::vector<SystemMenuRecord> records() const;

private:
    Menu* find_locked(HMENU menu);
    const Menu* find_locked(HMENU menu) const;
    // The item's menu and index; null when there is none (the last error is then set only for an
    // unknown menu).
    std::pair<Menu*, size_t> item_locked(HMENU menu, UINT item, UINT flags);
    std::pair<const Menu*, size_t> item_locked(HMENU menu, UINT item, UINT flags) const;
    // The same, with the last error set when there is none: ERROR_INVALID_MENU_HANDLE for an
    // unknown menu, ERROR_MENU_ITEM_NOT_FOUND for no such item.
    std::pair<Menu*, size_t> found_item_locked(HMENU menu, UINT item, UINT flags);
    std::pair<const Menu*, size_t> found_item_locked(HMENU menu, UINT item, UINT flags) const;
    bool destroy_locked(HMENU menu, std::vector<std::pair<HWND, HMENU>>* system_menus);
    void changed_locked(const Menu& menu);

    HandleSpace& handles_;
    mutable std::mutex mutex_;
    std::map<uintptr_t, Menu> menus_;
    std::vector<SystemMenuRecord> records_;
};

// The standard system menu texts and commands.
void fill_system_menu(Menu& menu, DWORD style);

}  // namespace sim::user
