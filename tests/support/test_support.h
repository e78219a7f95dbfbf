// Shared helpers for the platform's and the program's tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace testing_support {

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Waits until the condition holds, polling; false when the limit passed first.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
// Waits until `remaining` gives 0, for as long as it keeps going down: false when it has not
// gone down for `stall` (work that has stopped), whatever the machine's speed.
bool wait_while_progressing(const std::function<size_t()>& remaining,
                            std::chrono::milliseconds stall = std::chrono::seconds(20));
// The same while dispatching the calling thread's queued messages between looks.
bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// A machine.json text of `count` FTDI bus devices without a driver, each matched by the bus
// table (an install pauses 100 ms after each).
std::string ftdi_bus_machine(int count);

// The whole content of a file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);

// Every file and folder under dir by its path relative to dir, with the files' bytes ("<dir>" for
// a folder).
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

std::string utf8(const std::u16string& text);
std::u16string utf16(const std::string& text);

}  // namespace testing_support
