// A rich edit control's state: its text model and the settings its messages change.
#pragma once

#include "control_state.h"
#include "rich_text.h"

namespace sim::controls {

struct RichEditContent {
    static constexpr LONG kDefaultLimit = 32767;

    RichText text;
    LONG limit = kDefaultLimit;  // what the user may type
    DWORD event_mask = 0;
    COLORREF background = 0xFFFFFF;
    bool focused = false;
    bool read_only = false;  // ES_READONLY, as last seen
};

class RichEditState : public ControlState {
public:
    using ControlState::ControlState;

    // The window's thread changes it, readers of the record read it.
    Guarded<RichEditContent> content;

private:
    void contribute(ControlRecord& record) const override;
};

}  // namespace sim::controls
