// The device manager: device information sets, properties, removals, driver updates and the
// configuration manager's nodes over the machine's device tree.
#include "device_manager.h"

#include <dbt.h>
#include <devguid.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <newdev.h>

#include "driver_package.h"
#include "driver_store.h"
#include "sim/machine.h"
#include "sim/unicode.h"
#include "sim/user.h"
#include "sim/windows_path.h"

namespace sim {

using devices::Device;

namespace {

using sim::windows_path::file_part;
using sim::windows_path::folder_part;

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

struct ClassGuid {
    const char16_t* name;
    GUID guid;
};

const ClassGuid kClasses[] = {
    {u"DiskDrive", GUID_DEVCLASS_DISKDRIVE},
    {u"Display", GUID_DEVCLASS_DISPLAY},
    {u"Keyboard", GUID_DEVCLASS_KEYBOARD},
    {u"Mouse", GUID_DEVCLASS_MOUSE},
    {u"Net", GUID_DEVCLASS_NET},
    {u"Ports", GUID_DEVCLASS_PORTS},
    {u"System", GUID_DEVCLASS_SYSTEM},
    {u"USB", GUID_DEVCLASS_USB},
    {u"HIDClass", GUID_DEVCLASS_HIDCLASS},
    {u"MultiPortSerial", GUID_DEVCLASS_MULTIPORTSERIAL},
};

std::u16string guid_text(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return from_utf8(text);
}

// A property's data as the registry holds it: little-endian UTF-16 strings, each with its zero;
// a multi-string ends in one zero more.
class PropertyData {
public:
    void strings(const std::vector<std::u16string>& list) {
        strings_ = &list;
        size_ = sizeof(char16_t);
        for (const auto& s : list)
            size_ += static_cast<DWORD>((s.size() + 1) * sizeof(char16_t));
    }
    void text(std::u16string text) {
        text_ = std::move(text);
        size_ = static_cast<DWORD>((text_.size() + 1) * sizeof(char16_t));
    }
    void raw(const std::vector<uint8_t>& bytes) {
        raw_ = &bytes;
        size_ = static_cast<DWORD>(bytes.size());
    }
    DWORD size() const { return size_; }
    // Writes size() bytes.
    void copy_to(BYTE* out) const {
        if (raw_) {
            std::memcpy(out, raw_->data(), raw_->size());
            return;
        }
        auto put = [&out](std::u16string_view s) {
            out = put_utf16(out, s);
            out = put_utf16(out, std::u16string_view(u"\0", 1));
        };
        if (strings_) {
            for (const auto& s : *strings_)
                put(s);
            put_utf16(out, std::u16string_view(u"\0", 1));
        } else {
            put(text_);
        }
    }

private:
    static BYTE* put_utf16(BYTE* out, std::u16string_view s) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, s.data(), s.size() * sizeof(char16_t));
            return out + s.size() * sizeof(char16_t);
        } else {
            for (char16_t c : s) {
                *out++ = static_cast<BYTE>(c & 0xFF);
                *out++ = static_cast<BYTE>(c >> 8);
            }
            return out;
        }
    }

    const std::vector<std::u16string>* strings_ = nullptr;
    const std::vector<uint8_t>* raw_ = nullptr;
    std::u16string text_;
    DWORD size_ = 0;
};

std::u16string_view enumerator_of(std::u16string_view instance_id) {
    return instance_id.substr(0, instance_id.find(u'\\'));
}

// A character that no file or folder name may hold (a drive's colon included).
bool has_reserved_character(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), windows_path::is_reserved_character);
}

// A file name of a copy section: one name, no folder.
bool is_plain_name(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." && !has_reserved_character(name) &&
           name.find_first_of(u"\\/") == std::u16string_view::npos;
}

// The full path that a copy lands at: the directory id's folder, the subdirectory below it with
// ".." taken back no further than the drive's root, then the file's name. Empty for a
// subdirectory that names a drive or holds a reserved character, or a name that is not plain.
std::u16string copy_target(const FileSystem& files, const devices::InfFileCopy& copy) {
    if (has_reserved_character(copy.subdir) || !is_plain_name(copy.destination) ||
        !is_plain_name(copy.source))
        return {};
    std::u16string folder = copy.dirid == devices::kDirWindows ? files.windows_directory()
                            : copy.dirid == devices::kDirDrivers
                                ? files.system_directory() + u"\\drivers"
                                : files.system_directory();
    if (!copy.subdir.empty())
        folder += u"\\" + copy.subdir;
    folder = files.full_path(folder, {});
    if (folder.size() < 3 || folder.substr(0, 3) != u"C:\\")
        return {};
    if (folder.back() != u'\\')
        folder += u'\\';
    return folder + copy.destination;
}

bool is_root_id(const WCHAR* id) {
    return !id || !*id || iequals(id, u"HTREE\\ROOT\\0");
}

// What is wrong with a set handle's set and an element's data block of a call: the error, or
// ERROR_SUCCESS when both are there and the block has its size.
DWORD set_and_data_error(const devices::DeviceSet* set, PSP_DEVINFO_DATA data) {
    if (!set)
        return ERROR_INVALID_HANDLE;
    if (!data)
        return ERROR_INVALID_PARAMETER;
    if (data->cbSize != sizeof(SP_DEVINFO_DATA))
        return ERROR_INVALID_USER_BUFFER;
    return ERROR_SUCCESS;
}

}  // namespace

GUID class_guid_of(std::u16string_view class_name) {
    for (const auto& entry : kClasses) {
        if (iequals(entry.name, class_name))
            return entry.guid;
    }
    return GUID_NULL;
}

WPARAM DeviceBroadcast::event() const {
    switch (kind) {
        case Kind::port_arrival:
            return DBT_DEVICEARRIVAL;
        case Kind::port_removal:
            return DBT_DEVICEREMOVECOMPLETE;
        case Kind::nodes_changed:
            break;
    }
    return DBT_DEVNODES_CHANGED;
}

// ---- The subsystem ------------------------------------------------------------------------------

DeviceManager::Impl::Impl(Process& p)
    : process(p),
      broadcaster([this](DeviceBroadcast& b) { deliver(b); }),
      mutex_(p.machine() ? p.machine()->mutex() : own_mutex_),
      tree_(p.machine() ? devices::tree_of(*p.machine()) : own_tree_) {}

std::shared_ptr<const devices::DriverPackage> DeviceManager::Impl::package_of(
    const std::u16string& inf, const std::string& bytes, std::u16string* published) {
    {
        std::lock_guard lock(known_mutex_);
        auto found = known_infs_.find(inf);
        if (found != known_infs_.end() && found->second.bytes == bytes) {
            *published = found->second.published;
            return found->second.package;
        }
    }
    auto package =
        std::make_shared<const devices::DriverPackage>(devices::InfFile::from_bytes(bytes));
    std::lock_guard lock(known_mutex_);
    known_infs_[inf] = KnownInf{bytes, package, {}};
    return package;
}

void DeviceManager::Impl::remember_published(const std::u16string& inf,
                                             const std::u16string& published) {
    std::lock_guard lock(known_mutex_);
    auto found = known_infs_.find(inf);
    if (found != known_infs_.end())
        found->second.published = published;
}

const Faults* DeviceManager::Impl::faults() const {
    Machine* machine = process.machine();
    return machine ? &machine->faults() : nullptr;
}

void DeviceManager::Impl::deliver(DeviceBroadcast& broadcast) {
    if (broadcast.kind == DeviceBroadcast::Kind::nodes_changed) {
        broadcast_send(process, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    } else {
        // The header, then the name with its terminating zero.
        const size_t name_offset = offsetof(DEV_BROADCAST_PORT_W, dbcp_name);
        const size_t size = name_offset + (broadcast.port.size() + 1) * sizeof(WCHAR);
        std::vector<DWORD> storage((std::max(size, sizeof(DEV_BROADCAST_PORT_W)) + 3) / 4, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
        DEV_BROADCAST_HDR header{static_cast<DWORD>(size), DBT_DEVTYP_PORT, 0};
        std::memcpy(bytes, &header, sizeof(header));
        std::memcpy(bytes + name_offset, broadcast.port.data(),
                    broadcast.port.size() * sizeof(WCHAR));
        broadcast_send(process, WM_DEVICECHANGE, broadcast.event(),
                       reinterpret_cast<LPARAM>(storage.data()));
    }
    broadcast.t_ms = process.elapsed_ms();
}

std::optional<std::vector<DeviceBroadcast>> DeviceManager::Impl::change_locked(
    const devices::DeviceChange& change) {
    std::vector<DeviceBroadcast> broadcasts;
    Machine* machine = process.machine();
    if (machine) {
        if (devices::change(*machine, change, broadcasts))
            return std::nullopt;
    } else {
        broadcasts = change.apply(tree_);
    }
    return broadcasts;
}

size_t DeviceManager::Impl::open_sets() const {
    return sets_.size();
}

DeviceView DeviceManager::Impl::view_locked(const Device& device) const {
    DeviceView view;
    view.instance_id = device.instance_id;
    if (device.parent)
        view.parent_id = device.parent->instance_id;
    view.hardware_ids = device.hardware_ids;
    view.compatible_ids = device.compatible_ids;
    view.class_name = device.class_name;
    view.present = tree_.present(device);
    view.listed = tree_.listed(device);
    view.driver = device.driver;
    view.com_name = device.com_name;
    view.devinst = device.devinst;
    return view;
}

std::vector<DeviceView> DeviceManager::Impl::views() const {
    std::lock_guard lock(mutex_);
    std::vector<DeviceView> out;
    out.reserve(tree_.size());
    tree_.for_each([&](const Device& d) { out.push_back(view_locked(d)); });
    return out;
}

std::optional<DeviceView> DeviceManager::Impl::view(std::u16string_view instance_id) const {
    std::lock_guard lock(mutex_);
    const Device* device = tree_.find(instance_id);
    if (!device)
        return std::nullopt;
    return view_locked(*device);
}

bool DeviceManager::Impl::plug(std::u16string_view instance_id, bool plug_in) {
    std::lock_guard lock(mutex_);
    Device* device = tree_.find(instance_id);
    if (!device)
        return false;
    auto broadcasts = change_locked(plug_in ? devices::DeviceChange::plug(*device)
                                            : devices::DeviceChange::unplug(*device));
    if (!broadcasts)
        return false;
    broadcaster.post(std::move(*broadcasts));
    return true;
}

// ---- Device information sets --------------------------------------------------------------------

DWORD DeviceManager::Impl::entry_of(const devices::DeviceSet* set, PSP_DEVINFO_DATA data,
                                    const devices::DeviceListing::Entry** entry) {
    if (DWORD error = set_and_data_error(set, data))
        return error;
    if (data->Reserved == 0 || data->Reserved > set->size() ||
        (*set)[data->Reserved - 1].devinst != data->DevInst)
        return ERROR_INVALID_PARAMETER;
    *entry = &(*set)[data->Reserved - 1];
    return ERROR_SUCCESS;
}

DWORD DeviceManager::Impl::element_locked(HDEVINFO handle, PSP_DEVINFO_DATA data, Device** device) {
    const devices::DeviceSet* set = sets_.find(handle);
    const devices::DeviceListing::Entry* entry = nullptr;
    if (DWORD error = entry_of(set, data, &entry))
        return error;
    Device* found =
        set->listing->version() == tree_.version() ? entry->device : tree_.find(entry->devinst);
    if (!found || !tree_.listed(*found))
        return ERROR_NO_SUCH_DEVINST;
    *device = found;
    return ERROR_SUCCESS;
}

std::shared_ptr<const devices::DeviceListing> DeviceManager::Impl::listing_locked(
    bool present_only) {
    auto& listing = listings_[present_only ? 1 : 0];
    if (!listing || listing->version() != tree_.version())
        listing =
            std::make_shared<const devices::DeviceListing>(tree_, present_only, &class_guid_of);
    return listing;
}

bool DeviceManager::Impl::create_set(const GUID* class_guid, PCWSTR enumerator, DWORD flags,
                                     HDEVINFO* out) {
    *out = INVALID_HANDLE_VALUE;
    constexpr DWORD known =
        DIGCF_DEFAULT | DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE;
    if (flags & ~known)
        return fail(ERROR_INVALID_FLAGS);
    if (!class_guid && !(flags & (DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE)))
        return fail(ERROR_INVALID_PARAMETER);
    const Faults* f = faults();
    if (f && f->device_set_fails)
        return fail(ERROR_GEN_FAILURE);

    devices::DeviceSet set;
    {
        std::lock_guard lock(mutex_);
        set.listing = listing_locked(flags & DIGCF_PRESENT);
        const bool by_class = !(flags & DIGCF_ALLCLASSES) && class_guid;
        const bool by_enumerator = enumerator && *enumerator;
        // The machine's devices expose no device interfaces: an interface set is empty.
        if ((flags & DIGCF_DEVICEINTERFACE) || by_class || by_enumerator) {
            set.whole = false;
            const auto entries = set.listing->entries();
            for (size_t i = 0; !(flags & DIGCF_DEVICEINTERFACE) && i < entries.size(); ++i) {
                const auto& entry = entries[i];
                const std::u16string& id = entry.device->instance_id;
                if (by_class && entry.class_guid != *class_guid)
                    continue;
                if (by_enumerator && !iequals(enumerator_of(id), enumerator) &&
                    !iequals(id, enumerator))
                    continue;
                set.members.push_back(static_cast<uint32_t>(i));
            }
        }
    }
    *out = sets_.add(std::move(set));
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeviceManager::Impl::destroy_set(HDEVINFO set) {
    if (!sets_.remove(set))
        return fail(ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeviceManager::Impl::enum_set(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
    const devices::DeviceSet* set = sets_.find(handle);
    if (DWORD error = set_and_data_error(set, data))
        return fail(error);
    if (index >= set->size())
        return fail(ERROR_NO_MORE_ITEMS);
    const auto& entry = (*set)[index];
    data->ClassGuid = entry.class_guid;
    data->DevInst = entry.devinst;
    data->Reserved = static_cast<ULONG_PTR>(index) + 1;
    SetLastError(ERROR_SUCCESS);
    return true;
}

std::optional<bool> DeviceManager::Impl::read_listed_ids(HDEVINFO handle, PSP_DEVINFO_DATA data,
                                                         PDWORD type, PBYTE buffer, DWORD size,
                                                         PDWORD required) {
    const Faults* f = faults();
    if (f && !f->hardware_id_read.empty())
        return std::nullopt;
    const devices::DeviceSet* set = sets_.find(handle);
    const devices::DeviceListing::Entry* entry = nullptr;
    if (DWORD error = entry_of(set, data, &entry))
        return fail(error);
    if (set->listing->version() != tree_.version())
        return std::nullopt;
    if (!buffer && size != 0)
        return fail(ERROR_INVALID_USER_BUFFER);
    if (entry->ids_size == 0)
        return fail(ERROR_INVALID_DATA);
    if (type)
        *type = REG_MULTI_SZ;
    if (required)
        *required = entry->ids_size;
    if (entry->ids_size > size)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, set->listing->ids(*entry), entry->ids_size);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeviceManager::Impl::read_property(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property,
                                        PDWORD type, PBYTE buffer, DWORD size, PDWORD required) {
    if (property == SPDRP_HARDWAREID) {
        if (auto read = read_listed_ids(set, data, type, buffer, size, required))
            return *read;
    }
    std::lock_guard lock(mutex_);
    Device* device = nullptr;
    if (DWORD error = element_locked(set, data, &device))
        return fail(error);
    if (property >= SPDRP_MAXIMUM_PROPERTY)
        return fail(ERROR_INVALID_REG_PROPERTY);
    if (!buffer && size != 0)
        return fail(ERROR_INVALID_USER_BUFFER);
    PropertyData value;
    DWORD data_type = REG_SZ;
    switch (property) {
        case SPDRP_HARDWAREID: {
            data_type = REG_MULTI_SZ;
            const Faults* f = faults();
            const HardwareIdReadFault* fault =
                f ? f->hardware_id_read_for(device->instance_id) : nullptr;
            if (fault && fault->never_grows) {
                if (required)
                    *required = size;
                return fail(ERROR_INSUFFICIENT_BUFFER);
            }
            if (fault && fault->error) {
                if (*fault->error == ERROR_INSUFFICIENT_BUFFER && required) {
                    value.strings(device->hardware_ids);
                    *required = value.size();
                }
                return fail(*fault->error);
            }
            if (fault && fault->raw) {
                value.raw(*fault->raw);  // exactly as given, however malformed
                break;
            }
            if (device->hardware_ids.empty())
                return fail(ERROR_INVALID_DATA);
            value.strings(device->hardware_ids);
            break;
        }
        case SPDRP_COMPATIBLEIDS:
            data_type = REG_MULTI_SZ;
            if (device->compatible_ids.empty())
                return fail(ERROR_INVALID_DATA);
            value.strings(device->compatible_ids);
            break;
        case SPDRP_CLASS:
            if (device->class_name.empty())
                return fail(ERROR_INVALID_DATA);
            value.text(device->class_name);
            break;
        case SPDRP_CLASSGUID: {
            GUID guid = class_guid_of(device->class_name);
            if (guid == GUID_NULL)
                return fail(ERROR_INVALID_DATA);
            value.text(guid_text(guid));
            break;
        }
        case SPDRP_ENUMERATOR_NAME:
            value.text(std::u16string(enumerator_of(device->instance_id)));
            break;
        default:
            return fail(ERROR_INVALID_DATA);
    }
    const DWORD needed = value.size();
    if (type)
        *type = data_type;
    if (required)
        *required = needed;
    if (needed > size)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (needed)
        value.copy_to(buffer);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeviceManager::Impl::read_instance_id(HDEVINFO set, PSP_DEVINFO_DATA data, PWSTR buffer,
                                           DWORD size, PDWORD required) {
    std::u16string id;
    {
        std::lock_guard lock(mutex_);
        Device* device = nullptr;
        if (DWORD error = element_locked(set, data, &device))
            return fail(error);
        id = device->instance_id;
    }
    if (!buffer && size != 0)
        return fail(ERROR_INVALID_USER_BUFFER);
    const DWORD needed = static_cast<DWORD>(id.size() + 1);
    if (required)
        *required = needed;
    if (needed > size)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(id.begin(), id.end(), buffer);
    buffer[id.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeviceManager::Impl::call_class_installer(DI_FUNCTION function, HDEVINFO handle,
                                               PSP_DEVINFO_DATA data) {
    std::lock_guard lock(mutex_);
    if (!sets_.find(handle))
        return fail(ERROR_INVALID_HANDLE);
    // Removal is the one installer function the machine carries out.
    if (function != DIF_REMOVE)
        return fail(ERROR_DI_DO_DEFAULT);
    if (!data)
        return fail(ERROR_INVALID_PARAMETER);
    if (!process.elevated())
        return fail(ERROR_ACCESS_DENIED);
    const Faults* f = faults();
    if (f && f->remove_error)
        return fail(*f->remove_error);
    Device* device = nullptr;
    if (DWORD error = element_locked(handle, data, &device))
        return fail(error);
    auto broadcasts = change_locked(devices::DeviceChange::remove(*device));
    if (!broadcasts)
        return fail(ERROR_REGISTRY_IO_FAILED);
    broadcaster.post(std::move(*broadcasts));
    SetLastError(ERROR_SUCCESS);
    return true;
}

// ---- newdev -------------------------------------------------------------------------------------

bool DeviceManager::Impl::update_driver(HWND parent, LPCWSTR hardware_id, LPCWSTR inf_path,
                                        DWORD flags, PBOOL reboot) {
    DriverUpdateRecord call;
    call.parent = parent;
    call.hardware_id = hardware_id ? hardware_id : u"";
    call.inf_path = inf_path ? inf_path : u"";
    call.flags = flags;
    call.reboot_place_given = reboot != nullptr;
    call.reboot_place_false = reboot != nullptr && *reboot == FALSE;
    call.thread = current_thread_id();
    call.t_ms = process.elapsed_ms();
    // The installation is done once the ports it started or stopped have been announced and the
    // windows have handled that; what is sent to the calling thread's own windows meanwhile is
    // handled. The tree's change notice may follow later, from the machine's thread. A call made
    // while handling a sent message does not wait: the machine's thread may be the sender, and
    // it waits for this thread.
    uint64_t port_broadcasts = 0;
    const bool installed = install_driver(hardware_id, inf_path, flags, reboot, &port_broadcasts);
    call.error = installed ? 0 : GetLastError();
    if (port_broadcasts != 0 && !InSendMessage())
        broadcaster.wait_delivered(port_broadcasts, [] { handle_sent_messages(); });
    {
        std::lock_guard lock(mutex_);
        updates_.push_back(std::move(call));
    }
    // What the calling thread handled meanwhile leaves the call's own outcome.
    SetLastError(call.error);
    return installed;
}

std::vector<DriverUpdateRecord> DeviceManager::Impl::driver_updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

bool DeviceManager::Impl::install_driver(LPCWSTR hardware_id, LPCWSTR inf_path, DWORD flags,
                                         PBOOL reboot, uint64_t* port_broadcasts) {
    if (!hardware_id || !*hardware_id || !inf_path || !*inf_path ||
        std::char_traits<char16_t>::length(hardware_id) >= MAX_DEVICE_ID_LEN)
        return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~static_cast<DWORD>(INSTALLFLAG_BITS))
        return fail(ERROR_INVALID_FLAGS);
    if (!process.elevated())
        return fail(ERROR_ACCESS_DENIED);
    const Faults* f = faults();
    if (f && f->update_error)
        return fail(*f->update_error);

    const FileSystem& files = process.files();
    const std::u16string inf = files.full_path(inf_path, process.current_directory());
    std::optional<std::string> inf_bytes;
    if (!inf.empty())
        inf_bytes = files.read_file(inf);
    if (!inf_bytes)
        return fail(ERROR_FILE_NOT_FOUND);
    std::u16string known_copy;
    const auto shared_package = package_of(inf, *inf_bytes, &known_copy);
    const devices::DriverPackage& package = *shared_package;

    std::lock_guard lock(mutex_);
    if (last_installs_version_ != tree_.version())
        last_installs_.clear();
    const auto before =
        std::find_if(last_installs_.begin(), last_installs_.end(), [&](const LastInstall& last) {
            return last.package == shared_package && last.hardware_id == hardware_id;
        });
    const bool repeated = before != last_installs_.end();
    std::vector<Device*> targets;
    std::vector<const devices::InfModel*> models;
    if (repeated) {
        targets = before->targets;
        models = before->models;
    } else {
        // The present devices with this hardware or compatible ID, and the driver of the INF that
        // suits each best.
        const std::vector<Device*> matching = tree_.present_with_id(hardware_id);
        if (matching.empty())
            return fail(ERROR_NO_SUCH_DEVINST);
        // Devices of one kind list the same IDs: the model of the previous device serves again.
        const Device* previous = nullptr;
        const devices::InfModel* model = nullptr;
        for (Device* d : matching) {
            if (!previous || d->hardware_ids != previous->hardware_ids ||
                d->compatible_ids != previous->compatible_ids)
                model = package.best_model(d->hardware_ids, d->compatible_ids);
            previous = d;
            if (!model)
                continue;
            targets.push_back(d);
            if (std::find(models.begin(), models.end(), model) == models.end())
                models.push_back(model);
        }
        // The INF has no driver for any of them.
        if (targets.empty())
            return fail(ERROR_NO_MORE_ITEMS);
    }

    // The package's files, all of them beside the INF, before anything is changed.
    const std::u16string source_folder(folder_part(inf));
    std::vector<devices::InfFileCopy> copies;
    for (const auto* model : models) {
        auto list = package.files(*model);
        if (list.error)
            return fail(list.error);
        copies.insert(copies.end(), list.files.begin(), list.files.end());
    }
    // Where each lands, on the machine's drive; every name checked before anything is written.
    std::vector<std::u16string> targets_of_copies;
    std::vector<std::string> sources;
    sources.reserve(copies.size());
    for (const auto& copy : copies) {
        auto target = copy_target(files, copy);
        if (target.empty())
            return fail(ERROR_INVALID_NAME);
        auto bytes = files.read_file(source_folder + u"\\" + copy.source);
        if (!bytes)
            return fail(ERROR_FILE_NOT_FOUND);
        sources.push_back(std::move(*bytes));
        targets_of_copies.push_back(std::move(target));
    }

    devices::DriverStore store(files);
    auto published = store.publish(*inf_bytes, file_part(inf), source_folder, known_copy);
    if (!published)
        return fail(ERROR_GEN_FAILURE);
    remember_published(inf, *published);
    for (size_t i = 0; i < copies.size(); ++i) {
        const auto& target = targets_of_copies[i];
        // As the store does, a file that is there with the same bytes already is not copied.
        if (files.read_file(target) == sources[i])
            continue;
        files.create_directories(std::u16string(folder_part(target)));
        if (!files.copy_file(source_folder + u"\\" + copies[i].source, target, true))
            return fail(ERROR_GEN_FAILURE);
    }

    std::vector<DeviceBroadcast> announced;
    if (repeated && before->unchanged_driver == *published) {
        // The same driver on the same devices as the installation before, which changed nothing.
        announced = devices::DeviceTree::restart(targets);
    } else {
        if (repeated)
            last_installs_.erase(before);
        const uint64_t version = tree_.version();
        auto change = change_locked(
            devices::DeviceChange::install(targets, *published, package.class_name()));
        if (!change)
            return fail(ERROR_REGISTRY_IO_FAILED);
        announced = std::move(*change);
        const bool unchanged = tree_.version() == version;
        if (!unchanged)
            last_installs_.clear();
        if (last_installs_.size() == kLastInstalls)
            last_installs_.erase(last_installs_.begin());
        last_installs_.push_back({hardware_id, shared_package, targets, models,
                                  unchanged ? std::optional(*published) : std::nullopt});
        last_installs_version_ = tree_.version();
    }

    const size_t ports = static_cast<size_t>(std::count_if(
        announced.begin(), announced.end(),
        [](const DeviceBroadcast& b) { return b.kind != DeviceBroadcast::Kind::nodes_changed; }));
    const size_t after_ports = announced.size() - ports;  // the change notices come last
    const uint64_t last = broadcaster.post(std::move(announced));
    *port_broadcasts = ports != 0 && last != 0 ? last - after_ports : 0;
    if (reboot)
        *reboot = f && f->restart_required ? TRUE : FALSE;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// ---- The configuration manager ------------------------------------------------------------------

CONFIGRET DeviceManager::Impl::locate(PDEVINST devinst, const WCHAR* device_id, ULONG flags) {
    if (!devinst)
        return CR_INVALID_POINTER;
    *devinst = 0;
    if (flags & ~static_cast<ULONG>(CM_LOCATE_DEVNODE_BITS))
        return CR_INVALID_FLAG;
    if (is_root_id(device_id)) {
        const Faults* f = faults();
        if (f && f->locate_root_fails)
            return CR_NO_SUCH_DEVNODE;
        *devinst = devices::DeviceTree::kRootDevinst;
        return CR_SUCCESS;
    }
    if (std::char_traits<char16_t>::length(device_id) >= MAX_DEVICE_ID_LEN)
        return CR_INVALID_DEVICE_ID;
    std::lock_guard lock(mutex_);
    const Device* device = tree_.find(std::u16string_view(device_id));
    if (!device || !tree_.listed(*device))
        return CR_NO_SUCH_DEVNODE;
    if (!tree_.present(*device) && !(flags & CM_LOCATE_DEVNODE_PHANTOM))
        return CR_NO_SUCH_DEVNODE;
    *devinst = device->devinst;
    return CR_SUCCESS;
}

CONFIGRET DeviceManager::Impl::reenumerate(DEVINST devinst, ULONG flags) {
    if (flags & ~static_cast<ULONG>(CM_REENUMERATE_BITS))
        return CR_INVALID_FLAG;
    std::lock_guard lock(mutex_);
    Device* node = nullptr;
    if (devinst != devices::DeviceTree::kRootDevinst) {
        node = tree_.find(devinst);
        if (!node || !tree_.listed(*node))
            return CR_INVALID_DEVNODE;
    }
    if (!process.elevated())
        return CR_ACCESS_DENIED;
    // Nothing to bring back: the tree stays as it is.
    if (!tree_.brings_back(node))
        return CR_SUCCESS;
    auto broadcasts = change_locked(devices::DeviceChange::reenumerate(node));
    if (!broadcasts)
        return CR_REGISTRY_ERROR;
    broadcaster.post(std::move(*broadcasts));
    return CR_SUCCESS;
}

CONFIGRET DeviceManager::Impl::parent_of(PDEVINST parent, DEVINST devinst, ULONG flags) {
    if (!parent)
        return CR_INVALID_POINTER;
    *parent = 0;
    if (flags != 0)
        return CR_INVALID_FLAG;
    std::lock_guard lock(mutex_);
    if (devinst == devices::DeviceTree::kRootDevinst)
        return CR_NO_SUCH_DEVNODE;
    const Device* device = tree_.find(devinst);
    if (!device || !tree_.listed(*device))
        return CR_INVALID_DEVNODE;
    *parent = device->parent ? device->parent->devinst : devices::DeviceTree::kRootDevinst;
    return CR_SUCCESS;
}

// ---- DeviceManager ------------------------------------------------------------------------------

DeviceManager::DeviceManager(Process& process) : impl_(std::make_unique<Impl>(process)) {}

DeviceManager::~DeviceManager() {
    impl_->broadcaster.stop();
}

DeviceManager& DeviceManager::current() {
    return Process::current().subsystem<DeviceManager>();
}

bool DeviceManager::plug(std::u16string_view instance_id) {
    return impl_->plug(instance_id, true);
}

bool DeviceManager::unplug(std::u16string_view instance_id) {
    return impl_->plug(instance_id, false);
}

std::vector<DeviceView> DeviceManager::devices() const {
    return impl_->views();
}

std::optional<DeviceView> DeviceManager::find(std::u16string_view instance_id) const {
    for (auto& view : impl_->views()) {
        if (iequals(view.instance_id, instance_id))
            return view;
    }
    return std::nullopt;
}

bool DeviceManager::wait_for_broadcasts(std::chrono::milliseconds limit) {
    return impl_->broadcaster.wait_idle(limit);
}

std::vector<DeviceBroadcast> DeviceManager::broadcasts() const {
    return impl_->broadcaster.delivered();
}

void DeviceManager::shutdown() {
    // A broadcast may be waiting for a window of this thread: handle what is sent to it meanwhile.
    impl_->broadcaster.stop([] {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    });
}

size_t DeviceManager::open_device_sets() const {
    return impl_->open_sets();
}

std::vector<DriverUpdateRecord> DeviceManager::driver_updates() const {
    return impl_->driver_updates();
}

namespace devices {

bool plug(std::u16string_view instance_id) {
    return DeviceManager::current().plug(instance_id);
}

bool unplug(std::u16string_view instance_id) {
    return DeviceManager::current().unplug(instance_id);
}

}  // namespace devices
}  // namespace sim
