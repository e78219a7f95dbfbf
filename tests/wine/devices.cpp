// The devices of a Wine prefix: seeded from a machine file, listed for comparison.
#include "devices.h"

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <fstream>
#include <stdexcept>

#include "text.h"

namespace wine_tools {
namespace {

using json = nlohmann::json;

// A device information set, destroyed with its owner.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
    ~DeviceInfoSet() {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    HDEVINFO get() const { return set_; }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO set_;
};

// An open registry key, closed with its owner.
class RegistryKey {
public:
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() {
        if (key_ != INVALID_HANDLE_VALUE && key_ != nullptr)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }
    bool valid() const { return key_ != INVALID_HANDLE_VALUE && key_ != nullptr; }

private:
    HKEY key_;
};

// The setup classes of the machine files, by their published GUIDs. A fresh prefix knows none
// of them by name, so the GUID is given directly.
struct SetupClass {
    const char* name;
    GUID guid;
};
const SetupClass kClasses[] = {
    {"USB", {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}},
    {"Ports", {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"Mouse", {0x4D36E96F, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"Keyboard", {0x4D36E96B, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"DiskDrive", {0x4D36E967, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"Net", {0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"HIDClass", {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}}},
    {"Display", {0x4D36E968, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
    {"System", {0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
};

const SetupClass* class_named(const std::string& name) {
    for (const auto& c : kClasses) {
        if (_stricmp(c.name, name.c_str()) == 0)
            return &c;
    }
    return nullptr;
}

std::string error_text(DWORD error) {
    char text[32];
    wsprintfA(text, "error %lu (0x%08lX)", error, error);
    return text;
}

std::vector<std::wstring> id_list(const json& device, const char* key) {
    std::vector<std::wstring> ids;
    if (device.contains(key)) {
        for (const auto& id : device.at(key))
            ids.push_back(wide(id.get<std::string>()));
    }
    return ids;
}

void set_ids(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property,
             const std::vector<std::wstring>& ids, const std::string& instance) {
    if (ids.empty())
        return;
    auto value = multi_string(ids);
    if (!SetupDiSetDeviceRegistryPropertyW(set, &data, property,
                                           reinterpret_cast<const BYTE*>(value.data()),
                                           static_cast<DWORD>(value.size() * sizeof(wchar_t))))
        throw std::runtime_error(instance + ": setting its IDs failed, " +
                                 error_text(GetLastError()));
}

void seed_device(const json& device, std::vector<std::string>& unexpressed) {
    std::string instance = device.at("instance_id").get<std::string>();
    if (!device.value("present", true)) {
        unexpressed.push_back(instance + ": not present; left out, a prefix has no phantoms");
        return;
    }
    std::string class_name = device.value("class", "System");
    const SetupClass* setup_class = class_named(class_name);
    if (!setup_class)
        throw std::runtime_error(instance + ": unknown class \"" + class_name + "\"");
    if (device.contains("driver") && !device.at("driver").is_null())
        unexpressed.push_back(instance + ": its driver " + device.at("driver").get<std::string>() +
                              " is not installed in the prefix");
    if (device.contains("com_name"))
        unexpressed.push_back(instance + ": its name " + device.at("com_name").get<std::string>() +
                              " is not given in the prefix");

    DeviceInfoSet set(SetupDiCreateDeviceInfoList(&setup_class->guid, nullptr));
    if (!set.valid())
        throw std::runtime_error("creating a device information set failed, " +
                                 error_text(GetLastError()));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    std::wstring name = wide(instance);
    if (!SetupDiCreateDeviceInfoW(set.get(), name.c_str(), &setup_class->guid, nullptr, nullptr, 0,
                                  &data))
        throw std::runtime_error(instance + ": creating the device failed, " +
                                 error_text(GetLastError()));
    set_ids(set.get(), data, SPDRP_HARDWAREID, id_list(device, "hardware_ids"), instance);
    set_ids(set.get(), data, SPDRP_COMPATIBLEIDS, id_list(device, "compatible_ids"), instance);
    if (!SetupDiRegisterDeviceInfo(set.get(), &data, 0, nullptr, nullptr, nullptr))
        throw std::runtime_error(instance + ": registering the device failed, " +
                                 error_text(GetLastError()));

    if (device.contains("children")) {
        for (const auto& child : device.at("children"))
            seed_device(child, unexpressed);
    }
}

std::vector<std::wstring> read_ids(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &data, property, nullptr, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &data, property, nullptr,
                                           reinterpret_cast<BYTE*>(buffer.data()), size, nullptr))
        return {};
    return split_multi_string(buffer.data(), buffer.size());
}

json ids_json(const std::vector<std::wstring>& ids) {
    json out = json::array();
    for (const auto& id : ids)
        out.push_back(utf8(id));
    return out;
}

json installed_inf(HDEVINFO set, SP_DEVINFO_DATA& data) {
    RegistryKey key(SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ));
    if (!key.valid())
        return nullptr;
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), L"InfPath", nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return nullptr;
    return utf8(value);
}

}  // namespace

std::vector<std::string> seed_devices(const std::filesystem::path& machine_json) {
    std::ifstream in(machine_json);
    if (!in)
        throw std::runtime_error(machine_json.string() + ": cannot be read");
    json machine;
    try {
        machine = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(machine_json.string() + ": " + e.what());
    }
    std::vector<std::string> unexpressed;
    try {
        for (const auto& device : machine.value("devices", json::array()))
            seed_device(device, unexpressed);
    } catch (const json::exception& e) {
        throw std::runtime_error(machine_json.string() + ": " + e.what());
    }
    for (const auto& fault : machine.value("faults", json::object()).items())
        unexpressed.push_back("fault " + fault.key() + ": not expressed in the prefix");
    if (!machine.value("user", json::object()).value("admin", true))
        unexpressed.push_back("user.admin false: not expressed; the prefix's user is elevated");
    return unexpressed;
}

void copy_drive_c(const std::filesystem::path& drive_c) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(drive_c))
        return;
    for (const auto& entry : fs::recursive_directory_iterator(drive_c)) {
        fs::path target = fs::path(L"C:\\") / fs::relative(entry.path(), drive_c);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            // Replaced, not written into: the prefix's system files may be shared.
            fs::remove(target);
            fs::copy_file(entry.path(), target);
        }
    }
}

nlohmann::ordered_json list_devices() {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    DeviceInfoSet set(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES));
    if (!set.valid())
        throw std::runtime_error("listing the devices failed, " + error_text(GetLastError()));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set.get(), i, &data); ++i) {
        wchar_t instance[MAX_DEVICE_ID_LEN] = {};
        SetupDiGetDeviceInstanceIdW(set.get(), &data, instance, MAX_DEVICE_ID_LEN, nullptr);
        wchar_t class_name[64] = {};
        SetupDiGetDeviceRegistryPropertyW(set.get(), &data, SPDRP_CLASS, nullptr,
                                          reinterpret_cast<BYTE*>(class_name),
                                          sizeof(class_name) - sizeof(wchar_t), nullptr);
        std::string name = utf8(class_name);
        if (name.empty()) {
            for (const auto& c : kClasses) {
                if (IsEqualGUID(c.guid, data.ClassGuid))
                    name = c.name;
            }
        }
        nlohmann::ordered_json device;
        device["instance_id"] = utf8(instance);
        device["class"] = name;
        device["hardware_ids"] = ids_json(read_ids(set.get(), data, SPDRP_HARDWAREID));
        device["compatible_ids"] = ids_json(read_ids(set.get(), data, SPDRP_COMPATIBLEIDS));
        device["driver"] = installed_inf(set.get(), data);
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace wine_tools
