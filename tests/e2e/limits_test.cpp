// Paths at the limits of the program's fixed buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "e2e_support.h"
#include "test_support.h"

namespace {

bool traced(const nlohmann::json& record, const std::string& line) {
    auto trace = e2e::trace(record);
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

// A host folder under base whose Z: form ("Z:" and the path with '\' for '/') has length chars.
std::filesystem::path folder_of_length(const std::filesystem::path& base, size_t length) {
    std::filesystem::path folder = base;
    size_t current = 2 + base.string().size();
    while (current + 1 < length) {
        size_t part = std::min<size_t>(60, length - current - 1);
        folder /= std::string(part, 'd');
        current += 1 + part;
    }
    std::filesystem::create_directories(folder);
    EXPECT_EQ(2 + folder.string().size(), length);
    return folder;
}

// "C:\" and folders of 'w' to a Windows directory of that length.
std::string windows_directory_of_length(size_t length) {
    std::string dir = "C:";
    while (dir.size() < length) {
        size_t part = std::min<size_t>(60, length - dir.size() - 1);
        dir += "\\" + std::string(part, 'w');
    }
    return dir;
}

// The host folder of a "C:\..." path on the machine.
std::filesystem::path host_folder(const std::filesystem::path& machine, const std::string& path) {
    std::filesystem::path folder = machine / "drive_c";
    for (size_t start = 3; start < path.size();) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        folder /= path.substr(start, end - start);
        start = end + 1;
    }
    return folder;
}

std::string json_escaped(std::string text) {
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.path() / "m";
        e2e::write_machine(machine_, R"({"devices": [], "faults": {}})");
    }
    testing_support::TempDir dir_;
    std::filesystem::path machine_;
};

}  // namespace

TEST_F(LimitsTest, InfPathsThatDoNotFitInstallNothing) {
    struct Case {
        size_t directory;
        bool bus_fits;
        bool port_fits;
        bool directory_fits;
    };
    // "\ftdibus.inf" adds 12 characters and "\ftdiport.inf" 13, to at most 259.
    for (const Case& c : {Case{247, true, false, true}, Case{259, false, false, true},
                          Case{260, false, false, false}}) {
        auto folder = folder_of_length(dir_.path() / "p", c.directory);
        auto result = e2e::run_velmora(machine_, "click Install; ok", folder);
        ASSERT_EQ(result.exit_code, 0) << result.error_output;
        const auto& r = result.record;
        EXPECT_EQ(traced(r, "COrvellInstallDlg::Driver_Install Enter \n"), c.bus_fits)
            << c.directory;
        EXPECT_EQ(traced(r, "COrvellInstallDlg::Install_ports Enter \n"), c.port_fits)
            << c.directory;
        if (!c.directory_fits) {
            EXPECT_TRUE(
                traced(r, "COrvellInstallDlg::Driver_Install current directory too long \n"));
        } else if (!c.bus_fits) {
            EXPECT_TRUE(traced(r, "COrvellInstallDlg::Driver_Install INF path too long \n"));
        }
        if (c.directory_fits && !c.port_fits) {
            EXPECT_TRUE(traced(r, "COrvellInstallDlg::Install_ports INF path too long \n"));
        }
        // The run still ends as usual.
        EXPECT_EQ(e2e::log_text(r),
                  "Driver installation starts.\nEnd of the driver installation! \n");
        std::filesystem::remove_all(dir_.path() / "p");
    }
}

TEST_F(LimitsTest, DriverFilesWhosePathWouldNotFitAreLeftAlone) {
    // A system directory of 244 characters: "\ftlang.dll" makes 255, the most that fits in the
    // buffer of 256; "\ftbusui.dll" makes exactly 256, "\ftcserco.dll" 257 and
    // "\drivers\ftdibus.sys" 264, none of which fit.
    std::string windows = windows_directory_of_length(235);
    e2e::write_machine(machine_, R"({"devices": [], "faults": {"windows_directory": ")" +
                                     json_escaped(windows) + R"("}})");
    auto system = host_folder(machine_, windows) / "System32";
    std::filesystem::create_directories(system / "drivers");
    const std::pair<const char*, bool> files[] = {{"ftlang.dll", true},
                                                  {"ftbusui.dll", false},
                                                  {"ftcserco.dll", false},
                                                  {"drivers/ftdibus.sys", false}};
    for (const auto& [file, deleted] : files)
        std::ofstream(system / file) << "x";
    auto folder = dir_.path() / "pkg";
    std::filesystem::create_directories(folder);
    auto result = e2e::run_velmora(machine_, "click Uninstall; ok", folder);
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    for (const auto& [file, deleted] : files)
        EXPECT_EQ(std::filesystem::exists(system / file), !deleted) << file;
}

TEST_F(LimitsTest, WindowsDirectoryOfAtMost255CharactersStartsTheRemoval) {
    for (size_t length : {255, 256}) {
        const std::string windows = windows_directory_of_length(length);
        e2e::write_machine(machine_, R"({"devices": [], "faults": {"windows_directory": ")" +
                                         json_escaped(windows) + R"("}})");
        // An OEM copy of the bus INF in the INF folder under that directory.
        auto inf = host_folder(machine_, windows) / "inf";
        std::filesystem::create_directories(inf);
        std::ofstream(inf / "oem1.inf") << "[Version]\n";
        std::ofstream(inf / "oem1.pnf") << "original_name=ftdibus.inf\n";
        auto folder = dir_.path() / "pkg";
        std::filesystem::create_directories(folder);
        auto result = e2e::run_velmora(machine_, "click Uninstall; ok", folder);
        ASSERT_EQ(result.exit_code, 0) << result.error_output;
        const bool fits = length <= 255;
        EXPECT_EQ(result.record.at("processes").size(), fits ? 1u : 0u) << length;
        EXPECT_EQ(traced(result.record, "Remove_OemInf Windows directory too long \n"), !fits)
            << length;
        EXPECT_EQ(result.record.at("message_boxes").size(), 1u);
        std::filesystem::remove_all(machine_);
    }
}

// The removal's command line at cmd's limit: "\"C:\\WINDIR\\System32\\cmd.exe\" /c del /f /q" and
// a pair " \"oemN.inf\" \"oemN.pnf\"" for each copy, 20 characters and twice N's digits. A line of
// exactly 8,191 characters is started as one process; one character more takes two, and cmd is
// never given a line that it refuses. Every handle of the started processes is closed.
TEST_F(LimitsTest, RemovalCommandLinesAtCmdsLimit) {
    struct Case {
        const char* windows;  // its length sets the parity of the command's fixed part
        int four_digit;       // copies oem1000, oem1001, ...
        int five_digit;       // copies oem10000, ...
        size_t processes;
    };
    // 29 + 2 + 11 + 1 = 43 fixed characters and 291 pairs of 28: 8,191. 42 fixed and 290 pairs of
    // 28 with one of 30: 8,192.
    const Case cases[] = {{"C:\\Windows1", 291, 0, 1}, {"C:\\Windows", 290, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        std::filesystem::remove_all(machine_);
        e2e::write_machine(machine_, R"({"devices": [], "faults": {"windows_directory": ")" +
                                         json_escaped(c.windows) + R"("}})");
        auto inf = host_folder(machine_, c.windows) / "inf";
        std::filesystem::create_directories(inf);
        std::vector<std::string> copies;
        for (int n = 0; n < c.four_digit; ++n)
            copies.push_back("oem" + std::to_string(1000 + n));
        for (int n = 0; n < c.five_digit; ++n)
            copies.push_back("oem" + std::to_string(10000 + n));
        size_t expected_length =
            29 + (std::string(c.windows).size() - std::string("C:\\Windows").size()) + 13;
        for (const auto& copy : copies) {
            std::ofstream(inf / (copy + ".inf")) << "[Version]\n";
            std::ofstream(inf / (copy + ".pnf")) << "original_name=ftdiport.inf\n";
            expected_length += 2 * (copy.size() + 7);
        }
        ASSERT_EQ(expected_length, 8191u + (c.processes - 1));
        auto folder = dir_.path() / "pkg";
        std::filesystem::create_directories(folder);
        auto result = e2e::run_velmora(machine_, "click Uninstall; ok", folder);
        ASSERT_EQ(result.exit_code, 0) << result.error_output;
        const auto& processes = result.record.at("processes");
        EXPECT_EQ(processes.size(), c.processes);
        for (const auto& process : processes)
            EXPECT_LE(process.at("command_line").get<std::string>().size(), 8191u);
        EXPECT_EQ(result.record.at("handles").at("open"), 0);
        EXPECT_EQ(result.record.at("handles").at("invalid_closes"), 0);
        // Every copy goes: cmd refused none of the lines.
        EXPECT_TRUE(testing_support::wait_while_progressing([&] {
            size_t left = 0;
            for (const auto& copy : copies) {
                left += std::filesystem::exists(inf / (copy + ".inf"));
                left += std::filesystem::exists(inf / (copy + ".pnf"));
            }
            return left;
        }));
    }
}
