// The device subsystem's state of a machine's devices.
#include "device_state.h"

#include <stdexcept>

#include "sim/devices.h"

namespace sim::devices {

std::unique_ptr<DeviceState> device_state(std::vector<DeviceDescription> devices) {
    return std::make_unique<TreeState>(std::move(devices));
}

const DeviceModel& device_model() {
    static constexpr DeviceModel model{
        .build = &device_state,
        .default_machine_json = &default_machine_json,
        .write_default_files = &write_default_machine_files,
    };
    return model;
}

std::shared_ptr<Machine> open_machine(const std::filesystem::path& dir) {
    return Machine::open(dir, device_model());
}

std::shared_ptr<Machine> open_shared_machine(const std::filesystem::path& dir) {
    return Machine::open_shared(dir, device_model());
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
    const bool changes_file = change.changes_file(tree, devices);
    if (changes_file) {
        if (auto error = machine.record_change(change.encode()))
            return error;
    }
    broadcasts = change.apply(tree, devices, changes_file);
    return {};
}

}  // namespace sim::devices
