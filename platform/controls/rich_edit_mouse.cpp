// The user's mouse on a rich edit control, as the tests and the scripted user move it.
#include "control_windows.h"
#include "rich_edit_state.h"
#include "sim/controls.h"
#include "text_layout.h"

namespace sim::controls {
namespace {

std::optional<POINT> point_of(HWND window, LONG cp) {
    auto state = ControlWindows::current().find<RichEditState>(window);
    if (!state)
        return std::nullopt;
    return point_from_char(state->content.lock()->text, cp);
}

LPARAM lparam_of(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)),
                      static_cast<WORD>(static_cast<SHORT>(p.y)));
}

}  // namespace

bool click_at_char(HWND window, LONG cp) {
    auto point = point_of(window, cp);
    if (!point)
        return false;
    return PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lparam_of(*point)) &&
           PostMessageW(window, WM_LBUTTONUP, 0, lparam_of(*point));
}

bool drag_select(HWND window, LONG from, LONG to) {
    auto start = point_of(window, from);
    auto end = point_of(window, to);
    if (!start || !end)
        return false;
    return PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lparam_of(*start)) &&
           PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, lparam_of(*end)) &&
           PostMessageW(window, WM_LBUTTONUP, 0, lparam_of(*end));
}

}  // namespace sim::controls
