// A window and its class, as the window manager keeps them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handle_space.h"

namespace sim::user {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int class_extra = 0;
    int window_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON small_icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menu_name;
    bool system = false;  // the platform's own (button, static, dialog)
};

// The class of IME windows.
inline constexpr const char16_t* kImeClass = u"IME";

// The dialog manager's state of a dialog window.
struct DialogInfo {
    HWND saved_focus = nullptr;
    UINT def_id = 0;
    bool has_def_id = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;
    bool message_box = false;
    UINT box_type = 0;
};

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    std::shared_ptr<const WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;       // child windows
    HWND owner = nullptr;        // top-level windows
    std::vector<HWND> children;  // creation order: the first is on top
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR user_data = 0;
    std::vector<uint8_t> extra;
    std::u16string text;
    RECT rect{};    // window rectangle: parent's client coordinates, or the screen's
    RECT insets{};  // the non-client frame on each side
    RECT restore_rect{};
    RECT restore_insets{};
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;
    HMENU menu = nullptr;
    HMENU system_menu = nullptr;
    bool invalid = false;
    bool erase = false;
    RECT update{};
    std::unique_ptr<DialogInfo> dialog;
    bool message_only = false;
    bool destroying = false;
    bool alive = true;
    bool sized = false;  // has had its first WM_SIZE and WM_MOVE
    bool top_level_record = false;
    bool default_ime = false;  // the thread's default IME window, which the system made
    uint64_t serial = 0;
    int64_t created_ms = 0;

    // A value of the extra bytes (size 4 or 8); false when the index is out of them.
    bool read_extra(int index, size_t size, LONG_PTR* out) const;

    bool child = false;  // fixed at creation
    bool is_child() const { return child; }
    LONG client_width() const { return (rect.right - rect.left) - insets.left - insets.right; }
    LONG client_height() const { return (rect.bottom - rect.top) - insets.top - insets.bottom; }
};

inline bool Window::read_extra(int index, size_t size, LONG_PTR* out) const {
    if (index < 0 || static_cast<size_t>(index) + size > extra.size())
        return false;
    if (size == sizeof(LONG_PTR)) {
        std::memcpy(out, extra.data() + index, size);
    } else {
        LONG v32;
        std::memcpy(&v32, extra.data() + index, sizeof(v32));
        *out = v32;
    }
    return true;
}

// Copies a window's text (or a class name) into a caller's buffer of `max` units, cut to fit with
// its terminator; the units copied.
inline int copy_text(const std::u16string& text, LPWSTR buffer, int max) {
    if (!buffer || max <= 0)
        return 0;
    int n = std::min<int>(static_cast<int>(text.size()), max - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

}  // namespace sim::user
