// One rich edit window as its message handlers see it, and the handlers of each concern. Each
// handler takes the messages of its concern and leaves the others (nullopt) to the next.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "rich_edit_state.h"

namespace sim::controls {

class RichEditControl {
public:
    RichEditControl(HWND window, RichEditState& state) : window_(window), state_(state) {}

    HWND window() const { return window_; }
    RichEditState& state() { return state_; }
    // The text and settings, under their lock for as long as the access lives.
    auto content() { return state_.content.lock(); }
    DWORD style() const;
    // ES_READONLY as the style has it now, noted for the record.
    bool read_only();
    void repaint();
    // EN_CHANGE to the parent, when the event mask asks for it; called with the content unlocked.
    void notify_change();
    static int64_t now_ms();

private:
    HWND window_;
    RichEditState& state_;
};

// A message parameter that carries a signed count or position.
inline LONG as_long(WPARAM value) {
    return static_cast<LONG>(static_cast<INT_PTR>(value));
}

using Handled = std::optional<LRESULT>;
using RichEditHandler = Handled (*)(RichEditControl&, UINT, WPARAM, LPARAM);

// The text: setting, reading, replacing (rich_edit_text.cpp).
Handled handle_text(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// The selection (rich_edit_selection.cpp).
Handled handle_selection(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// Character formats and the background (rich_edit_formats.cpp).
Handled handle_formats(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// Lines, their places, and scrolling (rich_edit_lines.cpp).
Handled handle_lines(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// The editing state: read-only, the limit, the modified flag, undo, the event mask
// (rich_edit_editing.cpp).
Handled handle_editing(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// The user's keyboard and mouse, the focus and the dialog code (rich_edit_input.cpp).
Handled handle_input(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);
// The window's size and painting (rich_edit_painting.cpp).
Handled handle_painting(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace sim::controls
