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
    bool complete = false;  // its text read, and its icon unless it has none or the shots have none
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
    // Screenshots of the message boxes' icons are asked for in `shots` (none: no box's type is
    // told from its icon on the screen).
    Watch(HANDLE process, DWORD process_id, long long start_ms, std::wstring app_name,
          std::filesystem::path shots);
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

    // Whether the box has been read whole: its texts (set after it is made), and its type from
    // its icon as the screen shows it when the icon's handle does not tell.
    bool box_read(HWND box) const;
    // Whether the program has a thread other than its first (a run's worker).
    bool other_threads_running() const;
    // Whether the log has been read whole at its present length (or is gone).
    bool log_read() const;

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
    void sample_log(HWND dialog);
    void sample_box(HWND box);
    void sample_processes();
    SeenMessageBox read_message_box(HWND box);

    HANDLE process_;
    DWORD process_id_;
    long long start_ms_;
    std::wstring app_name_;
    std::filesystem::path shots_;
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
    std::optional<LRESULT> log_length_;           // the log's length at the last whole reading
    std::atomic<unsigned long long> samples_{0};  // samples done
    std::atomic<bool> stopping_{false};
    std::atomic<bool> menu_tried_{false};
    std::thread thread_;
};

}  // namespace wine_tools
