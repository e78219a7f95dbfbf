// One control window's state as the controls keep it: what every control has, and its record.
// The state outlives its window, so that a destroyed control can still be read.
#pragma once

#include <windows.h>

#include <string>

#include "guarded.h"
#include "sim/controls.h"

namespace sim::controls {

class ControlState {
public:
    // Made at the window's WM_NCCREATE, on its thread; `create` may be null.
    ControlState(HWND window, const CREATESTRUCTW* create);
    virtual ~ControlState() = default;
    ControlState(const ControlState&) = delete;
    ControlState& operator=(const ControlState&) = delete;

    HWND window() const { return window_; }
    int control_id() const { return control_id_; }
    DWORD thread() const { return thread_; }

    void set_enabled(bool enabled) { life_.lock()->enabled = enabled; }
    void count_paint() { ++life_.lock()->paints; }
    // The window is gone: the record keeps its last state.
    void end(bool enabled);
    void end();

    ControlRecord record() const;

protected:
    // The kind's part of the record.
    virtual void contribute(ControlRecord& /*record*/) const {}

private:
    // What changes in every control's life; the window's thread changes it, readers of the
    // record read it.
    struct Life {
        bool alive = true;
        bool enabled = true;
        int paints = 0;
    };

    const HWND window_;
    const HWND parent_;
    const int control_id_;
    const std::u16string class_name_;
    const DWORD thread_;
    Guarded<Life> life_;
};

}  // namespace sim::controls
