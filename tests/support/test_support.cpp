// Shared helpers of the tests: temporary folders, waits for a condition, UTF-8 conversions.
#include "test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <random>

#include "sim/test_driver.h"
#include "sim/unicode.h"

namespace testing_support {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("velmora-test-" + std::to_string(random()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return sim::test::wait_until(condition, limit);
}

bool wait_while_progressing(const std::function<size_t()>& remaining,
                            std::chrono::milliseconds stall) {
    size_t last = remaining();
    while (last != 0) {
        size_t now = last;
        if (!wait_until([&] { return (now = remaining()) < last; }, stall))
            return false;
        last = now;
    }
    return true;
}

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return sim::test::wait_until(
        [&] {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            return condition();
        },
        limit);
}

std::string utf8(const std::u16string& text) {
    return sim::to_utf8(text);
}
std::u16string utf16(const std::string& text) {
    return sim::from_utf8(text);
}

std::string ftdi_bus_machine(int count) {
    std::string list;
    for (int i = 0; i < count; i++) {
        list += std::string(list.empty() ? "" : ",") +
                R"({"instance_id": "USB\\VID_0403&PID_6011\\P)" + std::to_string(i) +
                R"(", "hardware_ids": ["USB\\VID_0403&PID_6011"], "class": "USB"})";
    }
    return R"({"devices": [)" + list + R"(], "faults": {}})";
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        auto name = std::filesystem::relative(entry.path(), dir).string();
        entries[name] = entry.is_directory() ? "<dir>" : read_text(entry.path());
    }
    return entries;
}

}  // namespace testing_support
