// The process's control windows.
#include "control_windows.h"

namespace sim::controls {

ControlWindows& ControlWindows::current() {
    return Process::current().subsystem<ControlWindows>();
}

void ControlWindows::add(std::shared_ptr<ControlState> state) {
    std::lock_guard lock(mutex_);
    live_[state->window()] = state;
    all_.push_back(std::move(state));
}

std::shared_ptr<ControlState> ControlWindows::find_live(HWND window) const {
    std::lock_guard lock(mutex_);
    auto it = live_.find(window);
    return it == live_.end() ? nullptr : it->second;
}

std::shared_ptr<ControlState> ControlWindows::latest(HWND window) const {
    std::lock_guard lock(mutex_);
    for (auto it = all_.rbegin(); it != all_.rend(); ++it) {
        if ((*it)->window() == window)
            return *it;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ControlState>> ControlWindows::all() const {
    std::lock_guard lock(mutex_);
    return all_;
}

void ControlWindows::observe(HWND window, UINT message, WPARAM wparam) {
    if (message != WM_ENABLE && message != WM_NCDESTROY)
        return;
    auto state = find_live(window);
    if (!state)
        return;
    if (message == WM_ENABLE) {
        state->set_enabled(wparam != 0);
        return;
    }
    // The style may have changed without a WM_ENABLE (SetWindowLong); the window is still there.
    const bool enabled = !(GetWindowLongW(window, GWL_STYLE) & WS_DISABLED);
    {
        std::lock_guard lock(mutex_);
        live_.erase(window);
    }
    state->end(enabled);
}

void ControlWindows::on_thread_exit(DWORD thread_id) {
    std::lock_guard lock(mutex_);
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->second->thread() != thread_id) {
            ++it;
            continue;
        }
        it->second->end();
        it = live_.erase(it);
    }
}

HINSTANCE ControlWindows::rich_edit_module() const {
    std::lock_guard lock(mutex_);
    return rich_edit_module_;
}

void ControlWindows::set_rich_edit_module(HINSTANCE module) {
    std::lock_guard lock(mutex_);
    rich_edit_module_ = module;
}

}  // namespace sim::controls
