// The user at a rich edit control: typing, keys, the mouse, the focus, and what it wants of a
// dialog's keys.
#include "rich_edit_control.h"

#include <richedit.h>

#include <algorithm>

#include "text_layout.h"

namespace sim::controls {
namespace {

LRESULT on_char(RichEditControl& control, char16_t ch) {
    if (control.read_only())
        return 0;
    const bool multiline = (control.style() & ES_MULTILINE) != 0;
    {
        auto c = control.content();
        const int64_t t = RichEditControl::now_ms();
        bool changed = false;
        if (ch == VK_BACK) {
            changed = c->text.erase_backward(t);
        } else if (ch == u'\r' || ch == u'\n') {
            changed = multiline && c->text.type(u'\n', t, c->limit);
        } else if (ch == u'\t' || ch >= 0x20) {
            changed = c->text.type(ch, t, c->limit);
        }
        if (!changed)
            return 0;
        c->text.scroll_to_caret();
    }
    control.repaint();
    control.notify_change();
    return 0;
}

LRESULT on_key_down(RichEditControl& control, WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool with_control = GetKeyState(VK_CONTROL) < 0;
    if (key == VK_DELETE) {
        if (control.read_only())
            return 0;
        {
            auto c = control.content();
            if (!c->text.erase_forward(RichEditControl::now_ms()))
                return 0;
        }
        control.repaint();
        control.notify_change();
        return 0;
    }
    {
        auto c = control.content();
        RichText& t = c->text;
        const LONG caret = t.caret();
        const LONG line = t.line_from_char(caret);
        const LONG column = caret - t.line_index(line);
        auto on_line = [&](LONG target) {
            target = std::clamp<LONG>(target, 0, t.line_count() - 1);
            return t.line_index(target) + std::min(column, t.line_length(target));
        };
        LONG to = caret;
        switch (key) {
            case VK_LEFT:
                to = (!shift && !t.selection_empty()) ? t.selection_start() : caret - 1;
                break;
            case VK_RIGHT:
                to = (!shift && !t.selection_empty()) ? t.selection_end() : caret + 1;
                break;
            case VK_UP:
                to = line == 0 ? 0 : on_line(line - 1);
                break;
            case VK_DOWN:
                to = line + 1 >= t.line_count() ? t.length() : on_line(line + 1);
                break;
            case VK_PRIOR:
                to = on_line(line - t.visible_lines());
                break;
            case VK_NEXT:
                to = on_line(line + t.visible_lines());
                break;
            case VK_HOME:
                to = with_control ? 0 : t.line_index(line);
                break;
            case VK_END:
                to = with_control ? t.length() : t.line_index(line) + t.line_length(line);
                break;
            default:
                return 0;
        }
        t.select(shift ? t.anchor() : to, to);
        t.scroll_to_caret();
    }
    control.repaint();
    return 0;
}

LRESULT on_mouse(RichEditControl& control, UINT message, WPARAM flags, LPARAM lparam) {
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    if (message == WM_LBUTTONDOWN) {
        // A click takes the focus, then places the caret (or, with Shift, extends the selection).
        if (GetFocus() != control.window())
            SetFocus(control.window());
        {
            auto c = control.content();
            const LONG cp = char_from_point(c->text, point);
            c->text.select((flags & MK_SHIFT) ? c->text.anchor() : cp, cp, true);
        }
        control.repaint();
    } else if (message == WM_MOUSEMOVE && (flags & MK_LBUTTON)) {
        {
            auto c = control.content();
            const LONG cp = char_from_point(c->text, point);
            c->text.select(c->text.anchor(), cp);
        }
        control.repaint();
    }
    return 0;
}

LRESULT on_dialog_code(RichEditControl& control, LPARAM lparam) {
    LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    const DWORD style = control.style();
    // Only with ES_WANTRETURN does Enter stay with a multiline control.
    const MSG* msg = reinterpret_cast<const MSG*>(lparam);
    if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN &&
        msg->wParam == VK_RETURN) {
        code |= DLGC_WANTMESSAGE;
    }
    return code;
}

}  // namespace

Handled handle_input(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CHAR:
            return on_char(control, static_cast<char16_t>(wparam));
        case WM_KEYDOWN:
            return on_key_down(control, wparam);
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
            return on_mouse(control, message, wparam, lparam);
        case WM_LBUTTONUP:
            return 0;
        case WM_GETDLGCODE:
            return on_dialog_code(control, lparam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            auto c = control.content();
            c->focused = message == WM_SETFOCUS;
            return 0;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
