// The devices of a Wine prefix: seeded from a machine file, listed for comparison.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace wine_tools {

// Makes each present device of the machine file (and each present child) a root-enumerated
// device of the prefix with its hardware and compatible IDs and its class; returns what it could
// not express (phantoms, drivers, COM names, faults), one line each. Throws std::runtime_error
// naming the file or the device on failure.
std::vector<std::string> seed_devices(const std::filesystem::path& machine_json);

// Copies the machine's drive_c/ over drive C.
void copy_drive_c(const std::filesystem::path& drive_c);

// Every device of the prefix, in enumeration order: instance ID, class, hardware and compatible
// IDs, and the INF installed on it (null when none).
nlohmann::ordered_json list_devices();

}  // namespace wine_tools
