// Machine files: a refused file leaves the directory as it was; what an accepted machine writes
// back opens again as the same machine; a file that the direct reader takes, the checking reader
// takes too and reads alike.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "machine_file.h"
#include "machine_schema.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string bytes = "<dir>";
        if (!entry.is_directory())
            bytes = testing_support::read_text(entry.path());
        entries[fs::relative(entry.path(), dir).string()] = bytes;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing_support::TempDir tmp;
    const fs::path dir = tmp.path() / "machine";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "machine.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        using namespace sim::machine_schema;
        std::optional<sim::MachineDescription> direct;
        try {
            direct = read_machine_direct(text);
        } catch (const Problem&) {
            // the user or the faults refused, as the checking reader refuses them
        }
        if (direct) {
            try {
                auto checked = read_machine_checked(text);
                if (direct->devices != checked.devices ||
                    direct->user_admin != checked.user_admin ||
                    faults_to_json(direct->faults) != faults_to_json(checked.faults))
                    std::abort();  // the two ways read one file differently
            } catch (const Problem&) {
                std::abort();  // taken one way, refused the other
            }
        }
    }

    auto before = snapshot(dir);
    std::string written;
    try {
        // What save() writes, without its wait for the disk.
        written = sim::devices::open_machine(dir)->to_json_text();
        std::ofstream(dir / "machine.json", std::ios::binary) << written;
    } catch (const sim::MachineError&) {
        if (snapshot(dir) != before)
            std::abort();  // refused, but changed
        return 0;
    }
    try {
        auto again = sim::devices::open_machine(dir);
        if (again->to_json_text() != written)
            std::abort();  // read back as another machine
    } catch (const sim::MachineError&) {
        std::abort();  // written back, but cannot be opened
    }
    return 0;
}
