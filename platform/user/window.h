// A window and its class, as the window manager keeps them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

// A window as the window manager keeps it, under the manager's lock. The fields fixed at its
// creation, its links (which the window table keeps) and the manager's marks of its lifetime are
// open; its state is read through const readers and changes only through the setters, which keep
// its invariants and tell what changed.
class Window {
public:
    // What a window is made with: the fields that SetWindowLong reaches (its extra bytes zeroed)
    // and its place. Its frame follows the styles.
    struct Initial {
        WNDPROC proc = nullptr;
        DWORD style = 0;
        DWORD ex_style = 0;
        HWND owner = nullptr;  // top-level windows
        UINT_PTR id = 0;       // child windows
        HINSTANCE instance = nullptr;
        size_t extra_bytes = 0;
        RECT rect{};
    };
    explicit Window(const Initial& initial);

    // ---- fixed at creation
    HWND handle = nullptr;
    DWORD thread = 0;
    std::shared_ptr<const WindowClass> cls;
    bool child = false;
    bool message_only = false;
    bool default_ime = false;  // the thread's default IME window, which the system made
    uint64_t serial = 0;
    int64_t created_ms = 0;
    HWND parent = nullptr;  // child windows
    HMENU menu = nullptr;   // top-level windows' menu bar

    // ---- the window table's links and the manager's marks
    std::vector<HWND> children;  // creation order: the first is on top
    HMENU system_menu = nullptr;
    bool destroying = false;
    bool alive = true;
    bool sized = false;  // has had its first WM_SIZE and WM_MOVE
    bool top_level_record = false;

    // ---- the state that SetWindowLong reaches, all of it read through get_long: changed through
    // set_long and the style setters
    WNDPROC proc() const { return proc_; }
    DWORD style() const { return style_; }
    DWORD ex_style() const { return ex_style_; }
    HWND owner() const { return owner_; }  // top-level windows
    UINT_PTR id() const { return id_; }
    const std::vector<uint8_t>& extra() const { return extra_; }

    // ---- place and frame: changed through place() and the frame setters
    // The window rectangle: in the parent's client coordinates, or the screen's.
    const RECT& rect() const { return rect_; }
    // The non-client frame on each side.
    const RECT& insets() const { return insets_; }

    bool is_child() const { return child; }
    // A top-level window that showing or SetWindowPos may make the active one.
    bool can_activate() const { return !child && !message_only && !(ex_style_ & WS_EX_NOACTIVATE); }
    LONG client_width() const { return (rect_.right - rect_.left) - insets_.left - insets_.right; }
    LONG client_height() const { return (rect_.bottom - rect_.top) - insets_.top - insets_.bottom; }

    // GetWindowLong's field or a value of the extra bytes (size 4 or 8); nullopt for an index
    // out of them.
    std::optional<LONG_PTR> get_long(int index, size_t size) const;
    // SetWindowLong's edit; the previous value, nullopt (and no change) for an index out of the
    // extra bytes. A child's parent stays.
    std::optional<LONG_PTR> set_long(int index, LONG_PTR value, size_t size);

    // Each true when the style changed.
    bool set_visible(bool visible);
    bool set_enabled(bool enabled);
    // Minimised (WS_MINIMIZE), maximised (WS_MAXIMIZE) or restored (0). Leaving the restored
    // state keeps the place and the frame to restore.
    void set_size_state(DWORD state);
    RECT restore_rect() const { return restore_rect_; }
    RECT restore_insets() const { return restore_insets_; }

    // The frame of a window of these styles (none while minimised).
    static RECT frame_for(DWORD style, DWORD ex_style);
    // The frame follows the styles now.
    void update_frame() { insets_ = frame_for(style_, ex_style_); }
    // Moves and sizes the window, with the frame given when given.
    void place(const RECT& r, const std::optional<RECT>& frame);

    // ---- text and icons, as the default window procedure keeps them
    const std::u16string& text() const { return text_; }
    // True when the text changed.
    bool set_text(std::u16string text);
    // ICON_BIG, ICON_SMALL, or ICON_SMALL2 (the small icon, else the big one); null for others.
    HICON icon(WPARAM which) const;
    // Sets the big (ICON_BIG) or small (any other) icon; the previous one.
    HICON set_icon(WPARAM which, HICON icon);

    // ---- the update region: one rectangle of the client area
    bool has_update() const { return invalid_; }
    // Empty when there is none.
    RECT update() const { return invalid_ ? update_ : RECT{}; }
    bool needs_erase() const { return erase_; }
    void add_update(const RECT& r, bool erase);
    // Clears the region when no rectangle is given or the one given covers it.
    void validate(const RECT* r);

    // ---- the dialog manager's state, for a dialog window
    const DialogInfo* dialog() const { return dialog_.get(); }
    void make_dialog(HFONT font, bool message_box, UINT box_type);
    // Each false for a window that is no dialog.
    bool end_dialog(INT_PTR result);
    bool set_default_id(UINT id);
    bool set_dialog_font(HFONT font);
    bool save_dialog_focus(HWND focus);

private:
    WNDPROC proc_ = nullptr;
    DWORD style_ = 0;
    DWORD ex_style_ = 0;
    HWND owner_ = nullptr;
    UINT_PTR id_ = 0;
    HINSTANCE instance_ = nullptr;
    LONG_PTR user_data_ = 0;
    std::vector<uint8_t> extra_;
    RECT rect_{};
    RECT insets_{};
    std::u16string text_;
    HICON big_icon_ = nullptr;
    HICON small_icon_ = nullptr;
    RECT restore_rect_{};
    RECT restore_insets_{};
    bool invalid_ = false;
    bool erase_ = false;
    RECT update_{};
    std::unique_ptr<DialogInfo> dialog_;
};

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
