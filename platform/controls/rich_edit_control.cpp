// What a rich edit control's message handlers share.
#include "rich_edit_control.h"

#include <richedit.h>

#include "sim/process.h"

namespace sim::controls {

DWORD RichEditControl::style() const {
    return static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
}

bool RichEditControl::read_only() {
    const bool value = (style() & ES_READONLY) != 0;
    content()->read_only = value;
    return value;
}

void RichEditControl::repaint() {
    InvalidateRect(window_, nullptr, TRUE);
}

void RichEditControl::notify_change() {
    DWORD mask;
    {
        auto c = content();
        mask = c->event_mask;
    }
    HWND parent = GetParent(window_);
    if ((mask & ENM_CHANGE) && parent) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(state_.control_id(), EN_CHANGE),
                     reinterpret_cast<LPARAM>(window_));
    }
}

int64_t RichEditControl::now_ms() {
    return Process::current().elapsed_ms();
}

}  // namespace sim::controls
