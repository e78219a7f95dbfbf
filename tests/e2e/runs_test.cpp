// The install and uninstall runs of the executable, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e_support.h"
#include "test_support.h"

namespace {

// A four-port adapter plugged in without a driver, a single-port adapter installed before and
// unplugged now, and devices of other makers.
const char* const kAdapterMachine = R"({
  "user": { "admin": true },
  "devices": [
    { "instance_id": "USB\\VID_0403&PID_6011\\FT4A01",
      "hardware_ids": ["USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"],
      "compatible_ids": ["USB\\Class_FF&SubClass_FF", "USB\\Class_FF"],
      "class": "USB", "present": true, "driver": null,
      "children": [
        { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01A\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" },
        { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01B\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" },
        { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01C\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" },
        { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01D\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" }
      ] },
    { "instance_id": "USB\\VID_0403&PID_6001\\FT1B02",
      "hardware_ids": ["USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"],
      "class": "USB", "present": false, "driver": "oem7.inf",
      "children": [
        { "instance_id": "FTDIBUS\\VID_0403+PID_6001+FT1B02A\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6001"],
          "class": "Ports", "driver": "oem8.inf", "com_name": "COM9" }
      ] },
    { "instance_id": "HID\\VID_046D&PID_C077\\7&1", "hardware_ids": ["HID\\VID_046D&PID_C077"], "class": "Mouse", "driver": "oem3.inf" },
    { "instance_id": "PCI\\VEN_8086&DEV_15B8\\3&2", "hardware_ids": ["PCI\\VEN_8086&DEV_15B8"], "class": "Net", "driver": "oem0.inf" }
  ],
  "faults": {}
})";

const char* const kPortLine =
    "[FTDIBUS\\COMPORT&VID_0403&PID_6011] 's driver has been installed. \n";

class RunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.path() / "machine";
        folder_ = dir_.path() / "package";
        e2e::copy_package(folder_);
        use_machine(kAdapterMachine);
        // Another vendor's package, and a file of the system's own.
        write(inf_dir() / "oem0.inf", "[Version]\nClass=Net\n");
        write(inf_dir() / "oem0.pnf", "original_name=e1d68x64.inf\nsource=Z:\\intel\n");
        write(system_dir() / "kernel32.dll", "system");
    }
    void use_machine(const std::string& json, const std::string& faults = "") {
        std::string text = json;
        if (!faults.empty())
            text.replace(text.rfind("\"faults\": {}"), 12, "\"faults\": " + faults);
        e2e::write_machine(machine_, text);
    }
    e2e::Run run(const std::string& steps) { return e2e::run_velmora(machine_, steps, folder_); }

    std::filesystem::path inf_dir() const { return machine_ / "drive_c/Windows/inf"; }
    std::filesystem::path system_dir() const { return machine_ / "drive_c/Windows/System32"; }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    nlohmann::json devices() const {
        std::ifstream in(machine_ / "machine.json");
        return nlohmann::json::parse(in).at("devices");
    }
    // The OEM copies in the INF folder whose .pnf names one of the two FTDI INF files.
    std::vector<std::string> ftdi_copies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(inf_dir())) {
            if (entry.path().extension() != ".pnf")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("original_name=ftdi") != std::string::npos) {
                names.push_back(entry.path().stem().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempDir dir_;
    std::filesystem::path machine_;
    std::filesystem::path folder_;
};

const std::vector<std::string> kDriverFiles = {
    "drivers/ftdibus.sys", "drivers/ftser2k.sys", "ftbusui.dll", "ftcserco.dll",
    "ftd2xx64.dll",        "ftlang.dll",          "ftserui2.dll"};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(RunsTest, InstallWithNoAdapter) {
    use_machine(R"({"devices": [], "faults": {}})");
    auto result = run("click Install; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    EXPECT_EQ(e2e::log_text(r), "Driver installation starts.\nEnd of the driver installation! \n");
    EXPECT_EQ(e2e::positions(r), (std::vector<int>{0, 10, 100}));
    ASSERT_EQ(r.at("message_boxes").size(), 1u);
    const auto& box = r.at("message_boxes")[0];
    EXPECT_EQ(box.at("text"), "The driver installation is complete. Setup will now exit.");
    EXPECT_EQ(box.at("type"), 0x40);
    EXPECT_EQ(box.at("caption"), "Velmora");
    EXPECT_EQ(box.at("owner"), "dialog");
    EXPECT_EQ(box.at("thread"), "worker");
    EXPECT_EQ(r.at("dialog_result"), 2);
}

TEST_F(RunsTest, InstallOnAnAdapter) {
    auto result = run("click Install; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    // Both of the adapter's IDs install, the longer first.
    EXPECT_EQ(e2e::log_text(r),
              std::string("Driver installation starts.\n") +
                  "[USB\\VID_0403&PID_6011&REV_0800] 's driver has been installed. \n" +
                  "[USB\\VID_0403&PID_6011] 's driver has been installed. \n" + kPortLine +
                  kPortLine + kPortLine + kPortLine + "End of the driver installation! \n");
    EXPECT_EQ(r.at("log").back().at("color"), "0x808000");
    EXPECT_EQ(r.at("log")[0].at("color"), "0x0A0A0A");
    // 10 at the start, 10 for each of six installed IDs and 5 for each of four arrived ports.
    auto positions = e2e::positions(r);
    ASSERT_EQ(positions.size(), 13u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[1], 10);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end() - 1), 90);
    EXPECT_EQ(r.at("message_boxes")[0].at("type"), 0x40);

    // The bus pass traces every matched ID twice before Install_PCI.
    auto trace = e2e::trace(r);
    auto first =
        std::find(trace.begin(), trace.end(),
                  "COrvellInstallDlg::Driver_Install p=USB\\VID_0403&PID_6011&REV_0800 \n");
    ASSERT_NE(first, trace.end());
    ASSERT_LT(first + 2, trace.end());
    EXPECT_EQ(*(first + 1), *first);
    const std::string install_pci = *(first + 2);
    EXPECT_EQ(
        install_pci.rfind("Install_PCI   \nHW_Id=USB\\VID_0403&PID_6011&REV_0800 \nInf_Path=", 0),
        0u)
        << install_pci;
    EXPECT_EQ(install_pci.substr(install_pci.size() - 13), "\\ftdibus.inf\n") << install_pci;

    // The adapter and its four ports have their drivers; the ports got COM names.
    auto adapter = devices()[0];
    EXPECT_TRUE(adapter.at("driver").is_string());
    std::vector<std::string> names;
    for (const auto& port : adapter.at("children"))
        names.push_back(port.at("com_name"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"COM3", "COM4", "COM5", "COM6"}));
    EXPECT_EQ(ftdi_copies().size(), 2u);
    for (const auto& file : kDriverFiles)
        EXPECT_TRUE(std::filesystem::exists(system_dir() / file)) << file;
}

TEST_F(RunsTest, InstallByAUserWhoIsNoAdministrator) {
    auto json = std::string(kAdapterMachine);
    json.replace(json.find("\"admin\": true"), 13, "\"admin\": false");
    use_machine(json);
    auto result = run("click Install; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(e2e::log_text(result.record),
              "Driver installation starts.\nEnd of the driver installation! \n");
    EXPECT_TRUE(contains(e2e::trace(result.record), "SetupDrv setup fail \n"));
    EXPECT_TRUE(devices()[0].at("driver").is_null());
    EXPECT_TRUE(ftdi_copies().empty());
}

TEST_F(RunsTest, NewdevMissingOrWithoutItsEntryPoint) {
    struct Case {
        const char* fault;
        const char* line;
        size_t loads;
    };
    for (const Case& c :
         {Case{R"({"newdev": "missing"})", "SetupDrv newdevMod load fail \n", 0},
          Case{R"({"newdev": "no_entry_point"})", "SetupDrv GetProcAddress fail \n", 1}}) {
        use_machine(kAdapterMachine, c.fault);
        auto result = run("click Install; ok");
        ASSERT_EQ(result.exit_code, 0) << result.error_output;
        EXPECT_EQ(e2e::log_text(result.record),
                  "Driver installation starts.\nEnd of the driver installation! \n");
        EXPECT_TRUE(contains(e2e::trace(result.record), c.line)) << c.fault;
        size_t loads = 0, frees = 0;
        for (const auto& lib : result.record.at("libraries")) {
            if (lib.at("path").get<std::string>().find("newdev") == std::string::npos)
                continue;
            EXPECT_EQ(lib.at("path"), "C:\\Windows\\System32\\newdev.dll");
            (lib.at("op") == "load" ? loads : frees)++;
        }
        // One load and one release per update when the library loads; none when it is missing.
        EXPECT_EQ(loads == 0, c.loads == 0) << c.fault;
        EXPECT_EQ(loads, frees) << c.fault;
    }
}

TEST_F(RunsTest, UninstallAfterAnInstall) {
    ASSERT_EQ(run("click Install; ok").exit_code, 0);
    ASSERT_EQ(ftdi_copies().size(), 2u);
    auto result = run("click Uninstall; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    const std::string port = "FTDIBUS\\COMPORT&VID_0403&PID_6011 deleted \n";
    // A line for each matching ID of a bus device: the first removes the device, the further
    // ones find it removed, and no removal failed.
    EXPECT_EQ(e2e::log_text(r), "Drivers will start deleting \n" + port + port + port + port +
                                    "FTDIBUS\\COMPORT&VID_0403&PID_6001 deleted \n"
                                    "USB\\VID_0403&PID_6011&REV_0800 deleted \n"
                                    "USB\\VID_0403&PID_6011 deleted \n"
                                    "USB\\VID_0403&PID_6001&REV_0600 deleted \n"
                                    "USB\\VID_0403&PID_6001 deleted \n");
    for (const auto& line : e2e::trace(r))
        EXPECT_EQ(line.find("remove fail"), std::string::npos) << line;
    ASSERT_EQ(r.at("message_boxes").size(), 1u);
    const auto& box = r.at("message_boxes")[0];
    EXPECT_EQ(box.at("text"), "The driver Uninstallation was completed");
    EXPECT_EQ(box.at("type"), 0x20);
    EXPECT_GE(box.at("t_ms").get<int>() - r.at("log")[0].at("t_ms").get<int>(), 2000);
    // Four present ports removed, 5 each.
    EXPECT_EQ(e2e::positions(r), (std::vector<int>{0, 10, 15, 20, 25, 30, 100}));
    ASSERT_EQ(r.at("processes").size(), 1u);
    EXPECT_EQ(r.at("processes")[0].at("path"), "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(r.at("processes")[0].at("show"), "hide");

    // The removal runs on its own; it ends soon after.
    ASSERT_TRUE(testing_support::wait_until([&] { return ftdi_copies().empty(); }));
    for (const auto& name : {"oem1", "oem2"}) {
        EXPECT_FALSE(std::filesystem::exists(inf_dir() / (std::string(name) + ".inf")));
    }
    EXPECT_TRUE(std::filesystem::exists(inf_dir() / "oem0.inf"));
    EXPECT_TRUE(std::filesystem::exists(inf_dir() / "oem0.pnf"));
    for (const auto& file : kDriverFiles)
        EXPECT_FALSE(std::filesystem::exists(system_dir() / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(system_dir() / "kernel32.dll"));
}

TEST_F(RunsTest, FailingRemovalIsNotReportedAsDone) {
    use_machine(kAdapterMachine, R"({"remove_error": "0xE000020B"})");
    auto result = run("click Uninstall; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(e2e::log_text(result.record), "Drivers will start deleting \n");
    auto trace = e2e::trace(result.record);
    EXPECT_TRUE(contains(trace, "COrvellInstallDlg::Remove_PCI ** FIND PCI \n"));
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
        return line.find("remove fail") != std::string::npos;
    }));
}

TEST_F(RunsTest, ThreadThatCannotBeStarted) {
    use_machine(kAdapterMachine, R"({"thread_start_fails": true})");
    auto result = run("click Install; close");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    EXPECT_EQ(e2e::log_text(r), "Driver installation starts.\n");
    EXPECT_EQ(e2e::positions(r), (std::vector<int>{0, 10}));
    EXPECT_TRUE(r.at("message_boxes").empty());
    EXPECT_EQ(r.at("buttons").at("1000").at("enabled"), false);
    EXPECT_EQ(r.at("dialog_result"), 2);
}

TEST_F(RunsTest, ClosingIsRefusedDuringARun) {
    auto result = run("click Uninstall; key ESC; key ENTER; close; key ALT+F4; sysmenu 0xF060; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    // The run went on to its end and its box.
    ASSERT_EQ(r.at("message_boxes").size(), 1u);
    EXPECT_EQ(e2e::positions(r).back(), 100);
    EXPECT_EQ(r.at("dialog_result"), 2);
}

TEST_F(RunsTest, AboutBoxDuringARun) {
    auto result = run("click Uninstall; sysmenu 0x10; key ESC; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& r = result.record;
    bool about = false;
    for (const auto& window : r.at("windows"))
        about |= window.at("caption") == "OrvellInstall 정보";
    EXPECT_TRUE(about);
    EXPECT_EQ(e2e::log_text(r).substr(0, 29), "Drivers will start deleting \n");
    EXPECT_EQ(r.at("message_boxes").size(), 1u);
}

TEST_F(RunsTest, PortEventWhileTheCompletionBoxIsShown) {
    auto result = run("click Install; box; plug USB\\VID_0403&PID_6001\\FT1B02; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    auto positions = e2e::positions(result.record);
    ASSERT_GE(positions.size(), 2u);
    // The count was 90 when the bar was set to 100; the plugged port counts 5 more.
    EXPECT_EQ(positions[positions.size() - 2], 100);
    EXPECT_EQ(positions.back(), 95);
}

TEST(DefaultMachine, InstallThenUninstall) {
    testing_support::TempDir dir;
    auto machine = dir.path() / "new-machine";  // made from the built-in default machine
    auto folder = dir.path() / "package";
    e2e::copy_package(folder);
    auto install = e2e::run_velmora(machine, "click Install; ok", folder);
    ASSERT_EQ(install.exit_code, 0) << install.error_output;
    const std::string port = kPortLine;
    EXPECT_EQ(e2e::log_text(install.record),
              "Driver installation starts.\n"
              "[USB\\VID_0403&PID_6011&REV_0800] 's driver has been installed. \n"
              "[USB\\VID_0403&PID_6011] 's driver has been installed. \n" +
                  port + port + port + port + "End of the driver installation! \n");
    auto positions = e2e::positions(install.record);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end() - 1), 90);

    auto uninstall = e2e::run_velmora(machine, "click Uninstall; ok", folder);
    ASSERT_EQ(uninstall.exit_code, 0) << uninstall.error_output;
    EXPECT_EQ(uninstall.record.at("message_boxes")[0].at("type"), 0x20);
    auto windows = machine / "drive_c/Windows";
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return !std::filesystem::exists(windows / "inf/oem1.inf"); }));
    for (const char* gone : {"inf/oem1.pnf", "inf/oem2.inf", "inf/oem2.pnf"}) {
        EXPECT_TRUE(testing_support::wait_until([&] {
            return !std::filesystem::exists(windows / gone);
        })) << gone;
    }
    for (const char* kept :
         {"inf/oem0.inf", "inf/oem0.pnf", "System32/msports.dll", "System32/serialui.dll"}) {
        EXPECT_TRUE(std::filesystem::exists(windows / kept)) << kept;
    }
    for (const auto& file : kDriverFiles) {
        EXPECT_FALSE(std::filesystem::exists(windows / "System32" / file)) << file;
    }
}
