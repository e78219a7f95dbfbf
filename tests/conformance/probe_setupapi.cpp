// SetupAPI, the configuration manager and newdev over the devices of the probe's machine: device
// sets and their enumeration, instance IDs, hardware and compatible IDs read with buffers of
// every size, INF information of OEM copies and of a plain INF, driver updates, a removal and a
// re-enumeration.
//
// The machine (machines/setupapi) has four present devices: an FTDI adapter with two hardware
// IDs and two compatible IDs, a port device, another maker's device with compatible IDs and a
// device without hardware IDs; its drive C: holds a small driver package in C:\pkg and two OEM
// copies in the INF folder. Under Wine the prefix has devices of its own as well: the probe looks
// only at the machine's, by their instance IDs, and tells their order among themselves.
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <newdev.h>
#include <strsafe.h>

#include <cstddef>
#include <vector>

#include "probe.h"

namespace {

struct Seeded {
    const char* name;
    const WCHAR* instance_id;
};
const Seeded kSeeded[] = {
    {"adapter", TEXT("USB\\VID_0403&PID_6011\\FT4A01")},
    {"port", TEXT("FTDIBUS\\VID_0403+PID_6011+FT4A01A\\0000")},
    {"mouse", TEXT("USB\\VID_046D&PID_C077\\5&1A2B3C4D&0&2")},
    {"bare", TEXT("ROOT\\VELMORA\\0000")},
};
constexpr int kSeededCount = sizeof(kSeeded) / sizeof(kSeeded[0]);
constexpr DWORD kUntouched = 0xFFFFFFFF;

// A device information set, destroyed with its owner.
class DeviceSet {
public:
    explicit DeviceSet(DWORD flags)
        : set_(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, flags)),
          error_(set_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~DeviceSet() {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    HDEVINFO get() const { return set_; }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
    std::string created() const {
        return valid() ? "ret=set" : "ret=INVALID_HANDLE_VALUE err=" + probe::hex(error_);
    }

private:
    HDEVINFO set_;
    DWORD error_;
};

// The seeded device an instance ID names (without regard to case), or -1.
int seeded_index(const WCHAR* instance_id) {
    for (int i = 0; i < kSeededCount; ++i) {
        if (lstrcmpiW(instance_id, kSeeded[i].instance_id) == 0)
            return i;
    }
    return -1;
}

// Appends an item to a comma-separated list.
void add_to_list(std::string& list, const std::string& item) {
    if (!list.empty())
        list += ",";
    list += item;
}

// One walk of a set from index 0 until SetupDiEnumDeviceInfo fails: the machine's devices in the
// order met, each element that names one, the instance IDs as the set gives them, the device
// instances of every element, and how the walk ended.
struct Walk {
    std::string order;
    SP_DEVINFO_DATA elements[kSeededCount] = {};
    bool found[kSeededCount] = {};
    std::string ids[kSeededCount];
    std::vector<DWORD> devinsts;
    std::string unreadable;  // the errors of elements whose instance ID could not be read
    DWORD end_error = 0;
    bool has_devinst(DWORD devinst) const {
        for (DWORD d : devinsts) {
            if (d == devinst)
                return true;
        }
        return false;
    }
};

Walk walk(HDEVINFO set) {
    Walk out;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    for (DWORD index = 0; index < 100000; ++index) {
        if (!SetupDiEnumDeviceInfo(set, index, &data)) {
            out.end_error = GetLastError();
            break;
        }
        out.devinsts.push_back(data.DevInst);
        WCHAR id[MAX_DEVICE_ID_LEN] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr)) {
            add_to_list(out.unreadable, probe::hex(GetLastError()));
            continue;
        }
        int seeded = seeded_index(id);
        if (seeded < 0)
            continue;
        add_to_list(out.order, kSeeded[seeded].name);
        out.found[seeded] = true;
        out.elements[seeded] = data;
        out.ids[seeded] = probe::quote(id);
    }
    return out;
}

// Which of the machine's devices a set holds (in the machine's order), with how the walk ended;
// and, when asked, the order the walk met them in.
void print_walk(const char* prefix, const Walk& w, bool with_order = false) {
    if (with_order)
        probe::line(probe::format("%s.order", prefix).c_str(),
                    w.order.empty() ? std::string("none") : w.order);
    std::string members;
    for (int i = 0; i < kSeededCount; ++i) {
        if (w.found[i])
            add_to_list(members, kSeeded[i].name);
    }
    std::string value =
        (members.empty() ? std::string("none") : members) + " end=" + probe::hex(w.end_error);
    if (!w.unreadable.empty())
        value += " unreadable=" + w.unreadable;
    probe::line(probe::format("%s.members", prefix).c_str(), value);
}

std::string value_or_untouched(DWORD value) {
    return value == kUntouched ? std::string("untouched") : probe::format("%lu", value);
}

// The first `size` bytes of a buffer as UTF-16 text, its zeros shown as \u0000.
std::string units_in(const std::vector<BYTE>& buffer, DWORD size) {
    std::vector<WCHAR> units(size / sizeof(WCHAR) + 1, 0);
    for (DWORD i = 0; i + 1 < size; i += 2)
        units[i / 2] = static_cast<WCHAR>(buffer[i] | (buffer[i + 1] << 8));
    return probe::quote(units.data(), static_cast<int>(size / sizeof(WCHAR)));
}

// SetupDiGetDeviceRegistryPropertyW with a buffer of `size` bytes (none when `with_buffer` is
// false): the result, the data type and required size it reports, how many bytes it wrote in
// the buffer and past its size, and what the first that many bytes hold.
std::string read_property(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, bool with_buffer,
                          DWORD size) {
    const BYTE fill = 0xCC;
    std::vector<BYTE> buffer(size + 16, fill);
    DWORD type = kUntouched;
    DWORD required = kUntouched;
    SetLastError(0);
    BOOL ok = SetupDiGetDeviceRegistryPropertyW(set, data, property, &type,
                                                with_buffer ? buffer.data() : nullptr,
                                                with_buffer ? size : 0, &required);
    std::string out = probe::ok(ok) + " type=" + value_or_untouched(type) +
                      " required=" + value_or_untouched(required);
    if (!with_buffer)
        return out;
    DWORD written = 0;
    DWORD past = 0;
    for (DWORD i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != fill)
            ++(i < size ? written : past);
    }
    out += probe::format(" written=%lu past=%lu", written, past);
    if (written)
        out += " data=" + units_in(buffer, written < size ? written : size);
    return out;
}

// A property read with no buffer, then with buffers one and two bytes short, of the exact size
// and larger; the sizes come from the size the first read reports.
void property_cases(const char* prefix, HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property) {
    DWORD required = 0;
    SetupDiGetDeviceRegistryPropertyW(set, data, property, nullptr, nullptr, 0, &required);
    probe::line(probe::format("%s.null", prefix).c_str(),
                read_property(set, data, property, false, 0));
    if (required < 2 || required > 4096)
        return;
    struct Case {
        const char* name;
        DWORD size;
    } cases[] = {
        {"short1", required - 1},
        {"short2", required - 2},
        {"exact", required},
        {"larger", required + 8},
    };
    for (const auto& c : cases)
        probe::line(probe::format("%s.%s", prefix, c.name).c_str(),
                    read_property(set, data, property, true, c.size));
}

// ---- INF information ----------------------------------------------------------------------

std::string inf_information(const WCHAR* inf, DWORD search, std::vector<BYTE>* info) {
    DWORD required = kUntouched;
    SetLastError(0);
    BOOL ok = SetupGetInfInformationW(inf, search, nullptr, 0, &required);
    // The layout of VersionData is the platform's own: only whether the size covers the header
    // is compared, and that a short buffer is told the same size.
    const DWORD header = offsetof(SP_INF_INFORMATION, VersionData);
    std::string out = "size: " + probe::ok(ok) + " required=" +
                      (required == kUntouched ? std::string("untouched")
                       : required > header    ? std::string("above_header")
                                              : probe::format("%lu", required));
    if (required == kUntouched || required <= header || required > 65536)
        return out;
    // One byte short, then the size it asked for.
    std::vector<BYTE> short_buffer(required, 0);
    DWORD again = kUntouched;
    ok = SetupGetInfInformationW(inf, search,
                                 reinterpret_cast<PSP_INF_INFORMATION>(short_buffer.data()),
                                 required - 1, &again);
    out += "; short: " + probe::ok(ok) +
           " required=" + (again == required ? std::string("same") : value_or_untouched(again));
    info->assign(required, 0);
    ok = SetupGetInfInformationW(inf, search, reinterpret_cast<PSP_INF_INFORMATION>(info->data()),
                                 required, nullptr);
    out += "; exact: " + probe::ok(ok);
    if (!ok) {
        info->clear();
        return out;
    }
    auto* record = reinterpret_cast<PSP_INF_INFORMATION>(info->data());
    out += probe::format(" style=%lu count=%lu", record->InfStyle, record->InfCount);
    return out;
}

std::string original_file(std::vector<BYTE>& info, DWORD cb_size) {
    if (info.empty())
        return "no information";
    SP_ORIGINAL_FILE_INFO_W original;
    ZeroMemory(&original, sizeof(original));
    original.cbSize = cb_size;
    SetLastError(0);
    BOOL ok = SetupQueryInfOriginalFileInformationW(
        reinterpret_cast<PSP_INF_INFORMATION>(info.data()), 0, nullptr, &original);
    std::string out = probe::ok(ok);
    if (ok)
        out += " name=" + probe::quote(original.OriginalInfName) +
               " catalog=" + probe::quote(original.OriginalCatalogName);
    return out;
}

void inf_cases() {
    struct Case {
        const char* label;
        const WCHAR* inf;
        DWORD search;
    } cases[] = {
        {"inf.oem_with_pnf", TEXT("C:\\Windows\\inf\\oem90.inf"), INFINFO_INF_NAME_IS_ABSOLUTE},
        {"inf.oem_without_pnf", TEXT("C:\\Windows\\inf\\oem91.inf"), INFINFO_INF_NAME_IS_ABSOLUTE},
        {"inf.oem_by_name", TEXT("oem90.inf"), INFINFO_DEFAULT_SEARCH},
        {"inf.plain", TEXT("C:\\pkg\\velprobe.inf"), INFINFO_INF_NAME_IS_ABSOLUTE},
        {"inf.missing", TEXT("C:\\pkg\\missing.inf"), INFINFO_INF_NAME_IS_ABSOLUTE},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> info;
        probe::line(probe::format("%s.information", c.label).c_str(),
                    inf_information(c.inf, c.search, &info));
        if (info.empty())
            continue;
        probe::line(probe::format("%s.original", c.label).c_str(),
                    original_file(info, sizeof(SP_ORIGINAL_FILE_INFO_W)));
    }
    // A record of the wrong size.
    std::vector<BYTE> info;
    inf_information(TEXT("C:\\Windows\\inf\\oem90.inf"), INFINFO_INF_NAME_IS_ABSOLUTE, &info);
    probe::line("inf.original_wrong_cbsize",
                original_file(info, sizeof(SP_ORIGINAL_FILE_INFO_W) - 4));
}

// ---- newdev -------------------------------------------------------------------------------

typedef BOOL(WINAPI* UpdateDriverProc)(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL);

void newdev_cases() {
    WCHAR path[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 12 >= MAX_PATH) {
        probe::line("newdev.path", "no system directory");
        return;
    }
    WCHAR library[MAX_PATH] = {};
    StringCchCopyW(library, MAX_PATH, path);
    StringCchCatW(library, MAX_PATH, TEXT("\\newdev.dll"));
    HMODULE newdev = LoadLibraryW(library);
    probe::line("newdev.LoadLibraryW", newdev ? "ret=module" : probe::result(0, true));
    if (!newdev)
        return;
    auto update = reinterpret_cast<UpdateDriverProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(newdev, "UpdateDriverForPlugAndPlayDevicesW")));
    probe::line("newdev.GetProcAddress", update ? "ret=function" : probe::result(0, true));
    if (update) {
        // Each case's INF copies a file of its own to the drivers folder: whether it is there
        // afterwards tells what the call did, whatever it returned.
        struct Case {
            const char* label;
            const WCHAR* id;
            const WCHAR* inf;
            const WCHAR* file;
        } cases[] = {
            {"UpdateDriver.inf_missing", TEXT("USB\\VID_0403&PID_6011"),
             TEXT("C:\\pkg\\missing.inf"), nullptr},
            {"UpdateDriver.inf_lacks_id", TEXT("USB\\VID_0403&PID_6011"),
             TEXT("C:\\pkg\\otherdev.inf"), TEXT("velother.sys")},
            {"UpdateDriver.no_device", TEXT("USB\\VID_0403&PID_6015"),
             TEXT("C:\\pkg\\velprobe.inf"), TEXT("velprobe.sys")},
            {"UpdateDriver.good", TEXT("USB\\VID_0403&PID_6011"), TEXT("C:\\pkg\\velprobe.inf"),
             TEXT("velprobe.sys")},
            {"UpdateDriver.compatible_id", TEXT("USB\\Class_03&SubClass_01"),
             TEXT("C:\\pkg\\velmouse.inf"), TEXT("velmouse.sys")},
        };
        for (const auto& c : cases) {
            BOOL reboot = FALSE;
            SetLastError(0);
            BOOL ok = update(nullptr, c.id, c.inf, INSTALLFLAG_FORCE, &reboot);
            DWORD error = GetLastError();
            std::string value =
                probe::format("ret=%d err=%s reboot=%d", ok, probe::hex(error).c_str(), reboot);
            if (c.file) {
                WCHAR copied[MAX_PATH] = {};
                StringCchCopyW(copied, MAX_PATH, path);
                StringCchCatW(copied, MAX_PATH, TEXT("\\drivers\\"));
                StringCchCatW(copied, MAX_PATH, c.file);
                value += GetFileAttributesW(copied) != INVALID_FILE_ATTRIBUTES ? " file=copied"
                                                                               : " file=absent";
            }
            probe::line(c.label, value);
        }
    }
    probe::line("newdev.FreeLibrary", probe::ok(FreeLibrary(newdev)));
}

// ---- The configuration manager -----------------------------------------------------------

std::string locate(const WCHAR* instance_id) {
    WCHAR id[MAX_DEVICE_ID_LEN] = {};
    if (instance_id)
        StringCchCopyW(id, MAX_DEVICE_ID_LEN, instance_id);
    DEVINST node = 0;
    CONFIGRET cr = CM_Locate_DevNodeW(&node, instance_id ? id : nullptr, CM_LOCATE_DEVNODE_NORMAL);
    return probe::format("cr=0x%lx node=%s", static_cast<unsigned long>(cr),
                         node ? "found" : "none");
}

}  // namespace

int wmain(int, WCHAR**) {
    // ---- Sets of every class, present or not and present only.
    {
        DeviceSet all(DIGCF_ALLCLASSES);
        probe::line("GetClassDevs.all", all.created());
        DeviceSet present(DIGCF_ALLCLASSES | DIGCF_PRESENT);
        probe::line("GetClassDevs.present", present.created());
        if (all.valid()) {
            Walk w = walk(all.get());
            print_walk("enum.all", w, true);
            for (int i = 0; i < kSeededCount; ++i)
                probe::line(probe::format("instance_id.%s", kSeeded[i].name).c_str(),
                            w.found[i] ? w.ids[i] : std::string("not found"));
        }
        if (present.valid())
            print_walk("enum.present", walk(present.get()), true);
        // No class and no DIGCF_ALLCLASSES.
        DeviceSet no_class(DIGCF_PRESENT);
        probe::line("GetClassDevs.no_class", no_class.created());
    }

    // ---- Instance IDs and properties of the machine's devices.
    {
        DeviceSet set(DIGCF_ALLCLASSES);
        if (!set.valid())
            return 1;
        Walk w = walk(set.get());
        SP_DEVINFO_DATA* adapter = w.found[0] ? &w.elements[0] : nullptr;
        SP_DEVINFO_DATA* port = w.found[1] ? &w.elements[1] : nullptr;
        SP_DEVINFO_DATA* mouse = w.found[2] ? &w.elements[2] : nullptr;
        SP_DEVINFO_DATA* bare = w.found[3] ? &w.elements[3] : nullptr;
        if (adapter) {
            DWORD required = kUntouched;
            SetLastError(0);
            BOOL ok = SetupDiGetDeviceInstanceIdW(set.get(), adapter, nullptr, 0, &required);
            probe::line("GetDeviceInstanceId.null",
                        probe::ok(ok) + " required=" + value_or_untouched(required));
            if (required != kUntouched && required > 1 && required < MAX_DEVICE_ID_LEN) {
                WCHAR id[MAX_DEVICE_ID_LEN] = {};
                DWORD again = kUntouched;
                ok = SetupDiGetDeviceInstanceIdW(set.get(), adapter, id, required - 1, &again);
                probe::line("GetDeviceInstanceId.short",
                            probe::ok(ok) + " required=" + value_or_untouched(again));
                ok = SetupDiGetDeviceInstanceIdW(set.get(), adapter, id, required, nullptr);
                probe::line("GetDeviceInstanceId.exact", probe::ok(ok) + " " + probe::quote(id));
            }
            property_cases("HARDWAREID.adapter", set.get(), adapter, SPDRP_HARDWAREID);
            property_cases("COMPATIBLEIDS.adapter", set.get(), adapter, SPDRP_COMPATIBLEIDS);
        }
        if (port) {
            property_cases("HARDWAREID.port", set.get(), port, SPDRP_HARDWAREID);
            probe::line("COMPATIBLEIDS.port.null",
                        read_property(set.get(), port, SPDRP_COMPATIBLEIDS, false, 0));
        }
        if (mouse)
            property_cases("COMPATIBLEIDS.mouse", set.get(), mouse, SPDRP_COMPATIBLEIDS);
        if (bare) {
            probe::line("HARDWAREID.bare.null",
                        read_property(set.get(), bare, SPDRP_HARDWAREID, false, 0));
            probe::line("HARDWAREID.bare.buffer",
                        read_property(set.get(), bare, SPDRP_HARDWAREID, true, 64));
        }
    }

    // ---- INF information of OEM copies and of a plain INF.
    inf_cases();

    // ---- Driver updates through newdev.dll.
    newdev_cases();

    // ---- A removal, the element afterwards, and the sets made after it.
    {
        DeviceSet set(DIGCF_ALLCLASSES);
        if (!set.valid())
            return 1;
        Walk before = walk(set.get());
        if (!before.found[0]) {
            probe::line("remove", "adapter not found");
            return 0;
        }
        SP_DEVINFO_DATA adapter = before.elements[0];
        // Another set made before the removal holds the device too.
        DeviceSet other(DIGCF_ALLCLASSES);
        Walk other_before = walk(other.get());
        probe::line("locate.adapter.before", locate(kSeeded[0].instance_id));
        const DWORD adapter_devinst = adapter.DevInst;
        SetLastError(0);
        probe::line("DIF_REMOVE.first",
                    probe::ok(SetupDiCallClassInstaller(DIF_REMOVE, set.get(), &adapter)));
        // The element is in and out: its device instance after the removal.
        probe::line("DIF_REMOVE.first.devinst", adapter.DevInst == 0                 ? "zero"
                                                : adapter.DevInst == adapter_devinst ? "same"
                                                                                     : "changed");
        SetLastError(0);
        probe::line("DIF_REMOVE.again",
                    probe::ok(SetupDiCallClassInstaller(DIF_REMOVE, set.get(), &adapter)));
        probe::line("DIF_REMOVE.property_after",
                    read_property(set.get(), &adapter, SPDRP_HARDWAREID, false, 0));
        {
            WCHAR id[MAX_DEVICE_ID_LEN] = {};
            SetLastError(0);
            BOOL ok =
                SetupDiGetDeviceInstanceIdW(set.get(), &adapter, id, MAX_DEVICE_ID_LEN, nullptr);
            std::string value = probe::ok(ok);
            if (ok) {
                value += " ";
                value += probe::quote(id);
            }
            probe::line("DIF_REMOVE.instance_id_after", value);
        }
        if (other_before.found[0]) {
            SP_DEVINFO_DATA other_adapter = other_before.elements[0];
            probe::line("DIF_REMOVE.other_set.property_after",
                        read_property(other.get(), &other_adapter, SPDRP_HARDWAREID, false, 0));
            SetLastError(0);
            probe::line(
                "DIF_REMOVE.other_set.again",
                probe::ok(SetupDiCallClassInstaller(DIF_REMOVE, other.get(), &other_adapter)));
        }
        Walk same = walk(set.get());
        print_walk("DIF_REMOVE.same_set", same);
        probe::line("DIF_REMOVE.same_set.element_kept",
                    same.has_devinst(adapter_devinst) ? "yes" : "no");
        {
            DeviceSet fresh(DIGCF_ALLCLASSES);
            print_walk("DIF_REMOVE.new_set", walk(fresh.get()));
            DeviceSet present(DIGCF_ALLCLASSES | DIGCF_PRESENT);
            print_walk("DIF_REMOVE.new_present_set", walk(present.get()));
        }
        probe::line("locate.adapter.after_remove", locate(kSeeded[0].instance_id));

        // The root node, by no ID and by an empty one, and its re-enumeration; then a device's
        // node from the set.
        probe::line("CM_Locate_DevNodeW.root_empty_id", locate(TEXT("")));
        DEVINST root = 0;
        CONFIGRET cr = CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
        probe::line("CM_Locate_DevNodeW.root",
                    probe::format("cr=0x%lx node=%s", static_cast<unsigned long>(cr),
                                  root ? "found" : "none"));
        if (cr == CR_SUCCESS) {
            cr = CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL);
            probe::line("CM_Reenumerate_DevNode.root",
                        probe::format("cr=0x%lx", static_cast<unsigned long>(cr)));
        }
        if (before.found[1]) {
            cr = CM_Reenumerate_DevNode(before.elements[1].DevInst, CM_REENUMERATE_NORMAL);
            probe::line("CM_Reenumerate_DevNode.port",
                        probe::format("cr=0x%lx", static_cast<unsigned long>(cr)));
        }
        DeviceSet fresh(DIGCF_ALLCLASSES);
        print_walk("reenumerated.new_set", walk(fresh.get()));
    }
    return 0;
}
