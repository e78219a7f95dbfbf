// The devices of a Wine prefix: seeded from a machine file, listed for comparison.
#include "devices.h"

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "device_tree.h"
#include "json_reader.h"
#include "machine_schema.h"
#include "sim/unicode.h"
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

std::wstring wide16(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::vector<std::wstring> wide_ids(const std::vector<std::u16string>& ids) {
    std::vector<std::wstring> out;
    for (const auto& id : ids)
        out.push_back(wide16(id));
    return out;
}

std::wstring upper(std::wstring text) {
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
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

// Takes a device that this seeding made out of the prefix again.
void remove_device(HDEVINFO set, SP_DEVINFO_DATA& data) {
    SetupDiCallClassInstaller(DIF_REMOVE, set, &data);
}

void make_device(const Seed::Device& device) {
    const auto* setup_class = static_cast<const SetupClass*>(device.setup_class);
    std::string instance = utf8(device.instance_id);
    DeviceInfoSet set(SetupDiCreateDeviceInfoList(&setup_class->guid, nullptr));
    if (!set.valid())
        throw std::runtime_error("creating a device information set failed, " +
                                 error_text(GetLastError()));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    if (!SetupDiCreateDeviceInfoW(set.get(), device.instance_id.c_str(), &setup_class->guid,
                                  nullptr, nullptr, 0, &data))
        throw std::runtime_error(instance + ": creating the device failed, " +
                                 error_text(GetLastError()));
    try {
        set_ids(set.get(), data, SPDRP_HARDWAREID, device.hardware_ids, instance);
        set_ids(set.get(), data, SPDRP_COMPATIBLEIDS, device.compatible_ids, instance);
        if (!SetupDiRegisterDeviceInfo(set.get(), &data, 0, nullptr, nullptr, nullptr))
            throw std::runtime_error(instance + ": registering the device failed, " +
                                     error_text(GetLastError()));
    } catch (...) {
        remove_device(set.get(), data);
        throw;
    }
}

void remove_made_device(const std::wstring& instance_id) {
    DeviceInfoSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    if (set.valid() && SetupDiOpenDeviceInfoW(set.get(), instance_id.c_str(), nullptr, 0, &data))
        remove_device(set.get(), data);
}

// The path that Windows reaches when it opens `path`, links followed; empty when it cannot be
// opened.
std::wstring final_path(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring out(32768, L'\0');
    DWORD size = GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()), 0);
    CloseHandle(file);
    out.resize(size < out.size() ? size : 0);
    return out;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && upper(a) == upper(b);
}

// Why `name` cannot be a Windows file name; empty when it can.
std::string invalid_name(const std::wstring& name) {
    for (wchar_t c : name) {
        if (c < 32)
            return "a control character";
        if (wcschr(L"<>:\"/\\|?*", c)) {
            char text[] = "the character ' '";
            text[15] = static_cast<char>(c);
            return text;
        }
    }
    if (name.empty() || name.back() == L'.' || name.back() == L' ')
        return "a name ending in a dot or a space";
    std::wstring base = upper(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    bool numbered = base.size() == 4 && base[3] >= L'0' && base[3] <= L'9' &&
                    (base.starts_with(L"COM") || base.starts_with(L"LPT"));
    if (numbered || base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL")
        return "a reserved device name";
    return {};
}

// The entries of the machine's drive_c/, folders before what they hold, each checked.
void read_drive_c(const std::wstring& root, Seed& seed) {
    DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    const std::wstring root_final = final_path(root);
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY ||
        root_final.empty())
        throw RefusedMachine(utf8(root) + ": not a folder of the machine's own");
    const std::wstring drive_final = final_path(L"C:\\");
    std::vector<std::wstring> pending = {L""};  // folders to read, relative to drive_c
    while (!pending.empty()) {
        std::wstring folder = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((root + folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            throw RefusedMachine(utf8(root + folder) + ": cannot be read, " +
                                 error_text(GetLastError()));
        std::vector<std::wstring> subfolders;
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring relative = folder + L"\\" + name;
            std::wstring source = root + relative;
            if (std::string why = invalid_name(name); !why.empty()) {
                FindClose(search);
                throw RefusedMachine(utf8(source) + ": not a valid Windows file name (" + why +
                                     ")");
            }
            bool is_folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                !same_path(final_path(source), root_final + relative)) {
                FindClose(search);
                throw RefusedMachine(utf8(source) +
                                     ": a link; the machine's files must be in "
                                     "its drive_c itself");
            }
            std::wstring target = L"C:" + relative;
            DWORD there = GetFileAttributesW(target.c_str());
            if (there != INVALID_FILE_ATTRIBUTES) {
                bool folder_there = there & FILE_ATTRIBUTE_DIRECTORY;
                if (folder_there != is_folder ||
                    !same_path(final_path(target), drive_final + relative.substr(1))) {
                    FindClose(search);
                    throw RefusedMachine(utf8(source) + ": " + utf8(target) +
                                         (folder_there != is_folder
                                              ? (is_folder ? " is a file in the prefix"
                                                           : " is a folder in the prefix")
                                              : " leads out of the prefix's drive C (a link)"));
                }
            }
            seed.files.push_back({source, target, is_folder});
            if (is_folder)
                subfolders.push_back(relative);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw RefusedMachine(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// machine.json read as the simulated platform reads it: the same reader, limits and checks.
void read_machine_json(const std::filesystem::path& file, Seed& seed) {
    using namespace sim::machine_schema;
    std::string text = read_text(file);
    try {
        json root = read_json(text);
        if (!root.is_object())
            throw Problem("(top level)", "expected an object, got " + describe(root));
        check_keys(root, "", {"user", "devices", "faults"});
        if (root.contains("user")) {
            const auto& user = expect_object(root["user"], "user");
            check_keys(user, "user", {"admin"});
            if (user.contains("admin") && !expect_bool(user["admin"], "user.admin"))
                seed.unexpressed.push_back(
                    "user.admin false: not expressed; the prefix's user is elevated");
        }
        if (root.contains("faults")) {
            parse_faults(root["faults"], "faults");
            for (const auto& fault : root["faults"].items())
                seed.unexpressed.push_back("fault " + fault.key() +
                                           ": not expressed in the prefix");
        }
        auto tree = root.contains("devices")
                        ? sim::devices::DeviceTree(parse_devices(root["devices"], "devices"))
                        : sim::devices::DeviceTree();

        std::set<std::wstring> in_prefix;
        for (const auto& device : list_devices())
            in_prefix.insert(upper(wide(device.at("instance_id").get<std::string>())));
        std::string problem;
        tree.for_each([&](const sim::devices::Device& d) {
            std::string instance = sim::to_utf8(d.instance_id);
            if (!problem.empty())
                return;
            if (!tree.present(d)) {
                if (!d.parent || tree.present(*d.parent))
                    seed.unexpressed.push_back(instance +
                                               ": not present; left out, a prefix has no phantoms");
                return;
            }
            std::string class_name = d.class_name.empty() ? "System" : sim::to_utf8(d.class_name);
            const SetupClass* setup_class = class_named(class_name);
            if (!setup_class) {
                problem = instance + ": class \"" + class_name +
                          "\" is not a setup class the "
                          "prefix knows";
                return;
            }
            std::wstring id = wide16(d.instance_id);
            if (in_prefix.count(upper(id))) {
                problem = instance + ": the prefix has a device with this instance id already";
                return;
            }
            if (d.driver)
                seed.unexpressed.push_back(instance + ": its driver " + sim::to_utf8(*d.driver) +
                                           " is not installed in the prefix");
            if (d.com_name)
                seed.unexpressed.push_back(instance + ": its name " + sim::to_utf8(*d.com_name) +
                                           " is not given in the prefix");
            seed.devices.push_back(
                {id, setup_class, wide_ids(d.hardware_ids), wide_ids(d.compatible_ids)});
        });
        if (!problem.empty())
            throw RefusedMachine(file.string() + ": " + problem);
    } catch (const Problem& problem) {
        std::string at = problem.key().empty() ? "" : problem.key() + ": ";
        throw RefusedMachine(file.string() + ": " + at + problem.what());
    } catch (const sim::MachineError& error) {
        throw RefusedMachine(error.what());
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

Seed read_seed(const std::filesystem::path& machine_dir) {
    Seed seed;
    read_machine_json(machine_dir / L"machine.json", seed);
    read_drive_c((machine_dir / L"drive_c").wstring(), seed);
    return seed;
}

std::vector<std::string> apply_seed(const Seed& seed) {
    std::vector<std::wstring> made;
    try {
        for (const auto& device : seed.devices) {
            make_device(device);
            made.push_back(device.instance_id);
        }
        for (const auto& file : seed.files) {
            if (file.folder) {
                if (!CreateDirectoryW(file.target.c_str(), nullptr) &&
                    GetLastError() != ERROR_ALREADY_EXISTS)
                    throw std::runtime_error(utf8(file.target) + ": cannot be made, " +
                                             error_text(GetLastError()));
                continue;
            }
            // Replaced, not written into: the prefix's system files may be shared.
            if (!DeleteFileW(file.target.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
                throw std::runtime_error(utf8(file.target) + ": cannot be replaced, " +
                                         error_text(GetLastError()));
            if (!CopyFileW(file.source.c_str(), file.target.c_str(), TRUE))
                throw std::runtime_error(utf8(file.target) + ": cannot be copied, " +
                                         error_text(GetLastError()));
        }
    } catch (...) {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            remove_made_device(*it);
        throw;
    }
    return seed.unexpressed;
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
