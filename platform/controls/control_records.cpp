// The controls' records, as the platform's record of a run and the tests read them.
#include "control_windows.h"
#include "sim/controls.h"

namespace sim::controls {

std::optional<ControlRecord> control(HWND window) {
    auto state = ControlWindows::current().latest(window);
    if (!state)
        return std::nullopt;
    return state->record();
}

std::vector<ControlRecord> controls() {
    std::vector<ControlRecord> records;
    for (const auto& state : ControlWindows::current().all())
        records.push_back(state->record());
    return records;
}

std::optional<RichEditRecord> rich_edit(HWND window) {
    auto record = control(window);
    return record ? record->rich_edit : std::nullopt;
}

std::optional<ProgressRecord> progress_bar(HWND window) {
    auto record = control(window);
    return record ? record->progress : std::nullopt;
}

}  // namespace sim::controls
