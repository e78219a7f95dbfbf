// The record of the run's top-level windows and message boxes.
#include "run_records.h"

#include <algorithm>

namespace sim::user {

void RunRecords::add_window(WindowRecord record) {
    std::lock_guard lock(mutex_);
    windows_.push_back(std::move(record));
}

void RunRecords::forget_window(HWND hwnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const WindowRecord& r) { return r.hwnd == hwnd; }),
                   windows_.end());
}

std::vector<WindowRecord> RunRecords::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

void RunRecords::add_message_box(MessageBoxRecord record) {
    std::lock_guard lock(mutex_);
    message_boxes_.push_back(std::move(record));
}

void RunRecords::set_message_box_result(HWND box, int result) {
    std::lock_guard lock(mutex_);
    for (auto& r : message_boxes_) {
        if (r.hwnd == box)
            r.result = result;
    }
}

std::vector<MessageBoxRecord> RunRecords::message_boxes() const {
    std::lock_guard lock(mutex_);
    return message_boxes_;
}

}  // namespace sim::user
