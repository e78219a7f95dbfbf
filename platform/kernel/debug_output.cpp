// The debugger output.
#include "sim/debug_output.h"

#include "sim/kernel_process.h"
#include "sim/unicode.h"

namespace sim {

void DebugOutput::set_file(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    out_.close();
    file_ = file;
}

void DebugOutput::write(std::u16string_view text, DWORD thread, int64_t t_ms) {
    std::lock_guard lock(mutex_);
    if (!file_.empty()) {
        if (!out_.is_open()) {
            out_.clear();
            out_.open(file_, std::ios::binary | std::ios::app);
        }
        if (out_.is_open()) {
            bytes_.clear();
            append_utf8(bytes_, text);
            out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
            out_.flush();
            // A write that failed is tried again on a freshly opened file.
            if (!out_) {
                file_failed_ = true;
                out_.close();
            }
        } else {
            file_failed_ = true;
        }
    }
    lines_.push_back({text_.size(), text.size(), thread, t_ms});
    text_.append(text);
}

std::vector<DebugLine> DebugOutput::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<DebugLine> out;
    out.reserve(lines_.size());
    for (const Line& line : lines_)
        out.push_back({text_.substr(line.offset, line.length), line.thread, line.t_ms});
    return out;
}

void DebugOutput::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    text_.clear();
}

bool DebugOutput::file_failed() const {
    std::lock_guard lock(mutex_);
    return file_failed_;
}

std::u16string DebugOutput::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

}  // namespace sim

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString)
        return;
    auto& process = sim::Process::current();
    const std::u16string_view text(lpOutputString, sim::terminated_length(lpOutputString));
    process.debug_output().write(text, sim::current_thread_id(), process.elapsed_ms());
}
