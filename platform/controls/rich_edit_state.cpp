// A rich edit control's part of its record.
#include "rich_edit_state.h"

namespace sim::controls {

void RichEditState::contribute(ControlRecord& record) const {
    auto e = content.lock();
    RichEditRecord& r = record.rich_edit.emplace();
    r.runs = e->text.color_runs();
    r.text = e->text.text_lf();
    r.selection_start = e->text.selection_start();
    r.selection_end = e->text.selection_end();
    r.caret = e->text.caret();
    r.first_visible_line = e->text.first_visible_line();
    r.line_count = e->text.line_count();
    r.read_only = e->read_only;
}

}  // namespace sim::controls
