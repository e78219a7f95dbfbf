// The built-in default machine and the sample driver package: an install and an uninstall made
// the way the program makes them.
#include <cfgmgr32.h>
#include <gtest/gtest.h>
#include <newdev.h>
#include <setupapi.h>

#include <fstream>
#include <sstream>

#include "default_machine.h"
#include "driver_package.h"
#include "device_fixture.h"
#include "device_tree.h"
#include "machine_file.h"
#include "sim/unicode.h"

using namespace devices_test;

namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing>";
}

class DefaultMachineTest : public MachineTest {
protected:
    // Boots the default machine, its files written as a new machine directory gets them.
    void boot_default() {
        auto list = json::parse(sim::devices::default_machine_json())["devices"];
        boot(list);
        sim::devices::write_default_machine_files(machine().drive_c());
    }

    // One pass of the program: every hardware ID that begins with a table entry gets the action.
    void pass(
        const std::vector<std::u16string>& table,
        const std::function<void(const std::u16string&, HDEVINFO, SP_DEVINFO_DATA&)>& action) {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVINFO_DATA data;
        data.cbSize = sizeof(data);
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            DWORD size = 0;
            SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, nullptr, nullptr, 0,
                                              &size);
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                continue;
            std::vector<WCHAR> buffer(size / 2 + 2, 0);
            ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, nullptr,
                                                          reinterpret_cast<PBYTE>(buffer.data()),
                                                          size, &size));
            for (const WCHAR* p = buffer.data(); *p; p += lstrlenW(p) + 1) {
                std::u16string id = sim::to_upper(p);
                for (const auto& entry : table) {
                    if (id.compare(0, entry.size(), entry) == 0) {
                        action(id, set, data);
                        break;
                    }
                }
            }
        }
        SetupDiDestroyDeviceInfoList(set);
    }

    const std::vector<std::u16string> bus_table_ = {u"USB\\VID_0403&PID_6001",
                                                    u"USB\\VID_0403&PID_6011"};
    const std::vector<std::u16string> port_table_ = {u"FTDIBUS\\COMPORT&VID_0403&PID_6001",
                                                     u"FTDIBUS\\COMPORT&VID_0403&PID_6011"};
};

}  // namespace

TEST_F(DefaultMachineTest, ContentsAndTheSamplePackage) {
    auto text = sim::devices::default_machine_json();
    auto root = json::parse(text);
    EXPECT_EQ(root["user"]["admin"], true);
    EXPECT_NO_THROW(sim::machine_schema::read_machine_checked(text));
    boot_default();

    // The four-port adapter waits for its drivers; the single-port one was installed and is gone.
    auto s1 = manager().find(u"USB\\VID_0403&PID_6011\\FT4A01");
    ASSERT_TRUE(s1);
    EXPECT_TRUE(s1->present && !s1->driver);
    auto s2_port = manager().find(u"FTDIBUS\\VID_0403+PID_6001+FT1B23A\\0000");
    ASSERT_TRUE(s2_port);
    EXPECT_FALSE(s2_port->present);
    EXPECT_EQ(s2_port->com_name, u"COM3");
    size_t others = 0;
    for (const auto& d : manager().devices())
        others +=
            d.class_name == u"Mouse" || d.class_name == u"DiskDrive" || d.class_name == u"Net";
    EXPECT_EQ(others, 3u);

    // The OEM copies of the earlier install are the sample package's INFs, byte for byte.
    const fs::path package = VELMORA_FTDI_PACKAGE;
    EXPECT_EQ(read(u"C:\\Windows\\inf\\oem1.inf"), file_text(package / "ftdibus.inf"));
    EXPECT_EQ(read(u"C:\\Windows\\inf\\oem2.inf"), file_text(package / "ftdiport.inf"));
    EXPECT_EQ(file_text(package / "ftdibus.inf"), sim::devices::kFtdiBusInf);
    EXPECT_EQ(file_text(package / "ftdiport.inf"), sim::devices::kFtdiPortInf);
    for (const char* file : {"drivers\\ftdibus.sys", "drivers\\ftser2k.sys", "ftbusui.dll",
                             "ftcserco.dll", "ftd2xx64.dll", "ftlang.dll", "ftserui2.dll"})
        EXPECT_TRUE(exists(u"C:\\Windows\\System32\\" + sim::from_utf8(file))) << file;
    // Every file the package's INFs copy is in the package.
    for (const char* inf : {"ftdibus.inf", "ftdiport.inf"}) {
        sim::devices::DriverPackage p(sim::devices::InfFile::from_bytes(file_text(package / inf)));
        ASSERT_EQ(p.models().size(), 7u);
        auto copies = p.files(p.models().front());
        EXPECT_EQ(copies.error, 0u);
        for (const auto& f : copies.files)
            EXPECT_TRUE(fs::exists(package / sim::to_utf8(f.source))) << sim::to_utf8(f.source);
    }
}

TEST_F(DefaultMachineTest, InstallThenUninstallAsTheProgramDoes) {
    boot_default();
    BroadcastWindow window;
    Log installed;
    auto install = [&](const char16_t* inf) {
        return [&, inf](const std::u16string& id, HDEVINFO, SP_DEVINFO_DATA&) {
            BOOL reboot = FALSE;
            if (UpdateDriverForPlugAndPlayDevicesW(nullptr, id.c_str(), package_file(inf).c_str(),
                                                   INSTALLFLAG_FORCE, &reboot))
                installed.push_back(sim::to_utf8(id));
        };
    };
    pass(bus_table_, install(u"ftdibus.inf"));
    pass(port_table_, install(u"ftdiport.inf"));
    // Both IDs of the present adapter install (the INF lists the shorter one); the unplugged
    // adapter's do not; each of the four ports is installed through the one port ID.
    EXPECT_EQ(installed,
              (Log{"USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011",
                   "FTDIBUS\\COMPORT&VID_0403&PID_6011", "FTDIBUS\\COMPORT&VID_0403&PID_6011",
                   "FTDIBUS\\COMPORT&VID_0403&PID_6011", "FTDIBUS\\COMPORT&VID_0403&PID_6011"}));
    ASSERT_TRUE(window.pump_broadcasts());
    Log arrivals;
    for (const auto& line : window.log())
        if (line != "nodes")
            arrivals.push_back(line);
    EXPECT_EQ(arrivals, (Log{"arrival COM4", "arrival COM5", "arrival COM6", "arrival COM7"}));
    // The earlier install's OEM copies are reused: no new copy appears.
    EXPECT_EQ(manager().find(u"USB\\VID_0403&PID_6011\\FT4A01")->driver, u"oem1.inf");
    EXPECT_FALSE(exists(u"C:\\Windows\\inf\\oem3.inf"));

    // Uninstall: the ports, then the buses, then a re-enumeration.
    auto remove = [](const std::u16string&, HDEVINFO set, SP_DEVINFO_DATA& data) {
        SetupDiCallClassInstaller(DIF_REMOVE, set, &data);
    };
    pass(port_table_, remove);
    pass(bus_table_, remove);
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL);
    ASSERT_TRUE(window.pump_broadcasts());
    Log removals;
    for (const auto& line : window.log())
        if (line.rfind("removal", 0) == 0)
            removals.push_back(line);
    EXPECT_EQ(removals, (Log{"removal COM4", "removal COM5", "removal COM6", "removal COM7"}));
    // The present adapter is back without a driver; the unplugged one and its port are gone.
    EXPECT_EQ(scanned_instances(),
              (std::vector<std::u16string>{
                  u"USB\\VID_0403&PID_6011\\FT4A01", u"HID\\VID_046D&PID_C077\\7&1A2B3C4D&0&0000",
                  u"SCSI\\Disk&Ven_Samsung&Prod_SSD_870_EVO\\4&2F8A1C3&0&000000",
                  u"PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00\\3&11583659&0&FE"}));
    EXPECT_FALSE(manager().find(u"USB\\VID_0403&PID_6001\\FT1B23"));
}
