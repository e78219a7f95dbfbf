// A progress bar's state: its model, and the colours and state it shows.
#pragma once

#include "control_state.h"
#include "progress_model.h"

namespace sim::controls {

struct ProgressContent {
    ProgressModel model;
    DWORD style = 0;
    int bar_state = 1;  // PBST_NORMAL
    COLORREF bar_color = 0xFF000000;
    COLORREF background = 0xFF000000;
};

class ProgressState : public ControlState {
public:
    using ControlState::ControlState;

    // The window's thread changes it, readers of the record read it.
    Guarded<ProgressContent> content;

private:
    void contribute(ControlRecord& record) const override;
};

}  // namespace sim::controls
