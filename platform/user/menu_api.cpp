// Menus and the window's system menu: the API over the window manager's menus.
#include <windows.h>

#include <algorithm>

#include "user_errors.h"
#include "window_manager.h"

using sim::user::Menu;
using sim::user::MenuItem;
using sim::user::wm;

namespace {

MenuItem make_item(UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    item.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) {
        item.submenu = reinterpret_cast<HMENU>(id);
        item.id = static_cast<UINT_PTR>(-1);
    } else {
        item.id = id;
    }
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text)
        item.text = text;
    return item;
}

}  // namespace

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    return wm().system_menu(hWnd, bRevert != FALSE);
}

HMENU WINAPI CreateMenu() {
    return wm().create_menu(false);
}

HMENU WINAPI CreatePopupMenu() {
    return wm().create_menu(true);
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    return wm().destroy_menu(hMenu) ? TRUE : FALSE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    bool found = wm().with_menu(hMenu, [](Menu&) {});
    return found ? TRUE : FALSE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    return wm().with_menu(
               hMenu, [&](Menu& m) { m.items.push_back(make_item(uFlags, uIDNewItem, lpNewItem)); })
               ? TRUE
               : FALSE;
}

BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCWSTR lpNewItem) {
    const MenuItem item = make_item(uFlags, uIDNewItem, lpNewItem);
    if (uFlags & MF_BYPOSITION) {
        // A position past the end (-1 among them) appends.
        return wm().with_menu(hMenu,
                              [&](Menu& m) {
                                  const size_t at = std::min<size_t>(uPosition, m.items.size());
                                  m.items.insert(m.items.begin() + static_cast<long>(at), item);
                              })
                   ? TRUE
                   : FALSE;
    }
    bool ok = false;
    bool found =
        wm().with_menu_item(hMenu, uPosition, uFlags, [&](Menu& m, size_t at, const Menu*) {
            m.items.insert(m.items.begin() + static_cast<long>(at), item);
            ok = true;
        });
    if (found && !ok)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCWSTR lpNewItem) {
    bool ok = false;
    bool found = wm().with_menu_item(hMnu, uPosition, uFlags, [&](Menu& m, size_t at, const Menu*) {
        m.items[at] = make_item(uFlags, uIDNewItem, lpNewItem);
        ok = true;
    });
    if (found && !ok)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return ok ? TRUE : FALSE;
}

namespace {

// Takes an item out of its menu; its submenu, if any, is returned in *submenu.
BOOL remove_item(HMENU menu, UINT position, UINT flags, HMENU* submenu) {
    bool ok = false;
    bool found = wm().with_menu_item(menu, position, flags, [&](Menu& m, size_t at, const Menu*) {
        *submenu = m.items[at].submenu;
        m.items.erase(m.items.begin() + static_cast<long>(at));
        ok = true;
    });
    if (found && !ok)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return ok ? TRUE : FALSE;
}

}  // namespace

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    HMENU sub = nullptr;
    return remove_item(hMenu, uPosition, uFlags, &sub);
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    HMENU sub = nullptr;
    BOOL ok = remove_item(hMenu, uPosition, uFlags, &sub);
    if (ok && sub)
        DestroyMenu(sub);
    return ok;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    int count = -1;
    wm().with_menu(hMenu, [&](Menu& m) { count = static_cast<int>(m.items.size()); });
    return count;
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    UINT id = static_cast<UINT>(-1);
    wm().with_menu(hMenu, [&](Menu& m) {
        if (nPos < 0 || static_cast<size_t>(nPos) >= m.items.size())
            return;
        const auto& item = m.items[static_cast<size_t>(nPos)];
        if (item.flags & MF_POPUP)
            return;
        id = (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
    });
    return id;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    UINT state = static_cast<UINT>(-1);
    wm().with_menu_item(hMenu, uId, uFlags, [&](Menu& m, size_t at, const Menu* submenu) {
        const auto& item = m.items[at];
        state = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP |
                              MF_HILITE | MF_DEFAULT | MF_MENUBARBREAK | MF_MENUBREAK);
        // An item that opens a submenu: its flags in the low byte, the submenu's item count in
        // the high byte.
        if (item.flags & MF_POPUP)
            state = (state & 0xFF) | (submenu ? static_cast<UINT>(submenu->items.size()) << 8 : 0);
    });
    return state;
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
    int length = 0;
    bool found_item = false;
    bool found = wm().with_menu_item(hMenu, uIDItem, flags, [&](Menu& m, size_t at, const Menu*) {
        found_item = true;
        const auto& text = m.items[at].text;
        length = static_cast<int>(text.size());
        if (lpString && cchMax > 0) {
            int n = std::min(length, cchMax - 1);
            std::copy_n(text.data(), n, lpString);
            lpString[n] = 0;
            length = n;
        }
    });
    if (found && !found_item)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return length;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    int previous = -1;
    wm().with_menu_item(hMenu, uIDEnableItem, uEnable, [&](Menu& m, size_t at, const Menu*) {
        auto& item = m.items[at];
        previous = static_cast<int>(item.flags & (MF_GRAYED | MF_DISABLED));
        item.flags =
            (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    });
    return previous;
}

DWORD WINAPI CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck) {
    DWORD previous = static_cast<DWORD>(-1);
    wm().with_menu_item(hmenu, uIDCheckItem, uCheck, [&](Menu& m, size_t at, const Menu*) {
        auto& item = m.items[at];
        previous = item.flags & MF_CHECKED;
        item.flags = (item.flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    });
    return previous;
}

HMENU WINAPI GetMenu(HWND hWnd) {
    return wm().window_menu(hWnd);
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    HMENU sub = nullptr;
    wm().with_menu(hMenu, [&](Menu& m) {
        if (nPos >= 0 && static_cast<size_t>(nPos) < m.items.size()) {
            sub = m.items[static_cast<size_t>(nPos)].submenu;
        }
    });
    return sub;
}
