// The debugger output.
#include "sim/debug_output.h"

#include "sim/process.h"
#include "sim/unicode.h"

namespace sim {

void DebugOutput::set_file(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    file_ = file;
}

void DebugOutput::write(std::u16string text, DWORD thread, int64_t t_ms) {
    std::lock_guard lock(mutex_);
    if (!file_.empty()) {
        std::ofstream out(file_, std::ios::binary | std::ios::app);
        out << to_utf8(text);
        out.close();
        if (!out)
            file_failed_ = true;
    }
    lines_.push_back({std::move(text), thread, t_ms});
}

std::vector<DebugLine> DebugOutput::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DebugOutput::file_failed() const {
    std::lock_guard lock(mutex_);
    return file_failed_;
}

std::u16string DebugOutput::text() const {
    std::lock_guard lock(mutex_);
    std::u16string all;
    for (const auto& line : lines_)
        all += line.text;
    return all;
}

}  // namespace sim

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString)
        return;
    auto& process = sim::Process::current();
    process.debug_output().write(lpOutputString, sim::current_thread_id(), process.elapsed_ms());
}

// The debugger output is always collected, as if a debugger were attached.
BOOL WINAPI IsDebuggerPresent() {
    return FALSE;
}
