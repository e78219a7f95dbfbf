// Machine files: a refused file leaves the directory as it was; what an accepted machine writes
// back opens again as the same machine.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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

    auto before = snapshot(dir);
    std::string written;
    try {
        // What save() writes, without its wait for the disk.
        written = sim::Machine::open(dir)->to_json_text();
        std::ofstream(dir / "machine.json", std::ios::binary) << written;
    } catch (const sim::MachineError&) {
        if (snapshot(dir) != before)
            std::abort();  // refused, but changed
        return 0;
    }
    try {
        auto again = sim::Machine::open(dir);
        if (again->to_json_text() != written)
            std::abort();  // read back as another machine
    } catch (const sim::MachineError&) {
        std::abort();  // written back, but cannot be opened
    }
    return 0;
}
