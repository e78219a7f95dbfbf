// A rich edit control's editing state: read-only, the limit of the user's text, the modified flag,
// undo and the events it reports.
#include "rich_edit_control.h"

#include <richedit.h>

#include <algorithm>

namespace sim::controls {

Handled handle_editing(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case EM_SETREADONLY: {
            const DWORD style = control.style();
            SetWindowLongW(
                control.window(), GWL_STYLE,
                static_cast<LONG>(wparam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
            auto c = control.content();
            c->read_only = wparam != 0;
            return TRUE;
        }
        case EM_LIMITTEXT: {
            auto c = control.content();
            c->limit =
                wparam == 0 ? 64000 : static_cast<LONG>(std::min<WPARAM>(wparam, 0x7FFFFFFE));
            return 0;
        }
        case EM_EXLIMITTEXT: {
            auto c = control.content();
            c->limit =
                lparam == 0 ? 65536 : static_cast<LONG>(std::clamp<LPARAM>(lparam, 0, 0x7FFFFFFE));
            return 0;
        }
        case EM_GETLIMITTEXT: {
            auto c = control.content();
            return c->limit;
        }
        case EM_GETMODIFY: {
            auto c = control.content();
            return c->text.modified() ? TRUE : FALSE;
        }
        case EM_SETMODIFY: {
            auto c = control.content();
            c->text.set_modified(wparam != 0);
            return 0;
        }
        case EM_CANUNDO: {
            auto c = control.content();
            return c->text.can_undo() ? TRUE : FALSE;
        }
        case EM_UNDO:
        case WM_UNDO: {
            bool undone;
            {
                auto c = control.content();
                undone = c->text.undo(RichEditControl::now_ms());
            }
            if (undone) {
                control.repaint();
                control.notify_change();
            }
            return undone ? TRUE : FALSE;
        }
        case EM_EMPTYUNDOBUFFER: {
            auto c = control.content();
            c->text.empty_undo();
            return 0;
        }
        case EM_SETEVENTMASK: {
            auto c = control.content();
            const DWORD previous = c->event_mask;
            c->event_mask = static_cast<DWORD>(lparam);
            return previous;
        }
        case EM_GETEVENTMASK: {
            auto c = control.content();
            return c->event_mask;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
