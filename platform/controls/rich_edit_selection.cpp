// A rich edit control's selection.
#include "rich_edit_control.h"

#include <richedit.h>

namespace sim::controls {

Handled handle_selection(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case EM_EXSETSEL: {
            const auto* range = reinterpret_cast<const CHARRANGE*>(lparam);
            if (!range)
                return 0;
            // The caret goes to the greater end and into view.
            LRESULT caret;
            {
                auto c = control.content();
                caret =
                    c->text.select_range(range->cpMin, range->cpMax, RichText::CaretAt::kGreater);
                c->text.scroll_to_caret();
            }
            control.repaint();
            return caret;
        }
        case EM_EXGETSEL: {
            auto* range = reinterpret_cast<CHARRANGE*>(lparam);
            if (!range)
                return 0;
            auto c = control.content();
            range->cpMin = c->text.selection_start();
            range->cpMax = c->text.selection_end();
            return 0;
        }
        case EM_SETSEL: {
            {
                auto c = control.content();
                c->text.select_range(as_long(wparam), static_cast<LONG>(lparam));
            }
            control.repaint();
            return 0;
        }
        case EM_GETSEL: {
            auto c = control.content();
            const DWORD start = c->text.selection_start();
            const DWORD end = c->text.selection_end();
            if (auto* p = reinterpret_cast<DWORD*>(wparam))
                *p = start;
            if (auto* p = reinterpret_cast<DWORD*>(lparam))
                *p = end;
            if (start > 0xFFFF || end > 0xFFFF)
                return -1;
            return MAKELRESULT(start, end);
        }
        case EM_HIDESELECTION:
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
