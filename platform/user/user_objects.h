// The window manager's other objects: menus, icons, device contexts, hooks and dialog fonts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sim::user {

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::u16string text;
    HMENU submenu = nullptr;
};

struct Menu {
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
    bool popup = false;
    HWND system_of = nullptr;  // the window whose system menu this is
};

struct Icon {
    HICON handle = nullptr;
    std::u16string name;  // "#128" for an ordinal, else the resource name; system icons too
    int width = 32;
    int height = 32;
    bool shared = true;
    bool system = false;
    HMODULE module = nullptr;
};

struct DeviceContext {
    HDC handle = nullptr;
    HWND hwnd = nullptr;
    bool paint = false;
};

struct Hook {
    HHOOK handle = nullptr;
    int type = 0;
    HOOKPROC proc = nullptr;
    DWORD thread = 0;  // 0: every thread
};

struct Font {
    HFONT handle = nullptr;
    std::u16string face;
    int points = 0;
    int weight = 0;
    bool italic = false;
    int charset = 0;
};

}  // namespace sim::user
