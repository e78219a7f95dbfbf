// The machine that a new machine directory starts as: the device subsystem's default machine.
#include "sim/devices.h"
#include "sim/machine.h"

namespace sim {

std::string default_machine_json() {
    return devices::default_machine_json();
}

}  // namespace sim
