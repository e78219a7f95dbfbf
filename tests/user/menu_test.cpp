// Menus: items found by command in submenus, a submenu's state, a window's menu going with it, a
// system menu destroyed while its window stays.
#include "user_fixture.h"

namespace user_tests {
namespace {

class MenuTest : public UserTest {};

// A bar with a File popup (New 201, Open 202) and an item of its own (Help 300).
struct Bar {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    Bar() {
        AppendMenuW(file, MF_STRING, 201, u"New");
        AppendMenuW(file, MF_STRING, 202, u"Open");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
        AppendMenuW(bar, MF_STRING, 300, u"&Help");
    }
};

// By command, an item is found in the menu's submenus as well; by position only in the menu.
TEST_F(MenuTest, ByCommandTheFunctionsLookIntoSubmenus) {
    Bar m;
    WCHAR text[16];
    EXPECT_EQ(GetMenuStringW(m.bar, 202, text, 16, MF_BYCOMMAND), 4);
    EXPECT_EQ(std::u16string(text), u"Open");
    EXPECT_EQ(EnableMenuItem(m.bar, 202, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(m.file, 202, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(m.bar, 201, MF_BYCOMMAND | MF_CHECKED),
              static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(m.bar, 201, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(ModifyMenuW(m.bar, 201, MF_BYCOMMAND | MF_STRING, 203, u"Renamed"));
    EXPECT_EQ(GetMenuItemID(m.file, 0), 203u);
    EXPECT_TRUE(InsertMenuW(m.bar, 203, MF_BYCOMMAND | MF_STRING, 200, u"First"));
    EXPECT_EQ(GetMenuItemID(m.file, 0), 200u);
    EXPECT_TRUE(DeleteMenu(m.bar, 202, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(m.file), 2);
    EXPECT_EQ(GetMenuItemCount(m.bar), 2);
    EXPECT_EQ(GetMenuState(m.bar, 1, MF_BYPOSITION), 0u);
    EXPECT_EQ(GetMenuState(m.bar, 2, MF_BYPOSITION), static_cast<UINT>(-1));
    SetLastError(0);
    EXPECT_FALSE(RemoveMenu(m.bar, 999, MF_BYCOMMAND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
    DestroyMenu(m.bar);
}

// An item that opens a submenu: its flags in the low byte, the submenu's count in the high one.
TEST_F(MenuTest, TheStateOfAPopupItemCountsItsSubmenu) {
    Bar m;
    EXPECT_EQ(GetMenuState(m.bar, 0, MF_BYPOSITION), (2u << 8) | MF_POPUP);
    EnableMenuItem(m.bar, 0, MF_BYPOSITION | MF_GRAYED);
    AppendMenuW(m.file, MF_SEPARATOR, 0, nullptr);
    EXPECT_EQ(GetMenuState(m.bar, 0, MF_BYPOSITION), (3u << 8) | MF_POPUP | MF_GRAYED);
    DestroyMenu(m.bar);
}

// DestroyWindow destroys the window's menu and its submenus.
TEST_F(MenuTest, ATopLevelWindowsMenuGoesWithTheWindow) {
    Bar m;
    HWND w = CreateWindowExW(0, u"Static", u"menu", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             m.bar, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetMenu(w), m.bar);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsMenu(m.bar));
    EXPECT_FALSE(IsMenu(m.file));
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(m.bar), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

// A system menu destroyed by DestroyMenu leaves its window none: the next GetSystemMenu makes a
// fresh one rather than handing back the dead handle.
TEST_F(MenuTest, AWindowWhoseSystemMenuWasDestroyedGetsANewOne) {
    Handler none;
    HWND w = lambda_window(&none, WS_OVERLAPPEDWINDOW);
    ASSERT_NE(w, nullptr);
    HMENU first = GetSystemMenu(w, FALSE);
    ASSERT_TRUE(IsMenu(first));
    EXPECT_TRUE(DestroyMenu(first));
    HMENU second = GetSystemMenu(w, FALSE);
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsMenu(second));
    EXPECT_EQ(GetMenuItemID(second, GetMenuItemCount(second) - 1), static_cast<UINT>(SC_CLOSE));
    DestroyWindow(w);
}

}  // namespace
}  // namespace user_tests
