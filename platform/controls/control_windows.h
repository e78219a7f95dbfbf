// The process's control windows: the state of each, by window, kept once the window is gone so
// that a destroyed control's record can still be read. This is the one place where a control's
// state lives; every control's window procedure reaches its state through it.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "control_state.h"
#include "sim/process.h"

namespace sim::controls {

class ControlWindows : public Subsystem {
public:
    explicit ControlWindows(Process& process) : process_(process) {}
    static ControlWindows& current();

    // A new control window, at its WM_NCCREATE.
    void add(std::shared_ptr<ControlState> state);
    // The live control of the window when it is of that kind; null otherwise.
    template <class State = ControlState>
    std::shared_ptr<State> find(HWND window) const {
        return std::dynamic_pointer_cast<State>(find_live(window));
    }
    // Live or destroyed: the latest control that had this handle.
    std::shared_ptr<ControlState> latest(HWND window) const;
    // Every control, in order of creation.
    std::vector<std::shared_ptr<ControlState>> all() const;

    // What every control's procedure passes here before its own handling, for the record: the
    // enabled state at WM_ENABLE, and the end at WM_NCDESTROY (with the style it had last).
    void observe(HWND window, UINT message, WPARAM wparam);
    // The window went with its thread, without a WM_NCDESTROY.
    void on_thread_exit(DWORD thread_id) override;

    Process& process() { return process_; }
    // The module that registered "RichEdit20W", while it is registered.
    HINSTANCE rich_edit_module() const;
    void set_rich_edit_module(HINSTANCE module);

private:
    std::shared_ptr<ControlState> find_live(HWND window) const;

    Process& process_;
    mutable std::mutex mutex_;
    std::unordered_map<HWND, std::shared_ptr<ControlState>> live_;
    std::vector<std::shared_ptr<ControlState>> all_;  // in order of creation
    HINSTANCE rich_edit_module_ = nullptr;
};

}  // namespace sim::controls
