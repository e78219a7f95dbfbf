// Device changes: their journal form and how they are made on the tree.
#include "device_change.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/unicode.h"

namespace sim::devices {
namespace {

struct KindName {
    DeviceChange::Kind kind;
    const char* name;
};

constexpr KindName kKinds[] = {
    {DeviceChange::Kind::install, "install"},         {DeviceChange::Kind::remove, "remove"},
    {DeviceChange::Kind::reenumerate, "reenumerate"}, {DeviceChange::Kind::plug, "plug"},
    {DeviceChange::Kind::unplug, "unplug"},
};

const char* name_of(DeviceChange::Kind kind) {
    for (const auto& entry : kKinds) {
        if (entry.kind == kind)
            return entry.name;
    }
    return "?";
}

std::u16string text_of(const nlohmann::json& value, const char* key) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        throw std::invalid_argument(std::string("\"") + key + "\": expected a non-empty string");
    return from_utf8(value.get_ref<const std::string&>());
}

// Exact equality of two ids, compared as bytes.
bool same_units(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

DeviceChange DeviceChange::install(const std::vector<Device*>& devices, std::u16string driver,
                                   std::u16string class_name) {
    Ids ids;
    size_t units = 0;
    for (const Device* d : devices)
        units += d->instance_id.size();
    ids.reserve(devices.size(), units);
    std::vector<DWORD> devinsts;
    devinsts.reserve(devices.size());
    for (const Device* d : devices) {
        ids.add(d->instance_id);
        devinsts.push_back(d->devinst);
    }
    DeviceChange change(Kind::install, std::move(ids));
    change.driver_ = std::move(driver);
    change.class_name_ = std::move(class_name);
    change.devinsts_ = std::move(devinsts);
    return change;
}

DeviceChange DeviceChange::remove(const Device& device) {
    return DeviceChange(Kind::remove, {device.instance_id});
}

DeviceChange DeviceChange::reenumerate(const Device* node) {
    return node ? DeviceChange(Kind::reenumerate, {node->instance_id})
                : DeviceChange(Kind::reenumerate, {});
}

DeviceChange DeviceChange::plug(const Device& device) {
    return DeviceChange(Kind::plug, {device.instance_id});
}

DeviceChange DeviceChange::unplug(const Device& device) {
    return DeviceChange(Kind::unplug, {device.instance_id});
}

std::string DeviceChange::encode() const {
    nlohmann::ordered_json out;
    out["change"] = name_of(kind_);
    if (kind_ == Kind::install) {
        out["driver"] = to_utf8(driver_);
        out["class"] = to_utf8(class_name_);
        auto& list = out["devices"] = nlohmann::ordered_json::array();
        for (size_t i = 0; i < ids_.size(); ++i)
            list.push_back(to_utf8(ids_[i]));
    } else if (ids_.empty()) {
        out["device"] = nullptr;
    } else {
        out["device"] = to_utf8(ids_[0]);
    }
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

DeviceChange DeviceChange::decode(std::string_view payload) {
    auto value = nlohmann::json::parse(payload, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw std::invalid_argument("expected a JSON object");
    if (!value.contains("change") || !value["change"].is_string())
        throw std::invalid_argument("\"change\": expected the name of a change");
    const auto& name = value["change"].get_ref<const std::string&>();
    const KindName* kind = nullptr;
    for (const auto& entry : kKinds) {
        if (name == entry.name)
            kind = &entry;
    }
    if (!kind)
        throw std::invalid_argument("\"change\": unknown change \"" + name + "\"");

    const bool install = kind->kind == Kind::install;
    const size_t keys = install ? 4 : 2;
    if (value.size() != keys || (install ? !value.contains("driver") || !value.contains("class") ||
                                               !value.contains("devices")
                                         : !value.contains("device")))
        throw std::invalid_argument(std::string("unexpected keys for a change \"") + name + "\"");

    if (!install) {
        const auto& device = value["device"];
        if (device.is_null() && kind->kind == Kind::reenumerate)
            return DeviceChange(kind->kind, {});
        return DeviceChange(kind->kind, {text_of(device, "device")});
    }
    const auto& list = value["devices"];
    if (!list.is_array() || list.empty())
        throw std::invalid_argument("\"devices\": expected a non-empty array");
    Ids ids;
    for (const auto& id : list)
        ids.add(text_of(id, "devices"));
    DeviceChange change(Kind::install, std::move(ids));
    change.driver_ = text_of(value["driver"], "driver");
    if (!is_oem_inf_name(change.driver_))
        throw std::invalid_argument("\"driver\": expected an OEM INF name such as \"oem3.inf\"");
    if (!value["class"].is_string())
        throw std::invalid_argument("\"class\": expected a string");
    change.class_name_ = from_utf8(value["class"].get_ref<const std::string&>());
    return change;
}

std::vector<Device*> DeviceChange::resolve(const DeviceTree& tree) const {
    std::vector<Device*> found;
    found.reserve(ids_.size());
    const bool numbered = devinsts_.size() == ids_.size();
    for (size_t i = 0; i < ids_.size(); ++i) {
        const auto id = ids_[i];
        // The device it was made from, while that device is still the one with this id.
        Device* d = numbered ? tree.find(devinsts_[i]) : nullptr;
        if (!d || !same_units(d->instance_id, id))
            d = tree.find(id);
        if (!d)
            throw std::invalid_argument("the machine has no device \"" + to_utf8(id) + "\"");
        const char* problem = nullptr;
        if (kind_ == Kind::install && !(tree.listed(*d) && tree.present(*d)))
            problem = "not a listed present device";
        else if ((kind_ == Kind::remove || kind_ == Kind::reenumerate) && !tree.listed(*d))
            problem = "not in the device tree";
        if (problem)
            throw std::invalid_argument(std::string("cannot ") + name_of(kind_) + " \"" +
                                        to_utf8(d->instance_id) + "\": " + problem);
        found.push_back(d);
    }
    return found;
}

bool DeviceChange::changes_file(const DeviceTree& tree, const std::vector<Device*>& devices) const {
    // A removal, a re-enumeration or a hardware event also changes what the later changes do
    // (a device kept aside by a removal goes for good when unplugged), so each is kept.
    if (kind_ != Kind::install)
        return true;
    return tree.install_changes_file(devices, driver_, class_name_);
}

std::vector<DeviceBroadcast> DeviceChange::apply(DeviceTree& tree,
                                                 const std::vector<Device*>& found,
                                                 bool changes_file) const {
    if (kind_ == Kind::install && !changes_file)
        return DeviceTree::restart(found);
    return apply(tree, found);
}

std::vector<DeviceBroadcast> DeviceChange::apply(DeviceTree& tree,
                                                 const std::vector<Device*>& found) const {
    switch (kind_) {
        case Kind::install:
            return tree.install_driver(found, driver_, class_name_);
        case Kind::remove:
            return tree.remove(*found.front());
        case Kind::reenumerate:
            return tree.reenumerate(found.empty() ? nullptr : found.front());
        case Kind::plug:
            return tree.plug(*found.front());
        case Kind::unplug:
            return tree.unplug(*found.front());
    }
    return {};
}

}  // namespace sim::devices
