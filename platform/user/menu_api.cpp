// Menus and the window's system menu: the API over the window manager's menus.
#include <windows.h>

#include <algorithm>

#include "user_errors.h"
#include "window_manager.h"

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
    return wm().menus().create(false);
}

HMENU WINAPI CreatePopupMenu() {
    return wm().menus().create(true);
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    return wm().destroy_menu(hMenu) ? TRUE : FALSE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    if (wm().menus().is_menu(hMenu))
        return TRUE;
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    return wm().menus().append(hMenu, make_item(uFlags, uIDNewItem, lpNewItem)) ? TRUE : FALSE;
}

BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCWSTR lpNewItem) {
    return wm().menus().insert(hMenu, uPosition, uFlags, make_item(uFlags, uIDNewItem, lpNewItem))
               ? TRUE
               : FALSE;
}

BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCWSTR lpNewItem) {
    return wm().menus().modify(hMnu, uPosition, uFlags, make_item(uFlags, uIDNewItem, lpNewItem))
               ? TRUE
               : FALSE;
}

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    HMENU sub = nullptr;
    return wm().menus().remove(hMenu, uPosition, uFlags, &sub) ? TRUE : FALSE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    HMENU sub = nullptr;
    if (!wm().menus().remove(hMenu, uPosition, uFlags, &sub))
        return FALSE;
    if (sub)
        DestroyMenu(sub);
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    return wm().menus().item_count(hMenu);
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    return wm().menus().item_id(hMenu, nPos);
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    return wm().menus().item_state(hMenu, uId, uFlags);
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
    return wm().menus().item_text(hMenu, uIDItem, flags, lpString, cchMax);
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    return wm().menus().enable_item(hMenu, uIDEnableItem, uEnable);
}

DWORD WINAPI CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck) {
    return wm().menus().check_item(hmenu, uIDCheckItem, uCheck);
}

HMENU WINAPI GetMenu(HWND hWnd) {
    return wm().window_menu(hWnd);
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    return wm().menus().submenu(hMenu, nPos);
}
