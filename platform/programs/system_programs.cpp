// Every program that the machine's system directory holds.
#include "cmd.h"
#include "sim/programs.h"

namespace sim {

void register_system_programs(ProgramRegistry& registry) {
    registry.add({u"cmd.exe", cmd::main});
}

}  // namespace sim
