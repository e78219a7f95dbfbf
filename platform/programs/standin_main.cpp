// velmora-standin: the host process in which one of the machine's programs runs.
//
//   velmora-standin --program cmd.exe --command-line "cmd.exe /c ..." [--machine DIR] [--cwd DIR]
//                   [--elevated 0|1] [--image C:\...] [--exit-code-fd N]
//
// The program runs over the machine (read, never locked: the program that started it holds the
// lock) with the platform's process booted for it. Its 32-bit exit code is also written, as four
// bytes, to the exit-code descriptor, since a host exit status keeps only eight bits.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/programs.h"
#include "sim/unicode.h"

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0) {
            std::fprintf(stderr, "velmora-standin: unexpected argument %s\n", argv[i]);
            return 2;
        }
        options[key.substr(2)] = argv[i + 1];
    }
    const auto* program = sim::ProgramRegistry::system().find(sim::from_utf8(options["program"]));
    if (program == nullptr) {
        std::fprintf(stderr, "velmora-standin: no such program: %s\n", options["program"].c_str());
        return 2;
    }

    std::shared_ptr<sim::Machine> machine;
    if (!options["machine"].empty()) {
        try {
            machine = sim::devices::open_shared_machine(options["machine"]);
        } catch (const sim::MachineError& error) {
            std::fprintf(stderr, "velmora-standin: %s\n", error.what());
            return 2;
        }
    }

    DWORD exit_code;
    {
        sim::ProcessScope scope({.machine = machine,
                                 .elevated = options["elevated"] == "1",
                                 .current_directory = options["cwd"],
                                 .image_path = {},
                                 .debug_output_file = {}});
        sim::ProgramIo io{std::cin, std::cout, std::cout};
        exit_code = program->main(sim::from_utf8(options["command-line"]), io);
        std::cout.flush();
    }

    if (!options["exit-code-fd"].empty()) {
        int fd = std::stoi(options["exit-code-fd"]);
        unsigned char bytes[4] = {static_cast<unsigned char>(exit_code),
                                  static_cast<unsigned char>(exit_code >> 8),
                                  static_cast<unsigned char>(exit_code >> 16),
                                  static_cast<unsigned char>(exit_code >> 24)};
        if (::write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
            std::fprintf(stderr, "velmora-standin: cannot hand back the exit code\n");
        ::close(fd);
    }
    return static_cast<int>(exit_code & 0xFF);
}
