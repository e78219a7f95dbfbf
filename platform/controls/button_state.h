// A button's state: its state word (the check state and the BM_GETSTATE bits, with the mouse and
// the space bar that went down on it), its font and its image.
#pragma once

#include "control_state.h"

namespace sim::controls {

struct ButtonContent {
    LONG_PTR state = 0;
    HFONT font = nullptr;
    HANDLE image = nullptr;  // BM_SETIMAGE's; the button does not own it
};

class ButtonState : public ControlState {
public:
    using ControlState::ControlState;

    Guarded<ButtonContent> content;
};

}  // namespace sim::controls
