// The device tree: reading and writing machine.json's devices, and the tree's changes.
#include "device_tree.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "sim/machine.h"
#include "sim/unicode.h"

using nlohmann::json;

namespace sim::devices {
namespace {

// A value that a device may not hold, at a key such as "devices[1] (USB\...).driver".
class Problem : public std::runtime_error {
public:
    Problem(std::string key, const std::string& what)
        : std::runtime_error(what), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

std::string describe(const json& value) {
    auto text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 60)
        text = text.substr(0, 57) + "...";
    return text;
}

const char* const kDeviceKeys[] = {"instance_id", "hardware_ids", "compatible_ids",
                                   "class",       "present",      "driver",
                                   "children",    "com_name",     "left_behind"};

std::vector<std::u16string> id_list(const json& value, const std::string& key) {
    if (!value.is_array())
        throw Problem(key, "expected an array of strings, got " + describe(value));
    std::vector<std::u16string> ids;
    ids.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
            throw Problem(key + "[" + std::to_string(i) + "]",
                          "expected a non-empty string, got " + describe(item));
        ids.push_back(from_utf8(item.get_ref<const std::string&>()));
    }
    return ids;
}

// The COM-name database hands out names up to COM4096; a port past that gets none.
constexpr unsigned kLastComNumber = 4096;

// n of "COMn" (COM1 to COM4096), 0 for another name.
unsigned com_number(std::u16string_view name) {
    if (name.size() < 4 || name.size() > 7 || !iequals(name.substr(0, 3), u"COM"))
        return 0;
    unsigned n = 0;
    for (char16_t c : name.substr(3)) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + static_cast<unsigned>(c - u'0');
    }
    return name[3] == u'0' || n > kLastComNumber ? 0 : n;
}

struct Reader {
    std::unordered_map<std::u16string, std::string> ids;  // upper-cased id -> key of its device
    std::unordered_map<unsigned, std::string> com_names;  // COM number -> key of its device

    std::unique_ptr<Device> read(const json& value, const std::string& at) {
        if (!value.is_object())
            throw Problem(at, "expected an object, got " + describe(value));
        auto device = std::make_unique<Device>();
        if (!value.contains("instance_id"))
            throw Problem(at + ".instance_id", "missing (every device needs one)");
        const auto& id = value["instance_id"];
        if (!id.is_string() || id.get_ref<const std::string&>().empty())
            throw Problem(at + ".instance_id", "expected a non-empty string, got " + describe(id));
        device->instance_id = from_utf8(id.get_ref<const std::string&>());
        // From here on the key names the device by its instance id too.
        const std::string key = at + " (" + id.get_ref<const std::string&>() + ")";
        auto [where, fresh] = ids.emplace(to_upper(device->instance_id), at);
        if (!fresh)
            throw Problem(key + ".instance_id", "the same instance id as " + where->second);

        for (const auto& member : value.items()) {
            const std::string& name = member.key();
            bool known = std::any_of(std::begin(kDeviceKeys), std::end(kDeviceKeys),
                                     [&](const char* k) { return name == k; });
            if (!known)
                throw Problem(key + "." + name, "unknown key");
        }
        if (value.contains("hardware_ids") && !value["hardware_ids"].is_null())
            device->hardware_ids = id_list(value["hardware_ids"], key + ".hardware_ids");
        if (value.contains("compatible_ids") && !value["compatible_ids"].is_null())
            device->compatible_ids = id_list(value["compatible_ids"], key + ".compatible_ids");
        if (value.contains("class")) {
            const auto& cls = value["class"];
            if (!cls.is_string())
                throw Problem(key + ".class", "expected a string, got " + describe(cls));
            device->class_name = from_utf8(cls.get_ref<const std::string&>());
        }
        if (value.contains("present")) {
            const auto& present = value["present"];
            if (!present.is_boolean())
                throw Problem(key + ".present", "expected a boolean, got " + describe(present));
            device->present = present.get<bool>();
        }
        if (value.contains("left_behind")) {
            const auto& left = value["left_behind"];
            if (!left.is_boolean())
                throw Problem(key + ".left_behind", "expected a boolean, got " + describe(left));
            device->left_behind = left.get<bool>();
        }
        if (value.contains("driver") && !value["driver"].is_null()) {
            const auto& driver = value["driver"];
            auto text = driver.is_string() ? from_utf8(driver.get_ref<const std::string&>())
                                           : std::u16string();
            if (!is_oem_inf_name(text))
                throw Problem(key + ".driver",
                              "expected an OEM INF name such as \"oem3.inf\" or null, got " +
                                  describe(driver));
            device->driver = text;
        }
        if (value.contains("com_name") && !value["com_name"].is_null()) {
            const auto& com = value["com_name"];
            auto text =
                com.is_string() ? from_utf8(com.get_ref<const std::string&>()) : std::u16string();
            unsigned n = com_number(text);
            if (n == 0)
                throw Problem(key + ".com_name",
                              "expected a port name COM1 to COM4096, got " + describe(com));
            auto [other, unused] = com_names.emplace(n, key);
            if (!unused)
                throw Problem(key + ".com_name", "the same COM name as " + other->second);
            device->com_name = text;
        }
        if (value.contains("children")) {
            const auto& children = value["children"];
            if (!children.is_array())
                throw Problem(key + ".children", "expected an array, got " + describe(children));
            for (size_t i = 0; i < children.size(); ++i) {
                auto child = read(children[i], key + ".children[" + std::to_string(i) + "]");
                child->parent = device.get();
                device->children.push_back(std::move(child));
            }
        }
        return device;
    }
};

// A device as the machine file writes it.
nlohmann::ordered_json to_json_device(const Device& device) {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    out["instance_id"] = to_utf8(device.instance_id);
    Json ids = Json::array();
    for (const auto& id : device.hardware_ids)
        ids.push_back(to_utf8(id));
    out["hardware_ids"] = std::move(ids);
    if (!device.compatible_ids.empty()) {
        Json compatible = Json::array();
        for (const auto& id : device.compatible_ids)
            compatible.push_back(to_utf8(id));
        out["compatible_ids"] = std::move(compatible);
    }
    out["class"] = to_utf8(device.class_name);
    out["present"] = device.present;
    if (device.left_behind)
        out["left_behind"] = true;
    out["driver"] = device.driver ? Json(to_utf8(*device.driver)) : Json(nullptr);
    if (device.com_name)
        out["com_name"] = to_utf8(*device.com_name);
    if (!device.children.empty()) {
        Json children = Json::array();
        for (const auto& child : device.children)
            children.push_back(to_json_device(*child));
        out["children"] = std::move(children);
    }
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

}  // namespace

bool is_oem_inf_name(std::u16string_view name) {
    if (name.size() < 8 || !iequals(name.substr(0, 3), u"oem") ||
        !iequals(name.substr(name.size() - 4), u".inf"))
        return false;
    auto digits = name.substr(3, name.size() - 7);
    return std::all_of(digits.begin(), digits.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool Device::is_port() const {
    return iequals(class_name, u"Ports");
}

DeviceTree DeviceTree::from_json(const json& devices, const std::filesystem::path& file) {
    DeviceTree tree;
    try {
        if (!devices.is_array())
            throw Problem("devices", "expected an array, got " + describe(devices));
        Reader reader;
        tree.roots_.reserve(devices.size());
        for (size_t i = 0; i < devices.size(); ++i)
            tree.roots_.push_back(reader.read(devices[i], "devices[" + std::to_string(i) + "]"));
    } catch (const Problem& problem) {
        throw MachineError(file.string() + ": " + problem.key() + ": " + problem.what());
    }
    for (auto& root : tree.roots_)
        visit_mutable(*root, [&](Device& d) { tree.index(d); });
    return tree;
}

nlohmann::ordered_json DeviceTree::to_ordered_json() const {
    auto out = nlohmann::ordered_json::array();
    for (const auto& root : roots_)
        out.push_back(to_json_device(*root));
    return out;
}

void DeviceTree::index(Device& device) {
    if (device.devinst == 0)
        device.devinst = next_devinst_++;
    by_devinst_[device.devinst] = &device;
    by_id_[to_upper(device.instance_id)] = &device;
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
    by_devinst_.erase(device.devinst);
    by_id_.erase(to_upper(device.instance_id));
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

Device* DeviceTree::find(DWORD devinst) const {
    auto found = by_devinst_.find(devinst);
    return found == by_devinst_.end() ? nullptr : found->second;
}

Device* DeviceTree::find(std::u16string_view instance_id) const {
    auto found = by_id_.find(to_upper(instance_id));
    return found == by_id_.end() ? nullptr : found->second;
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
    out.reserve(by_devinst_.size());
    for (const auto& root : roots_)
        list_under(*root, true, true, present_only, out);
    return out;
}

void DeviceTree::for_each(const std::function<void(const Device&)>& visit) const {
    for (const auto& root : roots_)
        visit_all(*root, visit);
}

std::vector<std::pair<DWORD, std::u16string>> DeviceTree::started_ports(const Device* top) const {
    std::vector<std::pair<DWORD, std::u16string>> ports;
    auto note = [&](const Device& d) {
        if (started_port(d))
            ports.emplace_back(d.devinst, *d.com_name);
    };
    if (top) {
        visit_all(*top, note);
    } else {
        for_each(note);
    }
    return ports;
}

void DeviceTree::name_new_ports(const std::vector<Device*>& tops) {
    std::set<unsigned> taken;
    bool known = false;  // the names in use are gathered once, when the first port needs one
    unsigned next = 3;
    auto name = [&](Device& d) {
        if (!d.is_port() || !d.driver || d.com_name || !present(d) || !listed(d))
            return;
        if (!known) {
            for_each([&](const Device& other) {
                if (other.com_name)
                    taken.insert(com_number(*other.com_name));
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
        visit_mutable(*top, name);
}

std::vector<DeviceBroadcast> DeviceTree::changes(const PortList& before, const PortList& after,
                                                 bool tree_changed) {
    // A port is the same port when it keeps its device and its name.
    auto keys = [](const PortList& list) {
        std::set<std::pair<DWORD, std::u16string>> set(list.begin(), list.end());
        return set;
    };
    const auto before_keys = keys(before), after_keys = keys(after);
    std::vector<DeviceBroadcast> events;
    for (const auto& port : before) {
        if (!after_keys.count(port))
            events.push_back({DeviceBroadcast::Kind::port_removal, port.second});
    }
    for (const auto& port : after) {
        if (!before_keys.count(port))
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
    for (Device* d : devices) {
        auto ports = started_ports(d);
        before.insert(before.end(), ports.begin(), ports.end());
    }
    for (Device* d : devices) {
        d->driver = driver;
        if (!class_name.empty())
            d->class_name = class_name;
        expose_children(*d);
    }
    name_new_ports(devices);
    for (Device* d : devices) {
        auto ports = started_ports(d);
        after.insert(after.end(), ports.begin(), ports.end());
    }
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
    for (const Device* d : devices) {
        visit_all(*d, [&](const Device& port) {
            names = names || (port.is_port() && port.driver && !port.com_name && present(port) &&
                              listed(port));
        });
    }
    return names;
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
    bool changed = false;
    auto restore = [&](Device& d) {
        if (d.removed && present(d)) {
            d.removed = false;
            changed = true;
        }
    };
    if (node) {
        for (auto& child : node->children)
            visit_mutable(*child, restore);
    } else {
        for (auto& root : roots_)
            visit_mutable(*root, restore);
    }
    if (!changed)
        return {};
    return {{DeviceBroadcast::Kind::nodes_changed, {}}};
}

void DeviceTree::forget_removals() {
    for (auto& root : roots_)
        visit_mutable(*root, [](Device& d) { d.removed = false; });
}

std::vector<DeviceBroadcast> DeviceTree::plug(Device& device) {
    auto before = started_ports(&device);
    auto was = present_listed(device);
    visit_mutable(device, [](Device& d) { d.present = true; });
    visit_mutable(device, [this](Device& d) { expose_children(d); });
    name_new_ports({&device});
    return changes(before, started_ports(&device), present_listed(device) != was);
}

std::vector<DeviceBroadcast> DeviceTree::unplug(Device& device) {
    if (device.removed) {
        // A removed device that goes away is gone for good; it was not in the tree. Its children
        // stay behind.
        drop(device);
        return {};
    }
    auto before = started_ports(&device);
    auto was = present_listed(device);
    visit_mutable(device, [](Device& d) { d.present = false; });
    return changes(before, started_ports(&device), present_listed(device) != was);
}

}  // namespace sim::devices
