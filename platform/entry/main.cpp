// The Velmora executable's main: the platform's command line, then the program.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "sim/entry.h"

int main(int argc, char** argv) {
    sim::ProgramOptions options;
    try {
        options = sim::parse_options(argc, argv);
    } catch (const sim::UsageError& error) {
        std::fprintf(stderr, "Velmora: %s\n%s", error.what(), sim::usage_text().c_str());
        return sim::kExitUsage;
    }
    std::error_code error;
    std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        image = std::filesystem::absolute(argc > 0 ? argv[0] : "Velmora", error);
    return sim::run_program(options, image);
}
