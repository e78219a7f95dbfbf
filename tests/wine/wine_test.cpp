// Velmora.exe under Wine, driven from outside as a person would: start and close, the About box,
// an install and an uninstall run on the default machine's devices, and an install run set
// beside the same run on the simulated platform. Where Wine differs from Windows the checks
// hold what Wine does (the README's table of Wine differences); the simulated platform's own
// tests hold the Windows behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "e2e_support.h"
#include "test_support.h"
#include "wine_support.h"

namespace {

using nlohmann::json;
using wine_checks::WineRun;

constexpr const char* kText = "0x0A0A0A";
constexpr const char* kDone = "0x808000";
constexpr const char* kPortId = "FTDIBUS\\COMPORT&VID_0403&PID_6011";

const char* const kDriverFiles[] = {"system32/drivers/ftdibus.sys", "system32/drivers/ftser2k.sys",
                                    "system32/ftbusui.dll",         "system32/ftcserco.dll",
                                    "system32/ftd2xx64.dll",        "system32/ftlang.dll",
                                    "system32/ftserui2.dll"};
const char* const kOtherFiles[] = {
    "system32/drivers/e1d68x64.sys", "system32/msports.dll", "system32/serialui.dll",
    "system32/drivers/serial.sys",   "inf/oem0.inf",         "inf/oem0.pnf"};

class WineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        if (!wine_checks::wine_available(missing)) {
            if (std::getenv("VELMORA_WINE_REQUIRED"))
                FAIL() << missing;
            GTEST_SKIP() << missing;
        }
    }

    // A run on the default machine's devices and files.
    WineRun run_on_default_machine(const std::string& name, const std::string& steps) {
        wine_checks::write_default_machine(dir_.path());
        return wine_checks::run_under_wine(name, steps, dir_.path() / "machine");
    }

    testing_support::TempDir dir_;
};

std::vector<std::string> instance_ids(const json& devices) {
    std::vector<std::string> ids;
    for (const auto& device : devices)
        ids.push_back(device.at("instance_id"));
    return ids;
}

bool is_ftdi(const std::string& instance_id) {
    return instance_id.find("VID_0403") != std::string::npos;
}

// The devices that are not FTDI's, as listed.
json other_devices(const json& devices) {
    json out = json::array();
    for (const auto& device : devices) {
        if (!is_ftdi(device.at("instance_id")))
            out.push_back(device);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> trace_of(const json& record) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& line : record.at("debug_output"))
        lines.emplace_back(line.at("text"), line.at("thread"));
    return lines;
}

// Whether `wanted` appear in `lines` in this order (other lines between them).
::testing::AssertionResult in_order(
    const std::vector<std::pair<std::string, std::string>>& lines,
    const std::vector<std::pair<std::string, std::string>>& wanted) {
    size_t at = 0;
    for (const auto& line : lines) {
        if (at < wanted.size() && line == wanted[at])
            ++at;
    }
    if (at == wanted.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing, in order: \"" << wanted[at].first
                                         << "\" on the " << wanted[at].second << " thread";
}

// What a person sees of an install run on the default machine's devices: the log and its two
// colours, the bar ending at 100 after counts of 10 per installed ID (Wine broadcasts no port
// arrivals to add 5s), the completion box.
void expect_install_report(const json& record) {
    std::string installed;
    for (const char* id : {"USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011", kPortId,
                           kPortId, kPortId, kPortId})
        installed += "[" + std::string(id) + "] 's driver has been installed. \n";
    EXPECT_EQ(
        record.at("log"),
        json::array({{{"text", "Driver installation starts.\n" + installed}, {"color", kText}},
                     {{"text", "End of the driver installation! \n"}, {"color", kDone}}}));

    // The bar is sampled, so a position held only briefly may not be in the list.
    const json& positions = record.at("progress").at("positions");
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().at("pos"), 100);
    int last = -1;
    for (const auto& position : positions) {
        int pos = position.at("pos");
        EXPECT_GT(pos, last) << position;
        if (pos < 100) {
            EXPECT_TRUE(pos % 10 == 0 && pos <= 10 + 10 * 6) << position;
        }
        last = pos;
    }
    EXPECT_EQ(record.at("progress").at("range"), json::array({0, 100}));

    ASSERT_EQ(record.at("message_boxes").size(), 1u);
    const json& box = record["message_boxes"][0];
    EXPECT_EQ(box.at("text"), "The driver installation is complete. Setup will now exit.");
    EXPECT_EQ(box.at("caption"), "Velmora");
    EXPECT_EQ(box.value("type", -1), 0x40);  // MB_OK with the information icon
    EXPECT_EQ(box.at("owner"), "dialog");
    EXPECT_EQ(box.at("thread"), "worker");
}

// A screenshot's pixels (0xRRGGBB, rows from the top), read by ImageMagick.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Shot read_shot(const std::filesystem::path& png) {
    Shot shot;
    std::string quoted = "'" + png.string() + "'";
    FILE* size = popen(("identify -format '%w %h' " + quoted).c_str(), "r");
    if (!size)
        return shot;
    if (std::fscanf(size, "%d %d", &shot.width, &shot.height) != 2)
        shot.width = shot.height = 0;
    pclose(size);
    FILE* rgb = popen(("convert " + quoted + " -depth 8 rgb:-").c_str(), "r");
    if (!rgb)
        return shot;
    std::vector<unsigned char> bytes(static_cast<size_t>(shot.width * shot.height) * 3);
    size_t read = std::fread(bytes.data(), 1, bytes.size(), rgb);
    pclose(rgb);
    if (read != bytes.size())
        return Shot{};
    for (size_t i = 0; i < bytes.size(); i += 3)
        shot.pixels.push_back((bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]);
    return shot;
}

// The most common colour of the dialog's caption bar: the shot's area begins 12 pixels above and
// to the left of the dialog, and the bar lies under its frame's top edge.
unsigned caption_color(const Shot& shot) {
    std::map<unsigned, int> counts;
    constexpr int kCaptionRow = 24;
    for (int x = 0; x < shot.width && kCaptionRow < shot.height; ++x)
        ++counts[shot.at(x, kCaptionRow)];
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

bool is_blue(unsigned color) {
    int red = color >> 16, green = (color >> 8) & 0xFF, blue = color & 0xFF;
    return blue > red + 64 && blue > green;
}

// The windows as a person sees them: the dialog as it comes up with the active (blue) caption;
// while the box is shown, the box's caption in that colour (a row of it across the box) and the
// dialog's caption no longer in it.
void expect_active_captions(const std::filesystem::path& shots) {
    Shot dialog = read_shot(shots / "01-dialog.png");
    ASSERT_GT(dialog.width, 0) << shots / "01-dialog.png";
    unsigned active = caption_color(dialog);
    EXPECT_TRUE(is_blue(active)) << std::hex << active;

    std::filesystem::path box_png;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) {
        if (entry.path().string().ends_with("-message-box.png"))
            box_png = entry.path();
    }
    Shot box = read_shot(box_png);
    ASSERT_GT(box.width, 0) << "no shot of the message box in " << shots;
    EXPECT_NE(caption_color(box), active) << "the dialog's caption is active under its box";
    int longest = 0;
    for (int y = 0; y < box.height; ++y) {
        int run = 0;
        for (int x = 0; x < box.width; ++x) {
            run = box.at(x, y) == active ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GT(longest, 100) << "no active caption across the box";
}

// Start and close: the dialog shown, then ended by the keyboard or the close box without a run.
TEST_F(WineTest, StartAndClose) {
    for (const char* steps : {"key ESC", "close"}) {
        SCOPED_TRACE(steps);
        std::string name = std::string("close-") + (steps[0] == 'k' ? "esc" : "box");
        WineRun run = wine_checks::run_under_wine(name, steps, {});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.record.at("exit_code"), 0);
        ASSERT_EQ(run.record.at("windows").size(), 1u);
        EXPECT_EQ(run.record["windows"][0].at("caption"), "Velmora");
        EXPECT_EQ(run.record["windows"][0].at("thread"), "main");
        EXPECT_EQ(run.record.at("buttons"),
                  json::parse(R"({"1000": {"enabled": true}, "1001": {"enabled": true}})"));
        EXPECT_TRUE(run.record.at("debug_output").empty());
        EXPECT_TRUE(run.record.at("message_boxes").empty());
        EXPECT_EQ(run.record.at("log_text"), "");
        EXPECT_TRUE(run.record.at("processes").empty()) << run.record["processes"];
        EXPECT_EQ(run.devices_after, run.devices_before);
    }
}

// A prefix's drive_c as a listing tells it apart: each entry's path, kind, size, time (to the
// second, as a copy keeps it) and link.
std::set<std::string> drive_c_entries(const std::filesystem::path& prefix) {
    namespace fs = std::filesystem;
    std::set<std::string> entries;
    fs::path root = prefix / "drive_c";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto status = entry.symlink_status();
        std::string line = entry.path().lexically_relative(root).string() + " " +
                           std::to_string(static_cast<int>(status.type()));
        if (fs::is_symlink(status))
            line += " -> " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            line += " " + std::to_string(entry.file_size()) + " " +
                    std::to_string(std::chrono::floor<std::chrono::seconds>(
                                       entry.last_write_time().time_since_epoch())
                                       .count());
        entries.insert(line);
    }
    return entries;
}

// The devices of a kept prefix, as velmora-wine lists them.
json prefix_devices(const std::filesystem::path& prefix) {
    std::filesystem::path file = prefix.parent_path() / "devices-kept.json";
    std::string windows_file = "Z:" + file.string();
    std::replace(windows_file.begin(), windows_file.end(), '/', '\\');
    std::string wine = "WINEPREFIX='" + prefix.string() + "' WINEDEBUG=-all /usr/lib/wine/";
    std::string command = wine + "wine64 '" VELMORA_WINDOWS_BUILD "/tools/wine/velmora-wine.exe' " +
                          "list '" + windows_file + "' >/dev/null 2>&1; " + wine + "wineserver -k";
    std::filesystem::remove(file);
    std::system(command.c_str());
    std::string text = testing_support::read_text(file);
    return text.empty() ? json() : json::parse(text);
}

// Children nested `depth` deep, each one a valid device.
std::string nested_children(int depth) {
    std::string text = "{ \"devices\": [";
    for (int i = 0; i < depth; ++i)
        text += "{ \"instance_id\": \"ROOT\\\\VELMORA_SEED\\\\" + std::to_string(i) +
                "\", \"children\": [";
    for (int i = 0; i < depth; ++i)
        text += "] }";
    return text + "] }";
}

// Steps that cannot be done and a machine that cannot be read or checked stop before Velmora.exe
// starts, with a message naming the step, the file or the entry. A refused machine ends the seeding
// with 2 before anything of it is in the prefix: the devices and the files of drive C are those of
// a fresh prefix.
TEST_F(WineTest, BadInputStopsWithAMessage) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* steps;
        std::string machine_json;  // empty: no machine
        const char* message;
        const char* file = nullptr;  // written to the machine's drive_c
        const char* link = nullptr;  // made in the machine's drive_c, to a file beside the machine
    };
    const char* const kTwoDevices = R"({ "devices": [
        { "instance_id": "ROOT\\VELMORA_SEED\\0000", "hardware_ids": ["VELMORA_SEED"] },
        { "instance_id": "%s", "class": "%s" } ] })";
    auto two_devices = [&](const char* instance_id, const char* class_name) {
        char text[512];
        std::snprintf(text, sizeof(text), kTwoDevices, instance_id, class_name);
        return std::string(text);
    };
    const std::string kOneDevice =
        R"({ "devices": [ { "instance_id": "ROOT\\VELMORA_SEED\\0000" } ] })";
    const Case cases[] = {
        {"bad-step", "click Install; jump", "", "step \"jump\": unknown step"},
        {"bad-plug", "plug USB\\VID_0403&PID_6011\\FT4A01", "", "cannot be made under Wine"},
        {"bad-machine", "key ESC", "{ \"devices\": [ { \"instance_id\": 3 } ] }",
         "machine.json: devices[0].instance_id: expected a non-empty string"},
        {"deep-arrays", "key ESC",
         "{ \"devices\": " + std::string(100000, '[') + std::string(100000, ']') + " }",
         "[0][0]: nested more than 100 levels deep"},
        {"deep-children", "key ESC", nested_children(20000), "nested more than 100 levels deep"},
        {"unknown-class", "key ESC", two_devices("ROOT\\\\VELMORA_SEED\\\\0001", "Gadget"),
         "machine.json: ROOT\\VELMORA_SEED\\0001: class \"Gadget\" is not a setup class"},
        {"same-instance-id", "key ESC", two_devices("root\\\\velmora_seed\\\\0000", "System"),
         "machine.json: devices[1] (root\\velmora_seed\\0000).instance_id: the same instance id"},
        {"reserved-character", "key ESC", kOneDevice,
         "drive_c\\a:b.dll: not a valid Windows file name", "a:b.dll"},
        {"link-out", "key ESC", kOneDevice, "drive_c\\notes.txt: a link", nullptr, "notes.txt"},
    };
    const fs::path template_prefix = fs::path(VELMORA_WINE_ROOT) / "template";
    json fresh_devices;  // a fresh prefix's, as the runs without a machine list them first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path machine;
        if (!c.machine_json.empty()) {
            machine = dir_.path() / c.name;
            e2e::write_machine(machine, c.machine_json);
            if (c.file)
                std::ofstream(machine / "drive_c" / c.file) << "seeded\n";
            if (c.link) {
                std::ofstream(dir_.path() / c.link) << "not the machine's\n";
                fs::create_symlink(dir_.path() / c.link, machine / "drive_c" / c.link);
            }
            ASSERT_FALSE(fresh_devices.is_null()) << "no run without a machine listed its devices";
            setenv("VELMORA_WINE_KEEP", "1", 1);
        }
        WineRun run = wine_checks::run_under_wine(c.name, c.steps, machine);
        unsetenv("VELMORA_WINE_KEEP");
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_TRUE(run.record.is_null()) << "the program ran";
        if (machine.empty()) {
            EXPECT_NE(run.status, 0);
            fresh_devices = run.devices_before;
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.output;
        const char* named = c.file ? c.file : c.link ? c.link : "machine.json";
        EXPECT_NE(run.output.find(std::string(named) + ": "), std::string::npos) << run.output;
        fs::path prefix = fs::path(VELMORA_WINE_ROOT) / "runs" / c.name / "prefix";
        EXPECT_EQ(prefix_devices(prefix), fresh_devices);
        EXPECT_EQ(drive_c_entries(prefix), drive_c_entries(template_prefix));
        fs::remove_all(prefix);
    }
}

// A display that cannot be opened: Wine would show nothing ("no driver could be loaded"), so the
// run stops before it starts, saying that a display is needed.
TEST_F(WineTest, ADisplayThatCannotBeOpenedStopsTheRun) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    setenv("DISPLAY", ":9731", 1);  // no X server listens there
    WineRun run = wine_checks::run_under_wine("no-display", "key ESC", {});
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("Wine needs a display"), std::string::npos) << run.output;
    EXPECT_TRUE(run.record.is_null()) << "the program ran";
}

// The About box from the system menu, closed with its OK button; then the dialog with Esc.
TEST_F(WineTest, AboutBox) {
    WineRun run = wine_checks::run_under_wine("about-box", "sysmenu 0x10; key ENTER; key ESC", {});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.record.at("exit_code"), 0);
    const json& windows = run.record.at("windows");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].at("caption"), "OrvellInstall 정보");
    EXPECT_EQ(windows[1].at("thread"), "main");
    EXPECT_TRUE(run.record.at("message_boxes").empty());
    EXPECT_TRUE(run.record.at("debug_output").empty());
    EXPECT_TRUE(run.record.at("processes").empty()) << run.record["processes"];
}

// The record's processes are those that the program started. Wine starts a desktop's process
// (explorer.exe /desktop) from within whichever process first asks for that desktop's window;
// the witness has it started for a desktop of its own, and starts one process itself, hidden:
// only that one is listed.
TEST_F(WineTest, ProcessesAreOnlyThoseTheProgramStarted) {
    WineRun run = wine_checks::run_under_wine("processes", "key ESC", {}, "process-witness");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.record.at("exit_code"), 0) << "the witness could not do its part";
    const json& processes = run.record.at("processes");
    ASSERT_EQ(processes.size(), 1u) << processes;
    EXPECT_TRUE(processes[0].at("path").get<std::string>().ends_with("\\process-witness.exe"))
        << processes[0];
    EXPECT_NE(processes[0].value("command_line", "").find("\" child "), std::string::npos)
        << processes[0];
    EXPECT_EQ(processes[0].value("show", ""), "hide");
}

// A log that a worker writes to all along, for longer than a step's 10 s, in two colours by
// turns (tests/wine/log_witness.cpp): the box at its end is waited for while the worker goes on,
// the record holds the log whole in its colours, and reading it never made the worker write
// anywhere but at the end (the witness checks its own log, exit code 0).
TEST_F(WineTest, LogWrittenAllAlongIsReadWhole) {
    WineRun run = wine_checks::run_under_wine("log-witness", "ok", {}, "log-witness");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.record.at("exit_code"), 0) << "the log did not read as the witness wrote it";
    json expected = json::array();
    for (int i = 0; i < 24; ++i)
        expected.push_back({{"text", "Line " + std::to_string(i) + " of the witness's log.\n"},
                            {"color", i % 2 ? "0x808000" : "0x0A0A0A"}});
    EXPECT_EQ(run.record.at("log"), expected);
    ASSERT_EQ(run.record.at("message_boxes").size(), 1u);
    EXPECT_EQ(run.record["message_boxes"][0].at("text"), "The witness has written its log.");
}

// newdev.dll and riched20.dll planted beside Velmora.exe and in the package's folder, with Wine
// told to prefer native DLLs: the program loads both from the system directory only, and the
// planted library never runs inside it.
TEST_F(WineTest, PlantedLibrariesAreNeverLoaded) {
    namespace fs = std::filesystem;
    const fs::path bin = dir_.path() / "bin";
    const fs::path package = dir_.path() / "package";
    fs::create_directories(bin);
    fs::copy(VELMORA_WINDOWS_BUILD "/Velmora.exe", bin / "Velmora.exe");
    fs::copy(VELMORA_PACKAGE, package, fs::copy_options::recursive);
    for (const fs::path& folder : {bin, package}) {
        for (const char* name : {"newdev.dll", "riched20.dll"})
            fs::copy(VELMORA_WINDOWS_BUILD "/tests/wine/planted.dll", folder / name);
    }
    wine_checks::write_default_machine(dir_.path());
    WineRun run = wine_checks::run_under_wine(
        "planted", "click Install; ok", dir_.path() / "machine",
        wine_checks::RunPlace{bin / "Velmora.exe", package, "newdev,riched20=n,b", {}});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto& [text, thread] : trace_of(run.record))
        EXPECT_EQ(text.find("planted library loaded"), std::string::npos) << thread;
    int newdev_loads = 0;
    for (const auto& library : run.record.at("libraries")) {
        std::string path = library.at("path");
        std::transform(path.begin(), path.end(), path.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (path.find("newdev") == std::string::npos && path.find("riched20") == std::string::npos)
            continue;
        EXPECT_EQ(path.rfind("c:\\windows\\system32\\", 0), 0u) << path;
        newdev_loads += path.find("newdev") != std::string::npos;
    }
    EXPECT_GT(newdev_loads, 0);
    // The install itself ran as usual.
    EXPECT_NE(run.record.at("log_text")
                  .get<std::string>()
                  .find("[USB\\VID_0403&PID_6011] 's driver has been installed."),
              std::string::npos);
}

// Install on the default machine: the four-port adapter and its four ports as root devices with
// the other makers' devices (the unplugged single-port adapter has no place in a prefix).
TEST_F(WineTest, InstallRun) {
    WineRun run = run_on_default_machine("install", "click Install; ok");
    ASSERT_EQ(run.status, 0) << run.output;
    const json& record = run.record;
    EXPECT_EQ(record.at("exit_code"), 0);

    expect_install_report(record);
    expect_active_captions(run.shots);
    EXPECT_TRUE(
        in_order(trace_of(record), {{"COrvellInstallDlg::OnBnClicked_Install Enter \n", "main"},
                                    {"COrvellInstallDlg::OnBnClicked_Install Exit \n", "main"},
                                    {"Drv_Setup_ThreadProc Enter \n", "worker"},
                                    {"COrvellInstallDlg::Driver_Install Enter \n", "worker"},
                                    {"SetupDrv Enter \n", "worker"},
                                    {"SetupDrv Exit \n", "worker"},
                                    {"COrvellInstallDlg::Driver_Install Exit \n", "worker"},
                                    {"COrvellInstallDlg::Install_ports Enter \n", "worker"},
                                    {"COrvellInstallDlg::Install_ports Exit \n", "worker"}}));
    for (const auto& [text, thread] : trace_of(record))
        EXPECT_EQ(text.find("fail"), std::string::npos) << text;

    EXPECT_EQ(record.at("buttons"),
              json::parse(R"({"1000": {"enabled": false}, "1001": {"enabled": false}})"));
    EXPECT_TRUE(record.at("processes").empty()) << record["processes"];

    // The adapter and its ports have their drivers; Wine put them on the OEM copies that the
    // machine already held (identical INFs), and the other makers' devices are as they were.
    EXPECT_EQ(instance_ids(run.devices_after), instance_ids(run.devices_before));
    for (const auto& device : run.devices_after) {
        std::string id = device.at("instance_id");
        if (id == "USB\\VID_0403&PID_6011\\FT4A01") {
            EXPECT_EQ(device.at("driver"), "oem1.inf");
        } else if (is_ftdi(id)) {
            EXPECT_EQ(device.at("driver"), "oem2.inf") << id;
        }
    }
    EXPECT_EQ(other_devices(run.devices_after), other_devices(run.devices_before));
}

// A person's install run: nobody scripted drives the dialog; a person at the display clicks
// Install and then the box's OK with the mouse (tests/wine/person.sh). The record holds what the
// window showed, as in the scripted run, and velmora-show prints it, saying that the dialog's
// result cannot be seen under Wine.
TEST_F(WineTest, PersonsInstallRun) {
    wine_checks::write_default_machine(dir_.path());
    WineRun run = wine_checks::run_under_wine(
        "person", "", dir_.path() / "machine",
        wine_checks::RunPlace{{}, {}, {}, VELMORA_WINE_SOURCE "/person.sh"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_FALSE(run.record.is_null()) << run.output;
    EXPECT_EQ(run.record.at("exit_code"), 0);
    expect_install_report(run.record);
    expect_active_captions(run.shots);
    EXPECT_EQ(run.record.at("dialog_result_observed"), false);
    EXPECT_FALSE(run.record.contains("dialog_result"));

    auto record = dir_.path() / "person.json";
    {
        std::ofstream out(record);
        out << run.record.dump();
    }
    auto printed = dir_.path() / "person.txt";
    ASSERT_EQ(std::system((std::string(VELMORA_SHOW) + " '" + record.string() + "' >'" +
                           printed.string() + "'")
                              .c_str()),
              0);
    std::string shown = testing_support::read_text(printed);
    EXPECT_NE(shown.find("Log:\nDriver installation starts.\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("End of the driver installation! \n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 100\nMessage box"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Message box [Velmora]: The driver installation is complete."),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Dialog result: not observed under Wine, exit code: 0\n"),
              std::string::npos)
        << shown;
}

// Uninstall on the default machine: the adapter and its ports removed, the seven driver files
// deleted, the other makers' devices and files kept.
TEST_F(WineTest, UninstallRun) {
    WineRun run = run_on_default_machine("uninstall", "click Uninstall; ok");
    ASSERT_EQ(run.status, 0) << run.output;
    const json& record = run.record;
    EXPECT_EQ(record.at("exit_code"), 0);

    // The second ID of the adapter finds its device already removed (ERROR_NO_SUCH_DEVINST, as on
    // the simulated platform): the device is gone all the same, so both IDs are logged and no
    // removal failure is traced.
    std::string deleted;
    for (int i = 0; i < 4; ++i)
        deleted += std::string(kPortId) + " deleted \n";
    EXPECT_EQ(record.at("log"),
              json::array({{{"text", "Drivers will start deleting \n" + deleted +
                                         "USB\\VID_0403&PID_6011&REV_0800 deleted \n"
                                         "USB\\VID_0403&PID_6011 deleted \n"},
                            {"color", kText}}}));
    for (const auto& [text, thread] : trace_of(record))
        EXPECT_EQ(text.find("remove fail"), std::string::npos) << text;
    EXPECT_TRUE(
        in_order(trace_of(record), {{"COrvellInstallDlg::OnBnClicked_UnInstall Enter \n", "main"},
                                    {"Drv_Del_ThreadProc Enter \n", "worker"},
                                    {"COrvellInstallDlg::Remove_COM Enter \n", "worker"},
                                    {"COrvellInstallDlg::Remove_COM Exit \n", "worker"},
                                    {"COrvellInstallDlg::Remove_PCI Enter \n", "worker"},
                                    {"COrvellInstallDlg::Remove_PCI ** FIND PCI \n", "worker"},
                                    {"COrvellInstallDlg::Remove_PCI ** FIND PCI \n", "worker"},
                                    {"COrvellInstallDlg::Remove_PCI Exit \n", "worker"}}));

    const json& positions = record.at("progress").at("positions");
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().at("pos"), 100);
    ASSERT_EQ(record.at("message_boxes").size(), 1u);
    EXPECT_EQ(record["message_boxes"][0].at("text"), "The driver Uninstallation was completed");
    EXPECT_EQ(record["message_boxes"][0].at("thread"), "worker");
    EXPECT_EQ(record["message_boxes"][0].value("type", -1), 0x20);  // the question mark

    for (const auto& id : instance_ids(run.devices_after))
        EXPECT_FALSE(is_ftdi(id)) << id << " is still there";
    EXPECT_EQ(other_devices(run.devices_after), other_devices(run.devices_before));
    for (const char* file : kDriverFiles)
        EXPECT_EQ(run.files_after.count(file), 0u) << file << " is still there";
    for (const char* file : kOtherFiles)
        EXPECT_EQ(run.files_after.count(file), 1u) << file << " is gone";

    // Wine gives an OEM copy's own name as its original name, so no copy reads as FTDI's: no
    // cmd.exe is started and the copies stay.
    EXPECT_TRUE(record.at("processes").empty());
    for (const char* copy : {"inf/oem1.inf", "inf/oem1.pnf", "inf/oem2.inf", "inf/oem2.pnf"})
        EXPECT_EQ(run.files_after.count(copy), 1u) << copy;
}

// The same install run on the simulated platform, over the prefix's devices as Wine listed
// them: the same log, colours, trace, final bar and completion box. The bar's steps differ (no
// port arrivals under Wine) and Wine's record has no system menu.
TEST_F(WineTest, InstallMatchesTheSimulatedPlatform) {
    WineRun wine = run_on_default_machine("compare", "click Install; ok");
    ASSERT_EQ(wine.status, 0) << wine.output;

    auto machine = dir_.path() / "simulated" / "machine";
    e2e::write_machine(machine, wine_checks::machine_from_prefix(wine.devices_before));
    e2e::Run simulated = e2e::run_velmora(machine, "click Install; ok", VELMORA_PACKAGE);
    ASSERT_EQ(simulated.exit_code, 0) << simulated.error_output;

    json simulated_log = json::array();
    for (const auto& run : simulated.record.at("log"))
        simulated_log.push_back({{"text", run.at("text")}, {"color", run.at("color")}});
    EXPECT_EQ(wine.record.at("log"), simulated_log);
    EXPECT_EQ(wine.record.at("log_text"), simulated.record.at("log_text"));
    // The worker traces its end after it has ended the dialog, and the process ends with the
    // dialog: its end (ExitProcess) ends the worker wherever it is, so that last line may be
    // missing under Wine, as on Windows. The simulated platform lets the worker run on.
    auto wine_trace = trace_of(wine.record);
    auto simulated_trace = trace_of(simulated.record);
    const std::pair<std::string, std::string> last{"Drv_Setup_ThreadProc Exit \n", "worker"};
    ASSERT_FALSE(simulated_trace.empty());
    EXPECT_EQ(simulated_trace.back(), last);
    if (wine_trace.size() < simulated_trace.size())
        simulated_trace.pop_back();
    EXPECT_EQ(wine_trace, simulated_trace);
    EXPECT_EQ(e2e::positions(wine.record).back(), e2e::positions(simulated.record).back());
    ASSERT_EQ(wine.record.at("message_boxes").size(), 1u);
    for (const char* field : {"text", "caption", "type", "owner", "thread"})
        EXPECT_EQ(wine.record["message_boxes"][0].value(field, json()),
                  simulated.record["message_boxes"][0].at(field))
            << field;
    EXPECT_EQ(wine.record.at("exit_code"), simulated.record.at("exit_code"));
}

}  // namespace
