// The machine's device tree: the devices of the machine's description with their drivers, COM
// names, presence and the removals that re-enumeration undoes. Pure state; the device manager
// locks it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/unicode.h"

namespace sim::devices {

struct Device {
    DWORD devinst = 0;
    std::u16string instance_id;
    std::vector<std::u16string> hardware_ids;
    std::vector<std::u16string> compatible_ids;
    std::u16string class_name;
    bool present = true;  // its own flag; a child is present only while its parent is
    std::optional<std::u16string> driver;
    std::optional<std::u16string> com_name;
    // Taken away by a removal while present; re-enumeration brings it back without a driver.
    bool removed = false;
    // Its parent was removed: it stays as a phantom with its driver and name, listed whatever its
    // parent's state, until its parent has a driver and is present again and so exposes it.
    bool left_behind = false;
    Device* parent = nullptr;
    std::vector<std::unique_ptr<Device>> children;

    bool is_port() const;
};

class DeviceTree {
public:
    DeviceTree() = default;
    DeviceTree(DeviceTree&&) = default;
    DeviceTree& operator=(DeviceTree&&) = default;

    // The tree of a machine file's device list, as the machine read and checked it.
    explicit DeviceTree(std::vector<DeviceDescription> devices);
    // The device list as the machine file writes it.
    std::vector<DeviceDescription> describe() const;

    static constexpr DWORD kRootDevinst = 1;

    Device* find(DWORD devinst) const;
    Device* find(std::u16string_view instance_id) const;
    size_t size() const { return size_; }
    // Counts the tree's changes: what was read of the tree at one count holds while the count
    // stays. It may be read without the lock that guards the tree; each change counts once it is
    // made.
    uint64_t version() const { return version_.value.load(std::memory_order_acquire); }

    // In the device tree: no removal took it or a parent, and every parent has a driver.
    bool listed(const Device& device) const;
    // Plugged in now: it and every parent.
    bool present(const Device& device) const;
    // A port that the machine has announced: listed, present, with a driver and a COM name.
    bool started_port(const Device& device) const;

    // The listed devices, parents before children, in the file's order.
    std::vector<Device*> listing(bool present_only) const;
    // The listed present devices that have this hardware or compatible ID (without regard to
    // case), in the listing's order.
    std::vector<Device*> present_with_id(std::u16string_view id);
    // Every device, parents before children.
    void for_each(const std::function<void(const Device&)>& visit) const;

    // Changes. Each gives the broadcasts it causes, in order: port removals, port arrivals, then
    // one DBT_DEVNODES_CHANGED when the tree changed; nothing when it did not.
    //
    // Installs a driver on listed present devices (parents before children); a port that gets a
    // driver while present and without a name gets the next free COMn from COM3 to COM4096 (past
    // that, none).
    std::vector<DeviceBroadcast> install_driver(const std::vector<Device*>& devices,
                                                const std::u16string& driver,
                                                const std::u16string& class_name);
    // Whether that installation would change what the machine file holds (a driver, a class, a
    // COM name, children left behind); installing a driver again on devices that have it and
    // their names does not.
    bool install_changes_file(const std::vector<Device*>& devices, const std::u16string& driver,
                              const std::u16string& class_name) const;
    // What an installation gives when install_changes_file() says it changes nothing: it leaves
    // every driver, class, name and child as it was, so no port starts or stops, but it restarts
    // its devices, and so the tree's change notice.
    static std::vector<DeviceBroadcast> restart(const std::vector<Device*>& devices);
    // Removes a listed device: a present device is kept aside without a driver or name until
    // re-enumeration; a phantom is gone. Its children stay behind as phantoms.
    std::vector<DeviceBroadcast> remove(Device& device);
    // Brings back, without a driver, the present devices that removals took away below a node
    // (the root: null).
    std::vector<DeviceBroadcast> reenumerate(Device* node);
    // Whether re-enumeration below a node (the root: null) would bring back a device.
    bool brings_back(const Device* node) const;
    std::vector<DeviceBroadcast> plug(Device& device);
    std::vector<DeviceBroadcast> unplug(Device& device);
    // Takes every device that a removal kept aside back into the tree, without a driver: what the
    // machine file holds of it, since the file keeps no removals (a machine opened again lists
    // them, as a restarted Windows does).
    void forget_removals();

private:
    using PortList = std::vector<std::pair<DWORD, std::u16string>>;
    // The started ports of a subtree (the whole tree for null), by devinst with their names.
    PortList started_ports(const Device* top) const;
    void add_started_ports(const Device* top, PortList& ports) const;
    // The devices of a subtree that are listed and present.
    std::vector<DWORD> present_listed(const Device& top) const;
    // Removals of the ports started before only, arrivals of those started after only, then the
    // tree's change.
    static std::vector<DeviceBroadcast> changes(const PortList& before, const PortList& after,
                                                bool tree_changed);
    // Names the listed present ports with a driver and without a name below these devices, from
    // the lowest free COMn from COM3 on.
    void name_new_ports(const std::vector<Device*>& tops);
    void erase(Device& device);
    // Erases a device but not its children: they stay behind in its place.
    void drop(Device& device);
    // A listed present device with a driver exposes the children that were left behind.
    void expose_children(Device& device);
    void index(Device& device);
    void unindex(Device& device);
    std::vector<std::unique_ptr<Device>>& siblings_of(Device& device);

    static constexpr DWORD kFirstDevinst = kRootDevinst + 1;

    std::vector<std::unique_ptr<Device>> roots_;
    // Every device by devinst - kFirstDevinst, in the order they were numbered; null for one that
    // is gone.
    std::vector<Device*> by_devinst_;
    size_t size_ = 0;  // the devices in by_devinst_
    // Instance ids to their devices without regard to case, made when first asked for (under the
    // lock that guards the tree, as every read is). A key is the device's own id, which goes with
    // it.
    struct CaseBlindHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view id) const noexcept;
    };
    struct CaseBlindEqual {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
            return iequals(a, b);
        }
    };
    mutable std::optional<
        std::unordered_map<std::u16string_view, Device*, CaseBlindHash, CaseBlindEqual>>
        by_id_;
    // Upper-cased hardware and compatible IDs to their devices, made when first asked for. Made
    // in the file's order with parents first; devices are only ever taken away afterwards, so
    // each list keeps the listing's order.
    std::optional<std::unordered_map<std::u16string, std::vector<Device*>>> by_device_id_;
    void index_ids(Device& device);
    DWORD next_devinst_ = kFirstDevinst;

    // A tree that another takes the place of counts on past both.
    struct Version {
        std::atomic<uint64_t> value{0};
        Version() = default;
        Version(Version&& other) noexcept : value(other.value.load()) {}
        Version& operator=(Version&& other) noexcept {
            value.store(std::max(value.load(), other.value.load()) + 1);
            return *this;
        }
    };
    Version version_;
    void changed() { version_.value.fetch_add(1, std::memory_order_release); }
};

}  // namespace sim::devices
