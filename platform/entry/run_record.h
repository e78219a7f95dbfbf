// The record of a run (--record): what the program showed, sent, started and loaded.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/controls.h"
#include "sim/process.h"

namespace sim::entry {

// The main dialog's controls and system menu, taken before they go.
struct DialogSnapshot {
    HWND window = nullptr;
    std::vector<std::u16string> system_menu;  // item texts in order, separators empty
    std::map<int, bool> buttons;              // control id -> enabled
    std::optional<controls::RichEditRecord> log;
    std::optional<controls::ProgressRecord> progress;
};

// The dialog's state: read from the live windows, or from the platform's records once they are
// destroyed.
DialogSnapshot snapshot_dialog(HWND dialog);

// The first dialog that the process's main thread created (no message box); null when none.
HWND first_main_dialog(Process& process);

class RunRecorder {
public:
    explicit RunRecorder(Process& process) : process_(process) {}

    // Takes the snapshot of the main dialog; the first one counts.
    void take_snapshot(HWND dialog);
    bool has_snapshot() const;

    // The record as JSON text, in the order of its fields. Without a snapshot, the first
    // main-thread dialog is read as it is now.
    std::string record(std::optional<long long> dialog_result, int exit_code) const;

private:
    Process& process_;
    mutable std::mutex mutex_;
    std::optional<DialogSnapshot> snapshot_;
};

// Writes the record as UTF-8 JSON; throws std::runtime_error naming the file.
void write_record(const std::filesystem::path& file, const std::string& record);

}  // namespace sim::entry
