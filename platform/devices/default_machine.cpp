// The built-in default machine (an FTDI four-port adapter waiting for its drivers, a single-port
// adapter installed earlier and unplugged now, and other makers' devices), the sample driver
// package's INF texts, and large device lists for benchmarks.
#include <string>

#include "default_machine.h"
#include "driver_store.h"
#include "sim/devices.h"
#include "sim/filesystem.h"
#include "sim/unicode.h"

using nlohmann::json;

namespace sim::devices {

const char* const kFtdiBusInf =
    R"(; ftdibus.inf: the bus driver of FTDI USB serial converters (sample package).
[Version]
Signature="$Windows NT$"
Class=USB
ClassGUID={36FC9E60-C465-11CF-8056-444553540000}
Provider=%FTDI%
DriverVer=01/15/2024,2.12.36.4

[DestinationDirs]
DefaultDestDir=11
FtdiBus.NT.Copy=12

[Manufacturer]
%FTDI%=FtdiHw,NTamd64

[FtdiHw.NTamd64]
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6001
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6010
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6011
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6012
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6013
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6014
%UsbSerial.DeviceDesc%=FtdiBus.NT,USB\VID_0403&PID_6015

[FtdiBus.NT]
CopyFiles=FtdiBus.NT.Copy,FtdiBus.NT.CopyDlls

[FtdiBus.NT.Copy]
ftdibus.sys

[FtdiBus.NT.CopyDlls]
ftbusui.dll
ftd2xx64.dll
ftlang.dll

[Strings]
FTDI="FTDI"
UsbSerial.DeviceDesc="USB Serial Converter"
)";

const char* const kFtdiPortInf =
    R"(; ftdiport.inf: the serial port driver of FTDI USB serial converters (sample package).
[Version]
Signature="$Windows NT$"
Class=Ports
ClassGUID={4D36E978-E325-11CE-BFC1-08002BE10318}
Provider=%FTDI%
DriverVer=01/15/2024,2.12.36.4

[DestinationDirs]
DefaultDestDir=11
FtdiPort.NT.Copy=12

[Manufacturer]
%FTDI%=FtdiHw,NTamd64

[FtdiHw.NTamd64]
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6001
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6010
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6011
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6012
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6013
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6014
%VCP.DeviceDesc%=FtdiPort.NT,FTDIBUS\COMPORT&VID_0403&PID_6015

[FtdiPort.NT]
CopyFiles=FtdiPort.NT.Copy,FtdiPort.NT.CopyDlls

[FtdiPort.NT.Copy]
ftser2k.sys

[FtdiPort.NT.CopyDlls]
ftcserco.dll
ftserui2.dll

[Strings]
FTDI="FTDI"
VCP.DeviceDesc="USB Serial Port"
)";

namespace {

const char* const kNetworkInf = R"(; e1d68x64.inf: a network adapter driver of another vendor.
[Version]
Signature="$Windows NT$"
Class=Net
ClassGUID={4D36E972-E325-11CE-BFC1-08002BE10318}
Provider=%Vendor%
DriverVer=03/02/2023,12.19.2.45

[DestinationDirs]
DefaultDestDir=12

[Manufacturer]
%Vendor%=Adapters,NTamd64

[Adapters.NTamd64]
%E15B8.DeviceDesc%=E15B8.ndi,PCI\VEN_8086&DEV_15B8

[E15B8.ndi]
CopyFiles=@e1d68x64.sys

[Strings]
Vendor="Intel"
E15B8.DeviceDesc="Intel(R) Ethernet Connection I219-V"
)";

const char16_t* const kFtdiFiles[] = {
    u"drivers\\ftdibus.sys", u"drivers\\ftser2k.sys", u"ftbusui.dll", u"ftcserco.dll",
    u"ftd2xx64.dll",         u"ftlang.dll",           u"ftserui2.dll"};
const char16_t* const kOtherFiles[] = {u"drivers\\e1d68x64.sys", u"msports.dll", u"serialui.dll",
                                       u"drivers\\serial.sys"};

json ids(std::initializer_list<const char*> list) {
    json out = json::array();
    for (const char* id : list)
        out.push_back(id);
    return out;
}

json usb_compatible() {
    return ids({"USB\\Class_FF&SubClass_FF&Prot_FF", "USB\\Class_FF&SubClass_FF", "USB\\Class_FF"});
}

json port(const std::string& instance_id, const std::string& pid) {
    return {{"instance_id", instance_id},
            {"hardware_ids", json::array({"FTDIBUS\\COMPORT&VID_0403&PID_" + pid})},
            {"class", "Ports"},
            {"present", true},
            {"driver", nullptr}};
}

json four_port_adapter(const std::string& serial, bool present) {
    json children = json::array();
    for (char letter : std::string("ABCD")) {
        auto child = port("FTDIBUS\\VID_0403+PID_6011+" + serial + letter + "\\0000", "6011");
        child["present"] = present;
        children.push_back(std::move(child));
    }
    return {{"instance_id", "USB\\VID_0403&PID_6011\\" + serial},
            {"hardware_ids", ids({"USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"})},
            {"compatible_ids", usb_compatible()},
            {"class", "USB"},
            {"present", present},
            {"driver", nullptr},
            {"children", std::move(children)}};
}

json single_port_adapter(const std::string& serial, bool present, const json& bus_driver,
                         const json& port_driver, const json& com_name) {
    auto child = port("FTDIBUS\\VID_0403+PID_6001+" + serial + "A\\0000", "6001");
    child["present"] = present;
    child["driver"] = port_driver;
    if (!com_name.is_null())
        child["com_name"] = com_name;
    return {{"instance_id", "USB\\VID_0403&PID_6001\\" + serial},
            {"hardware_ids", ids({"USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"})},
            {"compatible_ids", usb_compatible()},
            {"class", "USB"},
            {"present", present},
            {"driver", bus_driver},
            {"children", json::array({std::move(child)})}};
}

json mouse(const std::string& instance) {
    return {{"instance_id", "HID\\VID_046D&PID_C077\\" + instance},
            {"hardware_ids",
             ids({"HID\\VID_046D&PID_C077&REV_7200", "HID\\VID_046D&PID_C077",
                  "HID_DEVICE_SYSTEM_MOUSE", "HID_DEVICE_UP:0001_U:0002", "HID_DEVICE"})},
            {"class", "Mouse"},
            {"present", true},
            {"driver", nullptr}};
}

json disk(const std::string& instance) {
    return {{"instance_id", "SCSI\\Disk&Ven_Samsung&Prod_SSD_870_EVO\\" + instance},
            {"hardware_ids",
             ids({"SCSI\\DiskSamsung_SSD_870_EVO_1TB___SVT0",
                  "SCSI\\DiskSamsung_SSD_870_EVO_1TB___", "SCSI\\DiskSamsung_", "GenDisk"})},
            {"compatible_ids", ids({"SCSI\\Disk", "SCSI\\RAW"})},
            {"class", "DiskDrive"},
            {"present", true},
            {"driver", nullptr}};
}

json network(const std::string& instance, const json& driver) {
    return {{"instance_id", "PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00\\" + instance},
            {"hardware_ids",
             ids({"PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00",
                  "PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043", "PCI\\VEN_8086&DEV_15B8&CC_020000",
                  "PCI\\VEN_8086&DEV_15B8&CC_0200"})},
            {"compatible_ids", ids({"PCI\\VEN_8086&DEV_15B8&REV_00", "PCI\\VEN_8086&DEV_15B8",
                                    "PCI\\VEN_8086&CC_020000", "PCI\\VEN_8086", "PCI\\CC_0200"})},
            {"class", "Net"},
            {"present", true},
            {"driver", driver}};
}

size_t count_devices(const json& device) {
    size_t n = 1;
    if (device.contains("children"))
        for (const auto& child : device["children"])
            n += count_devices(child);
    return n;
}

}  // namespace

json default_device_list() {
    return json::array({
        four_port_adapter("FT4A01", true),
        single_port_adapter("FT1B23", false, "oem1.inf", "oem2.inf", "COM3"),
        mouse("7&1A2B3C4D&0&0000"),
        disk("4&2F8A1C3&0&000000"),
        network("3&11583659&0&FE", "oem0.inf"),
    });
}

std::string default_machine_json() {
    nlohmann::ordered_json machine;
    machine["user"]["admin"] = true;
    machine["devices"] = nlohmann::ordered_json(default_device_list());
    machine["faults"] = nlohmann::ordered_json::object();
    return machine.dump(2) + "\n";
}

void write_default_machine_files(const std::filesystem::path& drive_c,
                                 std::u16string_view windows_directory) {
    std::error_code error;
    std::filesystem::create_directories(drive_c, error);
    const FileSystem files(drive_c, std::u16string(windows_directory));
    const auto system = files.system_directory();
    const auto inf = files.inf_directory();
    files.create_directories(system + u"\\drivers");
    files.create_directories(inf);

    struct Copy {
        const char* text;
        const char16_t* original;
        const char16_t* source;
    };
    const Copy copies[] = {
        {kNetworkInf, u"e1d68x64.inf", u"C:\\Drivers\\Intel\\LAN"},
        {kFtdiBusInf, u"ftdibus.inf", u"C:\\Users\\Public\\Downloads\\CDM21236"},
        {kFtdiPortInf, u"ftdiport.inf", u"C:\\Users\\Public\\Downloads\\CDM21236"},
    };
    for (size_t i = 0; i < std::size(copies); ++i) {
        auto base = inf + u"\\oem" + from_utf8(std::to_string(i));
        files.write_file(base + u".inf", copies[i].text);
        files.write_file(base + u".pnf",
                         DriverStore::pnf_text({copies[i].original, copies[i].source}));
    }
    for (const char16_t* name : kFtdiFiles)
        files.write_file(system + u"\\" + name, placeholder_file_text(name));
    for (const char16_t* name : kOtherFiles)
        files.write_file(system + u"\\" + name, placeholder_file_text(name));
}

std::string placeholder_file_text(std::u16string_view name) {
    return "placeholder for " + to_utf8(name) + "\n";
}

json sample_device_list(size_t count) {
    json list = json::array();
    list.get_ref<json::array_t&>().reserve(count / 3 + 1);
    size_t made = 0;
    for (size_t i = 0; made < count; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof(serial), "FT%06zX", i);
        json device;
        switch (i % 5) {
            case 0:
                device = four_port_adapter(serial, true);
                break;
            case 1:
                device = single_port_adapter(serial, i % 2 == 0, nullptr, nullptr, nullptr);
                break;
            case 2:
                device = mouse("7&" + std::string(serial) + "&0&0000");
                break;
            case 3:
                device = disk("4&" + std::string(serial) + "&0&000000");
                break;
            default:
                device = network("3&" + std::string(serial) + "&0&FE", nullptr);
                break;
        }
        // The last adapter keeps only the ports that fit.
        while (made + count_devices(device) > count && device.contains("children") &&
               !device["children"].empty())
            device["children"].erase(device["children"].size() - 1);
        made += count_devices(device);
        list.push_back(std::move(device));
    }
    return list;
}

}  // namespace sim::devices
