// The debugger-output sink: every OutputDebugStringW string, whole, in order.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct DebugLine {
    std::u16string text;
    DWORD thread;
    int64_t t_ms;
};

class DebugOutput {
public:
    // Strings are also appended to this file as UTF-8, as a debugger would show them.
    void set_file(const std::filesystem::path& file);
    void write(std::u16string text, DWORD thread, int64_t t_ms);
    std::vector<DebugLine> lines() const;
    std::u16string text() const;  // everything written, joined
    // Whether a string could not be appended to the file.
    bool file_failed() const;

private:
    mutable std::mutex mutex_;
    std::vector<DebugLine> lines_;
    std::filesystem::path file_;
    bool file_failed_ = false;
};

}  // namespace sim
