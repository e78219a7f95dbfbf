// The record of the run's top-level windows and message boxes.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/user.h"

namespace sim::user {

// Each method takes the records' lock itself.
class RunRecords {
public:
    void add_window(WindowRecord record);
    // A window that the record should not list after all.
    void forget_window(HWND hwnd);
    std::vector<WindowRecord> windows() const;

    void add_message_box(MessageBoxRecord record);
    void set_message_box_result(HWND box, int result);
    std::vector<MessageBoxRecord> message_boxes() const;

private:
    mutable std::mutex mutex_;
    std::vector<WindowRecord> windows_;
    std::vector<MessageBoxRecord> message_boxes_;
};

}  // namespace sim::user
