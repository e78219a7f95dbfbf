// The device subsystem's state of a machine's devices.
#include "device_state.h"

#include <stdexcept>

namespace sim::devices {

std::unique_ptr<DeviceState> device_state(std::vector<DeviceDescription> devices) {
    return std::make_unique<TreeState>(std::move(devices));
}

DeviceTree& tree_of(Machine& machine) {
    // The machine's device state is always the one device_state() made.
    return static_cast<TreeState&>(machine.devices()).tree;
}

std::error_code change(Machine& machine, const DeviceChange& change,
                       std::vector<DeviceBroadcast>& broadcasts) {
    DeviceTree& tree = tree_of(machine);
    std::vector<Device*> devices;
    try {
        devices = change.resolve(tree);
    } catch (const std::invalid_argument& problem) {
        throw std::logic_error(std::string("device change refused: ") + problem.what());
    }
    if (change.changes_file(tree, devices)) {
        if (auto error = machine.record_change(change.encode()))
            return error;
    }
    broadcasts = change.apply(tree, devices);
    return {};
}

}  // namespace sim::devices
