// A program run as our debuggee: its debugger output, its threads, its loaded libraries, its end.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace wine_tools {

struct DebugString {
    std::wstring text;
    DWORD thread = 0;
    long long t_ms = 0;
};

struct LibraryEvent {
    bool load = true;
    std::wstring path;
    DWORD thread = 0;
    long long t_ms = 0;
};

// Starts the program (DEBUG_ONLY_THIS_PROCESS) and runs the debug loop on the calling thread until
// the process ends. What it sees is kept under a lock for other threads to read.
class Debuggee {
public:
    // Starts the program in the current directory. Throws std::runtime_error when it cannot.
    explicit Debuggee(const std::wstring& program);
    ~Debuggee();
    Debuggee(const Debuggee&) = delete;
    Debuggee& operator=(const Debuggee&) = delete;

    // The debug loop; returns the exit code.
    DWORD run();

    HANDLE process() const { return process_; }
    DWORD process_id() const { return process_id_; }
    DWORD main_thread() const;
    long long start_ms() const { return start_ms_; }
    long long elapsed_ms() const;
    bool ended() const;

    std::vector<DebugString> debug_strings() const;
    std::vector<LibraryEvent> libraries() const;

    // Ends the process (a run that did not end in time).
    void terminate(UINT exit_code);

private:
    void on_debug_string(const DEBUG_EVENT& event);
    void on_load(const DEBUG_EVENT& event);
    std::wstring image_name(const LOAD_DLL_DEBUG_INFO& info) const;
    void on_unload(const DEBUG_EVENT& event);

    HANDLE process_ = nullptr;
    DWORD process_id_ = 0;
    long long start_ms_ = 0;
    mutable std::mutex mutex_;
    DWORD main_thread_ = 0;
    bool ended_ = false;
    bool started_ = false;
    std::vector<DebugString> strings_;
    std::vector<LibraryEvent> libraries_;
    std::vector<std::pair<void*, std::wstring>> modules_;
};

}  // namespace wine_tools
