// The window manager as the rest of the platform sees it: the device-change broadcast, the records
// of the run (windows, message boxes, icons drawn, system menus), and a read-only view of the
// windows with the input that the platform's test driver gives them.
#pragma once

#include <windows.h>

#include <cstdint>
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

// ---- A read-only view of the windows: copies of their state at the time of the call.

struct WindowState {
    HWND hwnd;
    HWND parent;  // a child's; null for a top-level window
    HWND root;    // the top-level window that holds it
    DWORD thread;
    std::u16string class_name;
    UINT class_style;
    bool system_class;  // one of the platform's own classes
    std::u16string text;
    int id;
    DWORD style;
    DWORD ex_style;
    LONG client_width;
    LONG client_height;
    bool enabled_with_ancestors;
    bool visible_with_ancestors;
    bool focused;                // its thread's keyboard focus
    bool destroying;             // DestroyWindow has begun with it
    std::vector<HWND> children;  // creation order
    std::vector<uint8_t> extra;  // the window's extra bytes
};

// Null for a handle that is no window.
std::optional<WindowState> window_state(HWND hwnd);
// The window's descendants, depth first in creation order.
std::vector<WindowState> descendant_states(HWND parent);
// Top-level windows that are not being destroyed, in creation order.
std::vector<HWND> live_top_levels();
// The message boxes shown or being made, in creation order.
std::vector<HWND> live_message_boxes();
HWND active_window();
// Where keyboard input goes: the focus of the active window's thread inside that window, or the
// active window itself.
HWND keyboard_target();
// The flags of a command's item in the window's own system menu; none without such an item.
std::optional<UINT> system_menu_item_flags(HWND hwnd, UINT command);

// ---- Input, as the devices give it

// Queues input messages as one stroke: all of them or, for a window that is gone, none.
bool post_input(const std::vector<MSG>& stroke);
// Activates the top-level window that holds the window, as a click on it does.
void activate_for_input(HWND hwnd);
// The client size of a minimised window.
void set_minimized_client_size(LONG cx, LONG cy);

// ---- What the standard controls ask of the window manager

// The calling thread's mouse capture, and its change (null releases it), which tells the window
// that loses the capture (WM_CAPTURECHANGED); the previous capture.
HWND capture();
HWND set_capture(HWND hwnd);
// Unregisters a class of the module; false, with the last error set, when it has windows or does
// not exist.
bool unregister_class(LPCWSTR name, HINSTANCE instance);

// Base units of dialogs, in pixels: one dialog unit is 1/4 of kBaseX horizontally and 1/8 of
// kBaseY vertically, for every dialog font.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

}  // namespace user
}  // namespace sim
