// The Velmora executable's main: the platform's command line, then the program.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "sim/entry.h"
#include "sim/unicode.h"

namespace {

// Whether the folder holds one of the driver package's INF files (names matched without regard
// to case, as Windows matches them).
bool holds_driver_package(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::u16string name = sim::from_utf8(it->path().filename().string());
        if (sim::iequals(name, u"ftdibus.inf") || sim::iequals(name, u"ftdiport.inf"))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    sim::ProgramOptions options;
    try {
        options = sim::parse_options(argc, argv);
    } catch (const sim::UsageError& error) {
        std::fprintf(stderr, "Velmora: %s\n%s", error.what(), sim::usage_text().c_str());
        return sim::kExitUsage;
    }
    if (options.help) {
        std::fputs(sim::usage_text().c_str(), stdout);
        return 0;
    }
    std::error_code error;
    std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        image = std::filesystem::absolute(argc > 0 ? argv[0] : "Velmora", error);

    // The program takes its INF files from the current folder; say so before the dialog opens
    // when they are not there, so that an install that finds nothing does not look like success.
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error && !holds_driver_package(folder)) {
        std::fprintf(stderr,
                     "Velmora: warning: the driver package is not in the current folder: %s "
                     "holds neither ftdibus.inf nor ftdiport.inf, so an install has nothing to "
                     "install from (start Velmora from the package's folder)\n",
                     folder.c_str());
    }
    if (!options.user) {
        std::fprintf(stderr,
                     "Velmora: no scripted user (--user): the dialog waits for a person; this "
                     "platform has no display, so end it with Ctrl+C, which writes no record\n");
    }
    std::fflush(stderr);
    return sim::run_program(options, image);
}
