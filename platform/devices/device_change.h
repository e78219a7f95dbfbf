// One change of the device tree: what a driver installation, a removal, a re-enumeration or a
// hardware event does to it, named by instance ids. A call makes its change through the machine,
// which keeps it in its journal before the tree changes; opening the machine after a killed run
// makes the journal's changes again, in order, from the machine file they continue.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_tree.h"

namespace sim::devices {

class DeviceChange {
public:
    enum class Kind { install, remove, reenumerate, plug, unplug };

    // A driver installed on listed present devices (in that order), with the class it gives them
    // (empty: their own).
    static DeviceChange install(const std::vector<Device*>& devices, std::u16string driver,
                                std::u16string class_name);
    static DeviceChange remove(const Device& device);
    // Re-enumeration below a node; null for the root.
    static DeviceChange reenumerate(const Device* node);
    static DeviceChange plug(const Device& device);
    static DeviceChange unplug(const Device& device);

    Kind kind() const { return kind_; }

    // The change as one line of JSON, the journal record's payload:
    //   {"change":"install","driver":"oem3.inf","class":"Ports","devices":["FTDIBUS\\..."]}
    //   {"change":"remove","device":"USB\\..."}    (likewise "plug" and "unplug")
    //   {"change":"reenumerate","device":null}    (the root; or a device's instance id)
    std::string encode() const;
    // Throws std::invalid_argument naming the problem.
    static DeviceChange decode(std::string_view payload);

    // The devices it names, checked: install's targets, or the one device (none for the root).
    // Throws std::invalid_argument when a device it names is not in the tree or not in a state
    // the change can be made in (a change that was not made on this tree).
    std::vector<Device*> resolve(const DeviceTree& tree) const;
    void check(const DeviceTree& tree) const { resolve(tree); }
    // Whether the change alters what the machine file holds. Every change does but an
    // installation of a driver again on devices that have it, their class and their names.
    bool changes_file(const DeviceTree& tree) const { return changes_file(tree, resolve(tree)); }
    // Makes the change and gives the broadcasts it causes; throws as check() does, leaving the
    // tree as it was.
    std::vector<DeviceBroadcast> apply(DeviceTree& tree) const {
        return apply(tree, resolve(tree));
    }
    // The same with the devices that resolve() gave on this tree, unchanged since.
    bool changes_file(const DeviceTree& tree, const std::vector<Device*>& devices) const;
    std::vector<DeviceBroadcast> apply(DeviceTree& tree, const std::vector<Device*>& devices) const;
    // The same again, with what changes_file() gave for those devices: an installation that
    // changes nothing the file holds leaves the tree as it was, and is made without looking for
    // port changes.
    std::vector<DeviceBroadcast> apply(DeviceTree& tree, const std::vector<Device*>& devices,
                                       bool changes_file) const;

    // Changes are equal when they name the same change; where a made change found its devices
    // does not count.
    bool operator==(const DeviceChange& other) const {
        return kind_ == other.kind_ && ids_ == other.ids_ && driver_ == other.driver_ &&
               class_name_ == other.class_name_;
    }

private:
    // Instance ids in one string, one after another, with where each ends: an installation's
    // hundreds of ids are one allocation.
    class Ids {
    public:
        Ids() = default;
        Ids(std::initializer_list<std::u16string_view> ids) {
            for (auto id : ids)
                add(id);
        }
        void reserve(size_t count, size_t units) {
            ends_.reserve(count);
            text_.reserve(units);
        }
        void add(std::u16string_view id) {
            text_ += id;
            ends_.push_back(text_.size());
        }
        size_t size() const { return ends_.size(); }
        bool empty() const { return ends_.empty(); }
        std::u16string_view operator[](size_t i) const {
            const size_t begin = i == 0 ? 0 : ends_[i - 1];
            return std::u16string_view(text_).substr(begin, ends_[i] - begin);
        }
        bool operator==(const Ids&) const = default;

    private:
        std::u16string text_;
        std::vector<size_t> ends_;
    };

    DeviceChange(Kind kind, Ids ids) : kind_(kind), ids_(std::move(ids)) {}

    Kind kind_;
    // install: its devices; reenumerate: the node, or none for the root; others: the device.
    Ids ids_;
    std::u16string driver_;
    std::u16string class_name_;
    // install, made from devices: their devinsts, beside ids_, so that resolving it finds
    // them without a search by instance id. A decoded change has none.
    std::vector<DWORD> devinsts_;
};

}  // namespace sim::devices
