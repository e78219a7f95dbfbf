// A rich edit control's size and painting.
#include "rich_edit_control.h"

#include "text_layout.h"

namespace sim::controls {

Handled handle_painting(RichEditControl& control, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
    switch (message) {
        case WM_SIZE: {
            auto c = control.content();
            c->text.set_visible_lines(HIWORD(lparam) / TextLayout::kLineHeight);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(control.window(), &ps);
            EndPaint(control.window(), &ps);
            control.state().count_paint();
            return 0;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
