// A static control's state: its icon or image, and its font.
#pragma once

#include "control_state.h"

namespace sim::controls {

struct StaticContent {
    HANDLE image = nullptr;  // the icon of SS_ICON, STM_SETICON's or STM_SETIMAGE's
    HFONT font = nullptr;
};

class StaticState : public ControlState {
public:
    using ControlState::ControlState;

    Guarded<StaticContent> content;
};

}  // namespace sim::controls
