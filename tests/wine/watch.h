// What a person sees of a running program, sampled from outside: its top-level windows, the
// main dialog's bar and buttons, its message boxes, the processes it starts.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "remote.h"

namespace wine_tools {

struct SeenWindow {
    HWND hwnd = nullptr;
    std::wstring class_name;
    std::wstring caption;
    DWORD thread = 0;
    long long t_ms = 0;
};

struct SeenPosition {
    int pos = 0;
    long long t_ms = 0;
};

struct SeenMessageBox {
    HWND hwnd = nullptr;
    std::wstring text;
    std::wstring caption;
    std::optional<UINT> type;  // MB_OK with the icon flag, when the icon was recognised
    HWND icon_control = nullptr;
    bool only_ok = true;
    HWND owner = nullptr;
    DWORD thread = 0;
    long long t_ms = 0;
};

struct SeenProcess {
    DWORD id = 0;
    std::wstring path;
    std::optional<std::wstring> command_line;
    std::optional<bool> hidden;
    long long t_ms = 0;
};

// Ids of the main dialog's controls.
inline constexpr int kInstallButton = 1000;
inline constexpr int kUninstallButton = 1001;
inline constexpr int kLogControl = 1002;
inline constexpr int kProgressControl = 1003;

class Watch {
public:
    Watch(HANDLE process, DWORD process_id, long long start_ms, std::wstring app_name);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void set_main_thread(DWORD thread);
    void stop();

    // Waits until a whole sample begun after the call is done: what is there now is then seen.
    // False when none was done within the limit.
    bool wait_for_sample(long long limit_ms) const;

    // The program's main dialog once it is shown; null before.
    HWND dialog() const;
    // The message box shown now, if any.
    HWND message_box() const;
    // The top-level dialogs of the process shown now (main dialog, About box, message boxes).
    std::vector<HWND> shown_windows() const;
    bool is_shown(HWND window) const;

    // Reads the box again once it is drawn (its texts are set after it is made), its type from
    // its icon as the screen shows it when the icon's handle does not tell.
    void read_box_again(HWND box, const std::filesystem::path& shots);

    // The log as it reads now; kept as the last reading for the record.
    void read_log();

    std::vector<SeenWindow> windows() const;
    std::vector<SeenPosition> positions() const;
    std::optional<std::pair<int, int>> range() const;
    std::vector<std::pair<int, bool>> buttons() const;
    std::vector<SeenMessageBox> message_boxes() const;
    // The processes that the program started (children of its process, Wine's desktop left out).
    std::vector<SeenProcess> processes() const;
    std::vector<std::wstring> system_menu() const;
    std::optional<std::wstring> log_text() const;
    std::vector<ColoredRun> log_runs() const;
    DWORD main_thread() const;
    long long elapsed_ms() const;

private:
    void loop();
    void sample();
    void sample_windows();
    void sample_dialog(HWND dialog);
    void sample_processes();
    SeenMessageBox read_message_box(HWND box);

    HANDLE process_;
    DWORD process_id_;
    long long start_ms_;
    std::wstring app_name_;
    mutable std::mutex mutex_;
    DWORD main_thread_ = 0;
    HWND dialog_ = nullptr;
    HWND box_ = nullptr;
    std::vector<HWND> shown_;
    std::vector<SeenWindow> windows_;
    std::vector<SeenPosition> positions_;
    std::optional<std::pair<int, int>> range_;
    std::vector<std::pair<int, bool>> buttons_;
    std::vector<SeenMessageBox> boxes_;
    std::vector<SeenProcess> processes_;
    std::vector<std::wstring> system_menu_;
    std::optional<std::wstring> log_text_;
    std::vector<ColoredRun> log_runs_;
    std::atomic<unsigned long long> samples_{0};  // samples done
    std::atomic<bool> stopping_{false};
    std::atomic<bool> menu_tried_{false};
    std::thread thread_;
};

}  // namespace wine_tools
