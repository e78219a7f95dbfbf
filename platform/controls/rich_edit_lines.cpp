// A rich edit control's lines, the places of its characters, and its scrolling.
#include "rich_edit_control.h"

#include <richedit.h>

#include "text_layout.h"

namespace sim::controls {
namespace {

// Scroll-bar request codes of EM_SCROLL and WM_VSCROLL.
constexpr WPARAM kLineUp = 0;
constexpr WPARAM kLineDown = 1;
constexpr WPARAM kPageUp = 2;
constexpr WPARAM kPageDown = 3;
constexpr WPARAM kTop = 6;
constexpr WPARAM kBottom = 7;

LRESULT on_scroll(RichEditControl& control, WPARAM request) {
    LONG scrolled = 0;
    {
        auto c = control.content();
        RichText& t = c->text;
        switch (request) {
            case kLineUp:
                scrolled = t.scroll_lines(-1);
                break;
            case kLineDown:
                scrolled = t.scroll_lines(1);
                break;
            case kPageUp:
                scrolled = t.scroll_lines(-t.visible_lines());
                break;
            case kPageDown:
                scrolled = t.scroll_lines(t.visible_lines());
                break;
            case kTop:
                scrolled = t.scroll_lines(-t.first_visible_line());
                break;
            case kBottom:
                scrolled = t.scroll_lines(t.line_count());
                break;
            default:
                return 0;
        }
    }
    if (scrolled != 0)
        control.repaint();
    return MAKELRESULT(static_cast<WORD>(static_cast<SHORT>(scrolled)), TRUE);
}

}  // namespace

Handled handle_lines(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case EM_LINESCROLL: {
            // The horizontal count is not used by a rich edit control.
            if (!(control.style() & ES_MULTILINE))
                return FALSE;
            LONG scrolled;
            {
                auto c = control.content();
                scrolled = c->text.scroll_lines(static_cast<LONG>(lparam));
            }
            if (scrolled != 0)
                control.repaint();
            return TRUE;
        }
        case EM_SCROLL:
            return on_scroll(control, wparam);
        case WM_VSCROLL:
            on_scroll(control, LOWORD(wparam));
            return 0;
        case EM_SCROLLCARET: {
            auto c = control.content();
            c->text.scroll_to_caret();
            return 0;
        }
        case EM_GETFIRSTVISIBLELINE: {
            auto c = control.content();
            return c->text.first_visible_line();
        }
        case EM_GETLINECOUNT: {
            auto c = control.content();
            return c->text.line_count();
        }
        case EM_LINEINDEX: {
            auto c = control.content();
            const LONG line = as_long(wparam);
            return c->text.line_index(line < 0 ? c->text.line_from_char(c->text.caret()) : line);
        }
        case EM_LINELENGTH: {
            auto c = control.content();
            const LONG cp = as_long(wparam);
            if (cp < 0)
                return c->text.unselected_on_selected_lines();
            if (cp > c->text.length())
                return 0;
            return c->text.line_length(c->text.line_from_char(cp));
        }
        case EM_LINEFROMCHAR: {
            auto c = control.content();
            const LONG cp = as_long(wparam);
            return c->text.line_from_char(cp < 0 ? c->text.selection_start() : cp);
        }
        case EM_EXLINEFROMCHAR: {
            auto c = control.content();
            return c->text.line_from_char(static_cast<LONG>(lparam));
        }
        case EM_POSFROMCHAR: {
            auto* point = reinterpret_cast<POINT*>(wparam);
            if (!point)
                return 0;
            auto c = control.content();
            *point = point_from_char(c->text, static_cast<LONG>(lparam));
            return 0;
        }
        case EM_CHARFROMPOS: {
            const auto* point = reinterpret_cast<const POINT*>(lparam);
            if (!point)
                return 0;
            auto c = control.content();
            return char_from_point(c->text, *point);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
