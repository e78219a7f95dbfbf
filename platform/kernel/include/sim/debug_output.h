// The debugger-output sink: every OutputDebugStringW string, whole, in order.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct DebugLine {
    std::u16string text;
    DWORD thread;
    int64_t t_ms;
};

class DebugOutput {
public:
    // Strings are also appended to this file as UTF-8, as a debugger would show them: each one
    // whole and flushed at once, so that a crash loses nothing written before it. The file stays
    // open from the first string on.
    void set_file(const std::filesystem::path& file);
    void write(std::u16string_view text, DWORD thread, int64_t t_ms);
    std::vector<DebugLine> lines() const;
    std::u16string text() const;  // everything written, joined
    void clear();                 // forgets what was written (the file keeps it)
    // Whether a string could not be appended to the file.
    bool file_failed() const;

private:
    mutable std::mutex mutex_;
    // The strings one after another in one text, so that a string costs no allocation of its own.
    struct Line {
        size_t offset;
        size_t length;
        DWORD thread;
        int64_t t_ms;
    };
    std::vector<Line> lines_;
    std::u16string text_;
    std::filesystem::path file_;
    std::ofstream out_;
    std::string bytes_;  // a string's UTF-8 for the file, its room kept from one string to the next
    bool file_failed_ = false;
};

}  // namespace sim
