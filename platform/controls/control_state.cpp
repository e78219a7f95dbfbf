// One control window's state and its record.
#include "control_state.h"

namespace sim::controls {
namespace {

std::u16string class_name_of(HWND window) {
    WCHAR name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

bool is_child(const CREATESTRUCTW* create) {
    return create && (create->style & WS_CHILD);
}

}  // namespace

ControlState::ControlState(HWND window, const CREATESTRUCTW* create)
    : window_(window),
      parent_(is_child(create) ? create->hwndParent : nullptr),
      control_id_(is_child(create) ? static_cast<int>(reinterpret_cast<INT_PTR>(create->hMenu))
                                   : 0),
      class_name_(class_name_of(window)),
      thread_(GetCurrentThreadId()) {
    life_.lock()->enabled = !create || !(create->style & WS_DISABLED);
}

void ControlState::end(bool enabled) {
    auto life = life_.lock();
    life->alive = false;
    life->enabled = enabled;
}

void ControlState::end() {
    life_.lock()->alive = false;
}

ControlRecord ControlState::record() const {
    ControlRecord r;
    r.window = window_;
    r.parent = parent_;
    r.control_id = control_id_;
    r.class_name = class_name_;
    r.thread = thread_;
    {
        auto life = life_.lock();
        r.alive = life->alive;
        r.enabled = life->enabled;
        r.paints = life->paints;
    }
    // While the window lives its style is the truth: SetWindowLong changes it without a WM_ENABLE.
    if (r.alive && IsWindow(window_))
        r.enabled = !(GetWindowLongW(window_, GWL_STYLE) & WS_DISABLED);
    contribute(r);
    return r;
}

}  // namespace sim::controls
