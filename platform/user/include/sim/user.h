// The window manager as the rest of the platform sees it: the device-change broadcast and the
// records of the run (windows, message boxes, icons drawn, system menus).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Process;

// Sends the message, in order, to every top-level window of the current process and returns when
// each has handled it (a window of another thread is served by that thread). Callable from a
// thread that owns no windows.
void broadcast_send(UINT msg, WPARAM wParam, LPARAM lParam);
void broadcast_send(Process& process, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles what other threads have sent to the calling thread's windows, as a thread does while it
// waits for a send of its own; a thread without a message queue has nothing sent to it and gets
// none.
void handle_sent_messages();

namespace user {

struct WindowRecord {
    HWND hwnd;
    std::u16string class_name;
    std::u16string caption;  // at creation
    DWORD thread;
    int64_t t_ms;
};

struct MessageBoxRecord {
    HWND hwnd;
    std::u16string text;
    std::u16string caption;
    UINT type;
    HWND owner;  // null when the box has none
    DWORD thread;
    int64_t t_ms;
    int result;  // the id pressed, 0 while shown
};

struct IconDrawRecord {
    HWND hwnd;  // the window of the device context
    int x;
    int y;
    HICON icon;
    std::u16string icon_name;  // "#128" for a resource ordinal, "#32512" for IDI_APPLICATION
    int icon_width;
    int icon_height;
    bool background_erased;  // WM_ICONERASEBKGND reached DefWindowProc with this DC before
    DWORD thread;
    int64_t t_ms;
};

// A window's own system menu, as it last was; an empty text is a separator.
struct SystemMenuRecord {
    HWND hwnd;
    std::vector<std::u16string> items;
    std::vector<UINT> ids;
};

struct IconInfo {
    std::u16string name;
    int width;
    int height;
    bool system;
};

// Records of the current process.
std::vector<WindowRecord> window_records();  // top-level windows, creation order
std::vector<MessageBoxRecord> message_box_records();
std::vector<IconDrawRecord> icon_draws();
std::vector<SystemMenuRecord> system_menu_records();
std::optional<IconInfo> icon_info(HICON icon);

// Base units of dialogs, in pixels: one dialog unit is 1/4 of kBaseX horizontally and 1/8 of
// kBaseY vertically, for every dialog font.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

}  // namespace user
}  // namespace sim
