// Reading machine.json into the machine's description: the one reader of the file.
#pragma once

#include <optional>
#include <string>

#include "sim/machine.h"

namespace sim::machine_schema {

// Reads and checks a machine file's text. Throws Problem at the key of the first problem, in the
// order the checks take: the JSON itself, the top level, "user", "faults", then the devices in
// the file's order.
MachineDescription read_machine(const std::string& text);

// The two ways read_machine() goes. The direct one builds the description from the parser's
// events in one pass, for a file that holds nothing it would have to report; it gives nullopt at
// the first thing it does not take (a problem, or only a form it leaves to the checking reader).
// The checking one reads the whole value first and then checks it part by part, so that each
// problem is named as the order of checks finds it.
std::optional<MachineDescription> read_machine_direct(const std::string& text);
MachineDescription read_machine_checked(const std::string& text);

}  // namespace sim::machine_schema
