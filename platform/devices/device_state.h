// The machine's devices as the device subsystem keeps them: the device tree built from the
// machine's description, and the changes made on it through the machine's journal.
#pragma once

#include <string_view>
#include <system_error>
#include <vector>

#include "device_change.h"
#include "device_tree.h"
#include "sim/machine.h"

namespace sim::devices {

class TreeState final : public DeviceState {
public:
    explicit TreeState(std::vector<DeviceDescription> devices) : tree(std::move(devices)) {}

    void replay(std::string_view record) override { DeviceChange::decode(record).apply(tree); }
    void forget_removals() override { tree.forget_removals(); }
    std::vector<DeviceDescription> describe() const override { return tree.describe(); }

    DeviceTree tree;
};

// The device tree of a machine.
DeviceTree& tree_of(Machine& machine);

// Makes a change of a machine's devices, with its mutex() held: a change that alters what the
// machine file holds is recorded in the machine's journal first (nothing is changed when it cannot
// be), then the tree changes; broadcasts receives what the change announces. A change that the
// tree cannot take throws std::logic_error: the device subsystem makes none, and a journal holding
// one would no longer open.
std::error_code change(Machine& machine, const DeviceChange& change,
                       std::vector<DeviceBroadcast>& broadcasts);

}  // namespace sim::devices
