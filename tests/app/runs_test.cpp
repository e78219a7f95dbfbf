// Whole runs of the program on a small machine, read from their record: the debugger output of
// each path line by line against its golden file, the driver updates as newdev received them, the
// pauses, the handles and the libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "sim/entry.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using json = nlohmann::json;

// An adapter plugged in without a driver, with one port waiting; a single-port adapter installed
// earlier and unplugged now, with its named port; a mouse of another maker.
const char* const kSmallMachine = R"({
  "devices": [
    { "instance_id": "USB\\VID_0403&PID_6010\\FT2A01",
      "hardware_ids": ["USB\\VID_0403&PID_6010&REV_0700", "USB\\VID_0403&PID_6010"],
      "class": "USB", "present": true, "driver": null,
      "children": [
        { "instance_id": "FTDIBUS\\VID_0403+PID_6010+FT2A01A\\0000",
          "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6010"], "class": "Ports" } ] },
    { "instance_id": "USB\\VID_0403&PID_6001\\FT1B02",
      "hardware_ids": ["USB\\VID_0403&PID_6001"],
      "class": "USB", "present": false, "driver": "oem1.inf",
      "children": [
        { "instance_id": "FTDIBUS\\VID_0403+PID_6001+FT1B02A\\0000",
          "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6001"], "class": "Ports",
          "driver": "oem2.inf", "com_name": "COM3" } ] },
    { "instance_id": "HID\\VID_046D&PID_C077\\7&1", "hardware_ids": ["HID\\VID_046D&PID_C077"],
      "class": "Mouse", "driver": "oem0.inf" }
  ],
  "faults": FAULTS
})";

class RecordedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = dir_.path() / "package";
        bin_ = dir_.path() / "bin";
        fs::create_directories(package_);
        fs::copy(VELMORA_PACKAGE, package_, fs::copy_options::recursive);
        fs::create_directories(bin_);
    }

    // One run from the package's folder, the program in a folder of its own, on a fresh copy of
    // the small machine with these faults.
    json run(const std::string& steps, const std::string& faults) {
        const fs::path machine = dir_.path() / "machine";
        fs::remove_all(machine);
        fs::create_directories(machine);
        std::string text = kSmallMachine;
        text.replace(text.find("FAULTS"), 6, faults);
        std::ofstream(machine / "machine.json") << text;

        sim::ProgramOptions options;
        options.machine = machine;
        options.user = sim::parse_steps(steps);
        options.record = dir_.path() / "record.json";
        sim::RunSettings settings;
        settings.exit_when_stuck = false;
        fs::current_path(package_);
        EXPECT_EQ(sim::run_program(options, bin_ / "Velmora", settings), 0) << steps << faults;
        return json::parse(read_text(*options.record));
    }

    // The package's folder as the program reads it.
    std::string package_path() const {
        std::string path = "Z:" + package_.string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // The debugger output as "thread: text", the main thread's lines first (the worker may start
    // before the button's handler has written its exit line), with each line feed written "\n"
    // and the package's folder "{package}".
    std::vector<std::string> golden_form(const json& record) const {
        std::vector<std::string> main, worker;
        for (const auto& line : record.at("debug_output")) {
            std::string text = line.at("text");
            for (size_t at; (at = text.find(package_path())) != std::string::npos;)
                text.replace(at, package_path().size(), "{package}");
            for (size_t at; (at = text.find('\n')) != std::string::npos;)
                text.replace(at, 1, "\\n");
            (line.at("thread") == "main" ? main : worker)
                .push_back(line.at("thread").get<std::string>() + ": " + text);
        }
        main.insert(main.end(), worker.begin(), worker.end());
        return main;
    }

    testing_support::TempDir dir_;
    fs::path package_;
    fs::path bin_;
};

std::vector<std::string> read_golden(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// VELMORA_UPDATE_GOLDEN=1 writes the golden files from the runs instead of comparing.
void compare_with_golden(const std::vector<std::string>& lines, const char* name) {
    const fs::path file = fs::path(VELMORA_GOLDEN_DIR) / (std::string(name) + ".txt");
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        std::ofstream out(file);
        for (const auto& line : lines)
            out << line << '\n';
        return;
    }
    EXPECT_EQ(lines, read_golden(file)) << file;
}

// The worker's lines, with their times.
struct TracedLine {
    std::string text;
    int64_t t_ms;
};
std::vector<TracedLine> worker_lines(const json& record) {
    std::vector<TracedLine> out;
    for (const auto& line : record.at("debug_output")) {
        if (line.at("thread") == "worker")
            out.push_back({line.at("text"), line.at("t_ms")});
    }
    return out;
}

// The bus pass pauses 100 ms after every Install_PCI, whatever it achieved: the line after the
// action's last line comes at least 100 ms later.
void expect_pause_after_every_bus_install(const json& record) {
    auto lines = worker_lines(record);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].text.starts_with("Install_PCI   \n"))
            continue;
        size_t last = i;
        while (last + 1 < lines.size() && lines[last].text != "SetupDrv Exit \n")
            ++last;
        if (last + 1 < lines.size() &&
            lines[last + 1].text == "COrvellInstallDlg::Install_PCI Exit \n")
            ++last;
        ASSERT_LT(last + 1, lines.size());
        EXPECT_GE(lines[last + 1].t_ms - lines[last].t_ms, 100)
            << "after " << lines[last].text << "before " << lines[last + 1].text;
    }
}

// The uninstall run pauses 1000 ms after each of its two removal passes.
void expect_uninstall_pauses(const json& record) {
    auto lines = worker_lines(record);
    auto time_of = [&](const std::string& text) -> int64_t {
        for (const auto& line : lines) {
            if (line.text == text)
                return line.t_ms;
        }
        ADD_FAILURE() << "no line " << text;
        return 0;
    };
    EXPECT_GE(time_of("COrvellInstallDlg::Remove_PCI Enter \n") -
                  time_of("COrvellInstallDlg::Remove_COM Exit \n"),
              1000);
    ASSERT_EQ(record.at("message_boxes").size(), 1u);
    EXPECT_GE(record.at("message_boxes")[0].at("t_ms").get<int64_t>() -
                  time_of("COrvellInstallDlg::Remove_PCI Exit \n"),
              1000);
}

}  // namespace

TEST_F(RecordedRunTest, DebuggerOutputOfEachPath) {
    struct Case {
        const char* golden;
        const char* steps;
        const char* faults;
        bool planted;  // newdev.dll and riched20.dll files in the current and the program's folder
    };
    // The install run meets both outcomes of a driver update: the plugged-in adapter installs,
    // the unplugged one fails.
    const Case cases[] = {
        {"install", "click Install; ok", "{}", false},
        {"install", "click Install; ok", "{}", true},
        // Windows 7 without the update that brought LoadLibraryExW's search flags.
        {"install", "click Install; ok", R"({"library_search_flags_unsupported": true})", false},
        {"uninstall", "click Uninstall; ok", "{}", false},
        {"install-no-device-set", "click Install; ok", R"({"device_set_fails": true})", false},
        {"uninstall-no-device-set", "click Uninstall; ok", R"({"device_set_fails": true})", false},
        {"install-newdev-missing", "click Install; ok", R"({"newdev": "missing"})", false},
        {"install-newdev-missing", "click Install; ok", R"({"newdev": "missing"})", true},
        {"install-no-entry-point", "click Install; ok", R"({"newdev": "no_entry_point"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.golden) + " " + c.faults + (c.planted ? ", planted" : ""));
        for (const auto& folder : {package_, bin_}) {
            for (const char* library : {"newdev.dll", "riched20.dll"}) {
                if (c.planted)
                    std::ofstream(folder / library) << "not the system's";
                else
                    fs::remove(folder / library);
            }
        }
        json record = run(c.steps, c.faults);
        compare_with_golden(golden_form(record), c.golden);

        if (std::string_view(c.steps).starts_with("click Install"))
            expect_pause_after_every_bus_install(record);
        else
            expect_uninstall_pauses(record);

        // newdev.dll and riched20.dll only from the system directory, each newdev load
        // released.
        int loads = 0, frees = 0, rich_edit_loads = 0;
        for (const auto& library : record.at("libraries")) {
            std::string path = library.at("path");
            if (path.find("riched20") != std::string::npos) {
                EXPECT_EQ(path, "C:\\Windows\\System32\\riched20.dll");
                rich_edit_loads += library.at("op") == "load";
            }
            if (path.find("newdev") == std::string::npos)
                continue;
            EXPECT_EQ(path, "C:\\Windows\\System32\\newdev.dll");
            (library.at("op") == "load" ? loads : frees)++;
        }
        EXPECT_EQ(loads, frees);
        EXPECT_EQ(rich_edit_loads, 1);

        // The worker's thread handle closed once, and nothing left open.
        EXPECT_EQ(record.at("handles").at("invalid_closes"), 0);
        EXPECT_EQ(record.at("handles").at("open"), 0);
    }
}

TEST_F(RecordedRunTest, DriverUpdatesAsNewdevReceivedThem) {
    json record = run("click Install; ok", "{}");
    // Each update the trace announces, in order: the matched ID whole, the INF of its pass by
    // full path, the force flag, no parent window and a reboot flag that starts false.
    const std::string announce = "SetupDrv HardwareId=";
    const std::string separator = " FullInfPath=";
    std::vector<std::pair<std::string, std::string>> announced;
    for (const auto& line : record.at("debug_output")) {
        std::string text = line.at("text");
        if (!text.starts_with(announce))
            continue;
        size_t at = text.find(separator);
        announced.emplace_back(
            text.substr(announce.size(), at - announce.size()),
            text.substr(at + separator.size(), text.size() - at - separator.size() - 2));
    }
    const auto& updates = record.at("driver_updates");
    ASSERT_EQ(updates.size(), announced.size());
    ASSERT_EQ(updates.size(), 5u);
    for (size_t i = 0; i < updates.size(); ++i) {
        const auto& update = updates[i];
        const auto& [id, inf] = announced[i];
        EXPECT_EQ(update.at("hardware_id"), id);
        EXPECT_EQ(update.at("inf_path"), inf);
        EXPECT_EQ(inf,
                  package_path() + (id.starts_with("USB\\") ? "\\ftdibus.inf" : "\\ftdiport.inf"));
        EXPECT_EQ(update.at("flags"), 1);  // INSTALLFLAG_FORCE
        EXPECT_EQ(update.at("parent"), "none");
        EXPECT_EQ(update.at("reboot_flag"), "false");
        EXPECT_EQ(update.at("thread"), "worker");
    }
}
