// A console program's main on the simulated platform, for the small Win32 programs that are built
// for both platforms: boots the process over a machine and calls the program's wmain with its
// arguments in UTF-16.
//   PROGRAM [--machine DIR] [--debug-output FILE] [ARGUMENTS...]
// Without --machine the process has no machine (no drive C:). The user of the machine starts the
// program as an administrator when the machine's user is one. The machine is not written back.
// --debug-output appends every OutputDebugStringW string to FILE as UTF-8, as a debugger shows
// it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/threads.h"
#include "sim/unicode.h"

int wmain(int argc, WCHAR** argv);

int main(int argc, char** argv) {
    int first = 1;
    std::shared_ptr<sim::Machine> machine;
    std::filesystem::path debug_output;
    while (first + 1 < argc) {
        if (std::strcmp(argv[first], "--machine") == 0) {
            try {
                machine = sim::devices::open_machine(argv[first + 1]);
            } catch (const sim::MachineError& error) {
                std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
                return 2;
            }
        } else if (std::strcmp(argv[first], "--debug-output") == 0) {
            debug_output = argv[first + 1];
        } else {
            break;
        }
        first += 2;
    }
    sim::ProcessOptions options;
    options.debug_output_file = debug_output;
    options.machine = machine;
    options.elevated = machine && machine->user_admin();
    std::error_code error;
    options.image_path = std::filesystem::read_symlink("/proc/self/exe", error);
    int exit_code = 0;
    {
        sim::ProcessScope scope(std::move(options));
        scope.process().set_main_thread_id(sim::current_thread_id());
        std::vector<std::u16string> arguments{sim::from_utf8(argv[0])};
        for (int i = first; i < argc; ++i)
            arguments.push_back(sim::from_utf8(argv[i]));
        std::vector<WCHAR*> pointers;
        for (auto& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        exit_code = wmain(static_cast<int>(arguments.size()), pointers.data());
        std::fflush(stdout);
        scope.process().threads().wait_all_ended(std::chrono::seconds(30));
        if (machine)
            sim::DeviceManager::current().shutdown();
    }
    return exit_code;
}
