// The device tree: built from the machine's description, described back, and its changes.
#include "device_tree.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "sim/unicode.h"

namespace sim::devices {
namespace {

std::unique_ptr<Device> adopt(DeviceDescription&& from, Device* parent) {
    auto device = std::make_unique<Device>();
    device->instance_id = std::move(from.instance_id);
    device->hardware_ids = std::move(from.hardware_ids);
    device->compatible_ids = std::move(from.compatible_ids);
    device->class_name = std::move(from.class_name);
    device->present = from.present;
    device->left_behind = from.left_behind;
    device->driver = std::move(from.driver);
    device->com_name = std::move(from.com_name);
    device->parent = parent;
    device->children.reserve(from.children.size());
    for (auto& child : from.children)
        device->children.push_back(adopt(std::move(child), device.get()));
    return device;
}

DeviceDescription describe_device(const Device& device) {
    DeviceDescription out;
    out.instance_id = device.instance_id;
    out.hardware_ids = device.hardware_ids;
    out.compatible_ids = device.compatible_ids;
    out.class_name = device.class_name;
    out.present = device.present;
    out.left_behind = device.left_behind;
    out.driver = device.driver;
    out.com_name = device.com_name;
    out.children.reserve(device.children.size());
    for (const auto& child : device.children)
        out.children.push_back(describe_device(*child));
    return out;
}

void visit_all(const Device& device, const std::function<void(const Device&)>& visit) {
    visit(device);
    for (const auto& child : device.children)
        visit_all(*child, visit);
}

void visit_mutable(Device& device, const std::function<void(Device&)>& visit) {
    visit(device);
    for (auto& child : device.children)
        visit_mutable(*child, visit);
}

// Depth-first with the parent's state carried down: a child is listed under a listed parent with
// a driver, or when it was left behind.
void list_under(Device& d, bool exposed, bool parent_present, bool present_only,
                std::vector<Device*>& out) {
    const bool is_listed = !d.removed && (exposed || d.left_behind);
    const bool is_present = parent_present && d.present && !d.left_behind;
    if (is_listed && (!present_only || is_present))
        out.push_back(&d);
    for (const auto& child : d.children)
        list_under(*child, is_listed && d.driver, is_present, present_only, out);
}

// Visits a device and its subtree with whether each is listed and present, carried down from
// the device's own (as listed() and present() find them) instead of found again for each.
template <class D, class Visit>
void walk_standing(D& device, bool is_listed, bool is_present, Visit& visit) {
    visit(device, is_listed, is_present);
    const bool exposes = is_listed && device.driver;
    for (auto& child : device.children) {
        D& c = *child;
        walk_standing(c, !c.removed && (exposes || c.left_behind),
                      is_present && c.present && !c.left_behind, visit);
    }
}

}  // namespace

bool Device::is_port() const {
    return class_name.size() == 5 && iequals(class_name, u"Ports");
}

DeviceTree::DeviceTree(std::vector<DeviceDescription> devices) {
    roots_.reserve(devices.size());
    for (auto& device : devices)
        roots_.push_back(adopt(std::move(device), nullptr));
    by_devinst_.reserve(devices.size());
    for (auto& root : roots_)
        visit_mutable(*root, [&](Device& d) { index(d); });
}

std::vector<DeviceDescription> DeviceTree::describe() const {
    std::vector<DeviceDescription> out;
    out.reserve(roots_.size());
    for (const auto& root : roots_)
        out.push_back(describe_device(*root));
    return out;
}

void DeviceTree::index(Device& device) {
    device.devinst = next_devinst_++;
    by_devinst_.push_back(&device);
    ++size_;
}

void DeviceTree::index_ids(Device& device) {
    for (const auto* ids : {&device.hardware_ids, &device.compatible_ids}) {
        for (const auto& id : *ids) {
            auto& holders = (*by_device_id_)[to_upper(id)];
            if (holders.empty() || holders.back() != &device)
                holders.push_back(&device);
        }
    }
}

void DeviceTree::unindex(Device& device) {
    by_devinst_[device.devinst - kFirstDevinst] = nullptr;
    --size_;
    if (by_id_)
        by_id_->erase(std::u16string_view(device.instance_id));
    if (!by_device_id_)
        return;
    for (const auto* ids : {&device.hardware_ids, &device.compatible_ids}) {
        for (const auto& id : *ids) {
            auto found = by_device_id_->find(to_upper(id));
            if (found == by_device_id_->end())
                continue;
            std::erase(found->second, &device);
            if (found->second.empty())
                by_device_id_->erase(found);
        }
    }
}

std::vector<Device*> DeviceTree::present_with_id(std::u16string_view id) {
    if (!by_device_id_) {
        by_device_id_.emplace();
        for (auto& root : roots_)
            visit_mutable(*root, [&](Device& d) { index_ids(d); });
    }
    std::vector<Device*> out;
    auto found = by_device_id_->find(to_upper(id));
    if (found == by_device_id_->end())
        return out;
    for (Device* d : found->second) {
        if (listed(*d) && present(*d))
            out.push_back(d);
    }
    return out;
}

size_t DeviceTree::CaseBlindHash::operator()(std::u16string_view id) const noexcept {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the upper-cased units
    for (char16_t c : id) {
        hash ^= to_upper(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

Device* DeviceTree::find(DWORD devinst) const {
    if (devinst < kFirstDevinst || devinst - kFirstDevinst >= by_devinst_.size())
        return nullptr;
    return by_devinst_[devinst - kFirstDevinst];
}

Device* DeviceTree::find(std::u16string_view instance_id) const {
    if (!by_id_) {
        by_id_.emplace();
        by_id_->reserve(size_);
        for (Device* d : by_devinst_) {
            if (d)
                by_id_->emplace(d->instance_id, d);
        }
    }
    auto found = by_id_->find(instance_id);
    return found == by_id_->end() ? nullptr : found->second;
}

bool DeviceTree::listed(const Device& device) const {
    if (device.removed)
        return false;
    for (const Device* d = &device; d->parent && !d->left_behind; d = d->parent) {
        if (d->parent->removed || !d->parent->driver)
            return false;
    }
    return true;
}

bool DeviceTree::present(const Device& device) const {
    for (const Device* d = &device; d; d = d->parent) {
        if (!d->present || d->left_behind)
            return false;
    }
    return true;
}

bool DeviceTree::started_port(const Device& device) const {
    return device.is_port() && device.driver && device.com_name && present(device) &&
           listed(device);
}

std::vector<Device*> DeviceTree::listing(bool present_only) const {
    std::vector<Device*> out;
    out.reserve(size_);
    for (const auto& root : roots_)
        list_under(*root, true, true, present_only, out);
    return out;
}

void DeviceTree::for_each(const std::function<void(const Device&)>& visit) const {
    for (const auto& root : roots_)
        visit_all(*root, visit);
}

void DeviceTree::add_started_ports(const Device* top, PortList& ports) const {
    auto note = [&](const Device& d, bool is_listed, bool is_present) {
        if (is_listed && is_present && d.driver && d.com_name && d.is_port())
            ports.emplace_back(d.devinst, *d.com_name);
    };
    if (top) {
        walk_standing(*top, listed(*top), present(*top), note);
    } else {
        for (const auto& root : roots_)
            walk_standing(static_cast<const Device&>(*root), listed(*root), present(*root), note);
    }
}

DeviceTree::PortList DeviceTree::started_ports(const Device* top) const {
    PortList ports;
    add_started_ports(top, ports);
    return ports;
}

void DeviceTree::name_new_ports(const std::vector<Device*>& tops) {
    std::set<unsigned> taken;
    bool known = false;  // the names in use are gathered once, when the first port needs one
    unsigned next = 3;
    auto name = [&](Device& d, bool is_listed, bool is_present) {
        if (!is_listed || !is_present || !d.driver || d.com_name || !d.is_port())
            return;
        if (!known) {
            for_each([&](const Device& other) {
                if (other.com_name)
                    taken.insert(com_port_number(*other.com_name));
            });
            known = true;
        }
        while (taken.count(next))
            ++next;
        if (next > kLastComNumber)
            return;  // every name is taken: the port works without one
        taken.insert(next);
        d.com_name = u"COM" + from_utf8(std::to_string(next));
    };
    for (Device* top : tops)
        walk_standing(*top, listed(*top), present(*top), name);
}

std::vector<DeviceBroadcast> DeviceTree::changes(const PortList& before, const PortList& after,
                                                 bool tree_changed) {
    // A port is the same port when it keeps its device and its name.
    using Port = PortList::value_type;
    if (before == after)  // the usual case of a driver installed again: the same ports in order
        return tree_changed
                   ? std::vector<DeviceBroadcast>{{DeviceBroadcast::Kind::nodes_changed, {}}}
                   : std::vector<DeviceBroadcast>{};
    auto keys = [](const PortList& list) {
        std::vector<const Port*> sorted;
        sorted.reserve(list.size());
        for (const Port& port : list)
            sorted.push_back(&port);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Port* a, const Port* b) { return *a < *b; });
        return sorted;
    };
    const auto before_keys = keys(before), after_keys = keys(after);
    auto in = [](const std::vector<const Port*>& sorted, const Port& port) {
        return std::binary_search(sorted.begin(), sorted.end(), &port,
                                  [](const Port* a, const Port* b) { return *a < *b; });
    };
    std::vector<DeviceBroadcast> events;
    for (const auto& port : before) {
        if (!in(after_keys, port))
            events.push_back({DeviceBroadcast::Kind::port_removal, port.second});
    }
    for (const auto& port : after) {
        if (!in(before_keys, port))
            events.push_back({DeviceBroadcast::Kind::port_arrival, port.second});
    }
    if (tree_changed || !events.empty())
        events.push_back({DeviceBroadcast::Kind::nodes_changed, {}});
    return events;
}

std::vector<DWORD> DeviceTree::present_listed(const Device& top) const {
    std::vector<DWORD> devinsts;
    visit_all(top, [&](const Device& d) {
        if (listed(d) && present(d))
            devinsts.push_back(d.devinst);
    });
    return devinsts;
}

std::vector<DeviceBroadcast> DeviceTree::install_driver(const std::vector<Device*>& devices,
                                                        const std::u16string& driver,
                                                        const std::u16string& class_name) {
    PortList before, after;
    for (Device* d : devices)
        add_started_ports(d, before);
    for (Device* d : devices) {
        d->driver = driver;
        if (!class_name.empty())
            d->class_name = class_name;
        expose_children(*d);
    }
    name_new_ports(devices);
    changed();
    for (Device* d : devices)
        add_started_ports(d, after);
    // Every installation restarts its devices: the tree changes even when nothing else does.
    return changes(before, after, !devices.empty());
}

bool DeviceTree::install_changes_file(const std::vector<Device*>& devices,
                                      const std::u16string& driver,
                                      const std::u16string& class_name) const {
    for (const Device* d : devices) {
        if (d->driver != driver || (!class_name.empty() && d->class_name != class_name))
            return true;
        for (const auto& child : d->children) {
            if (child->left_behind && listed(*d) && present(*d))
                return true;  // exposed again
        }
    }
    // A port that would be named.
    bool names = false;
    auto would_name = [&](const Device& port, bool is_listed, bool is_present) {
        names =
            names || (is_listed && is_present && port.driver && !port.com_name && port.is_port());
    };
    for (const Device* d : devices) {
        walk_standing(*d, listed(*d), present(*d), would_name);
        if (names)
            return true;
    }
    return false;
}

std::vector<DeviceBroadcast> DeviceTree::restart(const std::vector<Device*>& devices) {
    return changes({}, {}, !devices.empty());
}

std::vector<std::unique_ptr<Device>>& DeviceTree::siblings_of(Device& device) {
    return device.parent ? device.parent->children : roots_;
}

void DeviceTree::erase(Device& device) {
    visit_mutable(device, [&](Device& d) { unindex(d); });
    auto& siblings = siblings_of(device);
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const auto& p) { return p.get() == &device; }));
}

void DeviceTree::drop(Device& device) {
    auto& siblings = siblings_of(device);
    auto at = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& p) { return p.get() == &device; });
    std::vector<std::unique_ptr<Device>> kept = std::move(device.children);
    device.children.clear();
    for (auto& child : kept) {
        child->parent = device.parent;
        child->left_behind = true;
    }
    unindex(device);
    at = siblings.erase(at);
    siblings.insert(at, std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
}

void DeviceTree::expose_children(Device& device) {
    if (!device.driver || !listed(device) || !present(device))
        return;
    for (auto& child : device.children)
        child->left_behind = false;
}

std::vector<DeviceBroadcast> DeviceTree::remove(Device& device) {
    auto before = started_ports(&device);
    std::vector<DeviceBroadcast> events;
    for (const auto& port : before)
        events.push_back({DeviceBroadcast::Kind::port_removal, port.second});
    for (auto& child : device.children)
        child->left_behind = true;
    if (!present(device)) {
        drop(device);
    } else {
        // Kept aside, reset, until re-enumeration.
        device.removed = true;
        device.driver.reset();
        device.com_name.reset();
    }
    changed();
    events.push_back({DeviceBroadcast::Kind::nodes_changed, {}});
    return events;
}

bool DeviceTree::brings_back(const Device* node) const {
    bool found = false;
    auto look = [&](const Device& d) { found = found || (d.removed && present(d)); };
    if (node) {
        for (const auto& child : node->children)
            visit_all(*child, look);
    } else {
        for_each(look);
    }
    return found;
}

std::vector<DeviceBroadcast> DeviceTree::reenumerate(Device* node) {
    bool restored = false;
    auto restore = [&](Device& d) {
        if (d.removed && present(d)) {
            d.removed = false;
            restored = true;
        }
    };
    if (node) {
        for (auto& child : node->children)
            visit_mutable(*child, restore);
    } else {
        for (auto& root : roots_)
            visit_mutable(*root, restore);
    }
    if (!restored)
        return {};
    changed();
    return {{DeviceBroadcast::Kind::nodes_changed, {}}};
}

void DeviceTree::forget_removals() {
    for (auto& root : roots_)
        visit_mutable(*root, [](Device& d) { d.removed = false; });
    changed();
}

std::vector<DeviceBroadcast> DeviceTree::plug(Device& device) {
    auto before = started_ports(&device);
    auto was = present_listed(device);
    visit_mutable(device, [](Device& d) { d.present = true; });
    visit_mutable(device, [this](Device& d) { expose_children(d); });
    name_new_ports({&device});
    changed();
    return changes(before, started_ports(&device), present_listed(device) != was);
}

std::vector<DeviceBroadcast> DeviceTree::unplug(Device& device) {
    if (device.removed) {
        // A removed device that goes away is gone for good; it was not in the tree. Its children
        // stay behind.
        drop(device);
        changed();
        return {};
    }
    auto before = started_ports(&device);
    auto was = present_listed(device);
    visit_mutable(device, [](Device& d) { d.present = false; });
    changed();
    return changes(before, started_ports(&device), present_listed(device) != was);
}

}  // namespace sim::devices
