// The machine that a new machine directory starts as.
#include "sim/machine.h"

namespace sim {

std::string default_machine_json() {
    return R"({
  "user": { "admin": true },
  "devices": [],
  "faults": {}
}
)";
}

}  // namespace sim
