// The platform's test driver: a user at the keyboard and mouse of the current process, and a
// reader of its windows. Every function is thread-safe and may be called from a thread that owns
// no windows; input goes through the target thread's queue, as the platform's input does.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::test {

inline constexpr std::chrono::milliseconds kDefaultLimit{10000};

// ---- finding windows --------------------------------------------------------------------------

// Live top-level windows, in creation order.
std::vector<HWND> top_level_windows();
// The newest live top-level window with that class and caption; an empty string matches any.
HWND find_window(std::u16string_view class_name = {}, std::u16string_view caption = {});
// Waits for such a window; null when the limit passed first.
HWND wait_for_window(std::u16string_view class_name, std::u16string_view caption = {},
                     std::chrono::milliseconds limit = kDefaultLimit);
// A descendant with that control id; null when there is none.
HWND find_control(HWND parent, int id);
// A descendant whose text is `text`, read as written or without its '&' marks; a class narrows
// the search.
HWND find_control_by_text(HWND parent, std::u16string_view text,
                          std::u16string_view class_name = {});
// A visible push button with that text: in the active window first, then in any top-level one.
HWND find_button(std::u16string_view text);
// The active (foreground) window, and the focus of its thread.
HWND active_window();
HWND focused_window();
// Live message boxes, oldest first, and the wait for one.
std::vector<HWND> message_boxes();
HWND wait_for_message_box(std::chrono::milliseconds limit = kDefaultLimit);
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = kDefaultLimit);

// ---- input ------------------------------------------------------------------------------------

enum class Key { Enter, Escape, Tab, ShiftTab, AltF4, Space, F1 };
// "ENTER", "ESC" (or "ESCAPE"), "TAB", "SHIFT+TAB", "ALT+F4", "SPACE", "F1"; case ignored.
std::optional<Key> key_from_name(std::string_view name);

// A mouse click on a control: down and up at its centre. False, and nothing happens, when the
// window or one of its ancestors is disabled or hidden, or the window is gone.
bool click(HWND window);
// Keys to the focused window of the active window's thread (the active window itself when the
// focus is elsewhere). False when no window is active.
bool press_key(Key key);
// Characters (WM_CHAR) to that same window.
bool type_text(std::u16string_view text);
// Chooses a command from the window's system menu (WM_SYSCOMMAND posted to its top-level
// window). False when that window is disabled or the item is greyed.
bool choose_system_command(HWND window, UINT command);
// The close box of the window's top-level window.
bool close_window(HWND window);
// Clicks the message box's button with that id.
bool answer_message_box(HWND box, int id = IDOK);

// ---- reading ----------------------------------------------------------------------------------

struct ControlState {
    HWND hwnd = nullptr;
    std::u16string class_name;
    std::u16string text;
    int id = 0;
    DWORD style = 0;
    DWORD ex_style = 0;
    bool enabled = false;  // its own state
    bool enabled_with_ancestors = false;
    bool visible = false;
    bool focused = false;
    LONG_PTR button_state = 0;  // BM_GETSTATE of a button
};

// nullopt for a window that is gone. Text is read with WM_GETTEXT for controls that keep their
// own (served by the owning thread, waited for up to the limit).
std::optional<ControlState> control_state(HWND window,
                                          std::chrono::milliseconds limit = kDefaultLimit);
std::u16string window_text(HWND window, std::chrono::milliseconds limit = kDefaultLimit);

// The client area a minimised window has (160 by 28 unless set).
void set_minimized_client_size(LONG cx, LONG cy);

}  // namespace sim::test
