// The devices of a Wine prefix: seeded from a machine file, listed for comparison.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace wine_tools {

// A machine that the prefix is not seeded from: the message names the file and the problem.
class RefusedMachine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a machine directory puts into a prefix, read and checked whole.
struct Seed {
    struct Device {
        std::wstring instance_id;
        const void* setup_class;  // the prefix's entry for its class
        std::vector<std::wstring> hardware_ids;
        std::vector<std::wstring> compatible_ids;
    };
    struct File {
        std::wstring source;  // in the machine's drive_c
        std::wstring target;  // the same place under C:
        bool folder;
    };
    std::vector<Device> devices;  // each present device, parents before their children
    std::vector<File> files;      // folders before what they hold
    std::vector<std::string> unexpressed;
};

// Reads machine.json with the simulated platform's reader and its limits, and checks what the
// prefix would take from it: each present device's class is one the prefix knows and its instance
// ID is not the prefix's already; each name under drive_c/ is a valid Windows file name, no entry
// is a link, and no folder of C: on the way to it is a link out of drive C. Changes nothing;
// throws RefusedMachine.
Seed read_seed(const std::filesystem::path& machine_dir);

// Makes each device of the seed a root-enumerated device of the prefix with its hardware and
// compatible IDs and its class, then copies the files over drive C; returns what the prefix
// cannot express (phantoms, drivers, COM names, faults), one line each. Devices made before a
// failure are removed again. Throws std::runtime_error naming the device or the file.
std::vector<std::string> apply_seed(const Seed& seed);

// Every device of the prefix, in enumeration order: instance ID, class, hardware and compatible
// IDs, and the INF installed on it (null when none).
nlohmann::ordered_json list_devices();

}  // namespace wine_tools
