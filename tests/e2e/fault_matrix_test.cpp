// Every fault the machine can inject, under an install and an uninstall run of the executable:
// the run ends, reports no success that did not happen, deletes no file outside the set that
// uninstall may delete, and leaves a machine that opens again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "e2e_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// An installed four-port adapter, an earlier adapter unplugged now, and another maker's device.
const char* const kDevices = R"([
  { "instance_id": "USB\\VID_0403&PID_6011\\FT4A01",
    "hardware_ids": ["USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"],
    "class": "USB", "present": true, "driver": null,
    "children": [
      { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01A\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" },
      { "instance_id": "FTDIBUS\\VID_0403+PID_6011+FT4A01B\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports" }
    ] },
  { "instance_id": "USB\\VID_0403&PID_6001\\FT1B02",
    "hardware_ids": ["USB\\VID_0403&PID_6001"], "class": "USB", "present": false, "driver": "oem1.inf",
    "children": [
      { "instance_id": "FTDIBUS\\VID_0403+PID_6001+FT1B02A\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6001"],
        "class": "Ports", "driver": "oem2.inf", "com_name": "COM3" }
    ] },
  { "instance_id": "PCI\\VEN_8086&DEV_15B8\\3&2", "hardware_ids": ["PCI\\VEN_8086&DEV_15B8"], "class": "Net", "driver": "oem0.inf" }
])";

const char* const kDriverFiles[] = {"drivers/ftdibus.sys", "drivers/ftser2k.sys", "ftbusui.dll",
                                    "ftcserco.dll",        "ftd2xx64.dll",        "ftlang.dll",
                                    "ftserui2.dll"};

struct Fault {
    const char* name;
    const char* faults;  // the machine's "faults" object
};

const Fault kFaults[] = {
    {"none", "{}"},
    {"thread_start_fails", R"({"thread_start_fails": true})"},
    {"process_start_fails", R"({"process_start_fails": true})"},
    {"windows_directory", R"({"windows_directory": "C:\\Program Files\\Other Windows"})"},
    {"device_set_fails", R"({"device_set_fails": true})"},
    {"hardware_id_read_error",
     R"({"hardware_id_read": {"USB\\VID_0403&PID_6011\\FT4A01": {"error": 31}}})"},
    {"hardware_id_read_short_buffer",
     R"({"hardware_id_read": {"USB\\VID_0403&PID_6011\\FT4A01": {"error": 122}}})"},
    {"hardware_id_read_never_grows",
     R"({"hardware_id_read": {"USB\\VID_0403&PID_6011\\FT4A01": {"never_grows": true}}})"},
    {"hardware_id_read_raw",
     R"({"hardware_id_read": {"USB\\VID_0403&PID_6011\\FT4A01": {"raw": "5500530042"}}})"},
    {"newdev_missing", R"({"newdev": "missing"})"},
    {"newdev_no_entry_point", R"({"newdev": "no_entry_point"})"},
    {"update_error", R"({"update_error": "0xE000022B"})"},
    {"remove_error", R"({"remove_error": "0xE000020B"})"},
    {"restart_required", R"({"restart_required": true})"},
    {"locate_root_fails", R"({"locate_root_fails": true})"},
    {"library_search_flags_unsupported", R"({"library_search_flags_unsupported": true})"},
};

enum class RunKind { install, uninstall };

struct MatrixCase {
    Fault fault;
    RunKind run;
};

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every file of a folder, by its path below it.
std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return names;
}

// What uninstall may delete: the FTDI driver files of a System32 folder, and the OEM copies of the
// FTDI INF files (by their .pnf) with their companions.
bool may_delete(const fs::path& drive_c, const std::string& name) {
    const std::string path = lower(name);
    for (const char* file : kDriverFiles) {
        const std::string tail = std::string("/system32/") + file;
        if (path.size() >= tail.size() &&
            path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    const fs::path file(name);
    if (lower(file.parent_path().filename().string()) != "inf" ||
        lower(file.stem().string()).rfind("oem", 0) != 0)
        return false;
    fs::path pnf = drive_c / file.parent_path() / (file.stem().string() + ".pnf");
    return e2e::read_text(pnf).find("original_name=ftdi") != std::string::npos;
}

// The log lines of a record that tell of a success, without their ends.
std::vector<std::string> told(const json& record, const std::string& prefix,
                              const std::string& suffix) {
    std::vector<std::string> ids;
    for (const auto& run : record.at("log")) {
        std::string text = run.at("text");
        if (text.rfind(prefix, 0) == 0 && text.size() >= prefix.size() + suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            ids.push_back(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
    }
    return ids;
}

// The devices of a machine file, flattened, with the hardware IDs each has.
void flatten(const json& list, std::vector<json>& out) {
    for (const auto& device : list) {
        out.push_back(device);
        if (device.contains("children"))
            flatten(device.at("children"), out);
    }
}

void PrintTo(const MatrixCase& c, std::ostream* out) {
    *out << c.fault.name << (c.run == RunKind::install ? " install" : " uninstall");
}

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {
protected:
    testing_support::TempDir dir_;
};

}  // namespace

TEST_P(FaultMatrix, NoFalseSuccessAndNoFileDeletedOutsideTheAllowedSet) {
    const auto& param = GetParam();
    const fs::path machine = dir_.path() / "machine";
    const fs::path folder = dir_.path() / "package";
    e2e::copy_package(folder);
    e2e::write_machine(machine, std::string(R"({"devices": )") + kDevices + R"(, "faults": )" +
                                    param.fault.faults + "}");
    // The earlier install's files, in both Windows folders the faults may name, beside another
    // vendor's package and files of the system's own.
    const fs::path drive_c = machine / "drive_c";
    for (const char* windows : {"Windows", "Program Files/Other Windows"}) {
        const fs::path root = drive_c / windows;
        write(root / "inf/oem0.inf", "[Version]\nClass=Net\n");
        write(root / "inf/oem0.pnf", "original_name=e1d68x64.inf\nsource=Z:\\intel\n");
        write(root / "inf/oem1.inf", "[Version]\nClass=USB\n");
        write(root / "inf/oem1.pnf", "original_name=ftdibus.inf\nsource=Z:\\ftdi\n");
        write(root / "inf/oem2.inf", "[Version]\nClass=Ports\n");
        write(root / "inf/oem2.pnf", "original_name=ftdiport.inf\nsource=Z:\\ftdi\n");
        for (const char* file : kDriverFiles)
            write(root / "System32" / file, "driver");
        write(root / "System32/kernel32.dll", "system");
        write(root / "System32/drivers/disk.sys", "system");
    }
    // The Windows directory of the run.
    const std::string windows = std::string(param.fault.name) == "windows_directory"
                                    ? "Program Files/Other Windows/"
                                    : "Windows/";
    const auto before = files_below(drive_c);
    std::set<std::string> allowed;
    if (param.run == RunKind::uninstall) {
        for (const auto& name : before) {
            if (name.rfind(windows, 0) == 0 && may_delete(drive_c, name))
                allowed.insert(name);
        }
    }

    const bool install = param.run == RunKind::install;
    const std::string click = install ? "click Install" : "click Uninstall";
    const bool no_worker = std::string(param.fault.name) == "thread_start_fails";
    auto result = e2e::run_velmora(machine, click + (no_worker ? "; close" : "; ok"), folder);
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    ASSERT_TRUE(result.record.is_object());

    // The removal process runs on its own: let it finish before the files are compared.
    if (!result.record.at("processes").empty()) {
        const std::string inf = windows + "inf/";
        EXPECT_TRUE(testing_support::wait_until([&] {
            for (const auto& name : allowed) {
                if (name.rfind(inf, 0) == 0 && fs::exists(drive_c / name))
                    return false;
            }
            return true;
        }));
    }
    const auto after = files_below(drive_c);
    for (const auto& name : before) {
        if (!after.count(name)) {
            EXPECT_TRUE(allowed.count(name)) << "deleted: " << name;
        }
    }

    // Every success the log tells happened on the machine.
    std::vector<json> devices;
    const auto written = json::parse(e2e::read_text(machine / "machine.json"));
    flatten(written.at("devices"), devices);
    auto drivers_of = [&](const std::string& id) {
        std::vector<json> found;
        for (const auto& device : devices) {
            for (const auto& hardware_id : device.at("hardware_ids")) {
                if (lower(hardware_id.get<std::string>()) == lower(id))
                    found.push_back(device.at("driver"));
            }
        }
        return found;
    };
    if (install) {
        for (const auto& id : told(result.record, "[", "] 's driver has been installed. \n")) {
            auto drivers = drivers_of(id);
            EXPECT_TRUE(std::any_of(drivers.begin(), drivers.end(),
                                    [](const json& driver) { return driver.is_string(); }))
                << "told installed but not: " << id;
        }
    } else {
        for (const auto& id : told(result.record, "", " deleted \n")) {
            for (const auto& driver : drivers_of(id)) {
                EXPECT_TRUE(driver.is_null()) << "told deleted but not: " << id;
            }
        }
    }

    // The machine opens again.
    EXPECT_EQ(e2e::run_velmora(machine, "close", folder).exit_code, 0);
}

std::vector<MatrixCase> matrix() {
    std::vector<MatrixCase> cases;
    for (const auto& fault : kFaults) {
        cases.push_back({fault, RunKind::install});
        cases.push_back({fault, RunKind::uninstall});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix, ::testing::ValuesIn(matrix()),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                             return std::string(info.param.fault.name) +
                                    (info.param.run == RunKind::install ? "_install"
                                                                        : "_uninstall");
                         });
