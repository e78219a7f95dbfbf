// The device manager's state and operations behind SetupAPI, the configuration manager and
// newdev. Each SetupAPI and newdev operation sets the thread's last error and returns whether it
// succeeded; the configuration manager's return their CONFIGRET.
#pragma once

#include <cfgmgr32.h>
#include <setupapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "broadcaster.h"
#include "device_change.h"
#include "device_set.h"
#include "device_state.h"
#include "device_tree.h"
#include "driver_package.h"
#include "sim/devices.h"
#include "sim/machine.h"

namespace sim {

class DeviceManager::Impl {
public:
    explicit Impl(Process& process);

    // ---- SetupAPI
    bool create_set(const GUID* class_guid, PCWSTR enumerator, DWORD flags, HDEVINFO* set);
    bool destroy_set(HDEVINFO set);
    bool enum_set(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
    bool read_property(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                       PBYTE buffer, DWORD size, PDWORD required);
    bool read_instance_id(HDEVINFO set, PSP_DEVINFO_DATA data, PWSTR buffer, DWORD size,
                          PDWORD required);
    bool call_class_installer(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA data);

    // ---- newdev: every call is recorded with the arguments as given
    bool update_driver(HWND parent, LPCWSTR hardware_id, LPCWSTR inf_path, DWORD flags,
                       PBOOL reboot);
    std::vector<DriverUpdateRecord> driver_updates() const;

    // ---- configuration manager
    CONFIGRET locate(PDEVINST devinst, const WCHAR* device_id, ULONG flags);
    CONFIGRET reenumerate(DEVINST devinst, ULONG flags);
    CONFIGRET parent_of(PDEVINST parent, DEVINST devinst, ULONG flags);

    // ---- the machine
    bool plug(std::u16string_view instance_id, bool plug_in);
    std::vector<DeviceView> views() const;
    std::optional<DeviceView> view(std::u16string_view instance_id) const;
    size_t open_sets() const;

    Process& process;
    devices::Broadcaster broadcaster;

private:
    // An INF that driver updates have read: its bytes, their package and the OEM copy they were
    // published as, so that the same bytes are neither parsed nor searched for again.
    struct KnownInf {
        std::string bytes;
        std::shared_ptr<const devices::DriverPackage> package;
        std::u16string published;
    };
    std::shared_ptr<const devices::DriverPackage> package_of(const std::u16string& inf,
                                                             const std::string& bytes,
                                                             std::u16string* published);
    void remember_published(const std::u16string& inf, const std::u16string& published);

    const Faults* faults() const;
    // The entry of the set that an element names; an error when the handle names no set or the
    // element is not of the set.
    static DWORD entry_of(const devices::DeviceSet* set, PSP_DEVINFO_DATA data,
                          const devices::DeviceListing::Entry** entry);
    // The device an element names, with mutex held; an error when the element is not of the set
    // or its device is no longer in the tree.
    DWORD element_locked(HDEVINFO set, PSP_DEVINFO_DATA data, devices::Device** device);
    // A hardware-ID read from the set's listing while the tree is as the listing saw it, without
    // the machine's lock; nullopt when the read needs the tree (it changed, or a fault may apply).
    std::optional<bool> read_listed_ids(HDEVINFO set, PSP_DEVINFO_DATA data, PDWORD type,
                                        PBYTE buffer, DWORD size, PDWORD required);
    // The tree's listing as it stands, with mutex held: made again only after the tree changed.
    std::shared_ptr<const devices::DeviceListing> listing_locked(bool present_only);
    void deliver(DeviceBroadcast& broadcast);
    // Makes a change of the tree, with mutex held: on the machine, through its journal, so that
    // the change is on the disk before it is made. Gives the broadcasts it causes, or nullopt
    // when the machine could not record it (nothing changed then).
    std::optional<std::vector<DeviceBroadcast>> change_locked(const devices::DeviceChange& change);
    // Installs, and gives the number to wait for until the COM-port arrivals and removals that
    // the installation announced have been handled (0 when it announced none).
    bool install_driver(LPCWSTR hardware_id, LPCWSTR inf_path, DWORD flags, PBOOL reboot,
                        uint64_t* port_broadcasts);
    DeviceView view_locked(const devices::Device& device) const;

    // The machine's tree under the machine's lock (its own, empty, for a process without one): a
    // save always writes the tree as one operation left it.
    devices::DeviceTree own_tree_;
    std::mutex own_mutex_;
    std::mutex& mutex_;
    devices::DeviceTree& tree_;
    std::mutex known_mutex_;
    std::map<std::u16string, KnownInf> known_infs_;  // by full path
    devices::DeviceSets sets_;
    std::shared_ptr<const devices::DeviceListing> listings_[2];  // all, present only
    std::vector<DriverUpdateRecord> updates_;
    // The last installations, with mutex held, all made while the tree was at
    // last_installs_version_: the next one of the same hardware ID from the same package, while
    // the tree is still at that version, has the same devices and models; and when that one
    // changed nothing (a driver installed again) and the next installs the same driver, it
    // changes nothing either. A pass installs the IDs of each device in turn, so a few are kept.
    struct LastInstall {
        std::u16string hardware_id;
        std::shared_ptr<const devices::DriverPackage> package;
        std::vector<devices::Device*> targets;
        std::vector<const devices::InfModel*> models;
        std::optional<std::u16string> unchanged_driver;
    };
    static constexpr size_t kLastInstalls = 4;
    std::vector<LastInstall> last_installs_;  // the latest last
    uint64_t last_installs_version_ = 0;
};

// The class GUID of a setup class name; GUID_NULL for a class the platform does not know.
GUID class_guid_of(std::u16string_view class_name);

}  // namespace sim
