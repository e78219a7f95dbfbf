// velmora-wine: Velmora's companion under Wine.
//   velmora-wine seed MACHINE_DIR     the machine's devices and drive_c/ into the prefix, once
//                                     the whole machine is checked (2: refused, nothing changed)
//   velmora-wine list [FILE]          the prefix's devices as JSON
//   velmora-wine run [--user STEPS] [--record FILE] [--shots DIR] [--debug-output FILE]
//                    [--console] PROGRAM
//                                     PROGRAM as our debuggee, from the current directory;
//                                     --console: a program without a dialog to wait for
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "debuggee.h"
#include "devices.h"
#include "record.h"
#include "steps.h"
#include "text.h"
#include "watch.h"

using namespace wine_tools;

namespace {

constexpr long long kEndLimitMs = 30000;
constexpr long long kDesktopLimitMs = 30000;

int usage() {
    std::fputs(
        "usage: velmora-wine seed MACHINE_DIR\n"
        "       velmora-wine list [FILE]\n"
        "       velmora-wine run [--user STEPS] [--record FILE] [--shots DIR] "
        "[--debug-output FILE] [--console] PROGRAM\n",
        stderr);
    return 2;
}

// A machine that cannot be read or checked leaves the prefix as it was, and ends with 2.
int seed(const std::filesystem::path& machine) {
    Seed checked;
    try {
        checked = read_seed(machine);
    } catch (const RefusedMachine& e) {
        std::fprintf(stderr, "velmora-wine: %s\n", e.what());
        return 2;
    }
    for (const auto& line : apply_seed(checked))
        std::printf("not expressed: %s\n", line.c_str());
    return 0;
}

int list(const wchar_t* file) {
    auto devices = list_devices();
    if (file)
        write_json(file, devices);
    else
        std::printf("%s\n", devices.dump(2).c_str());
    return 0;
}

// Brings up Wine's desktop process (explorer.exe /desktop) before the program starts. Wine starts
// it from within whichever process first asks for the desktop window while the desktop has none,
// and closes the desktop a second after the last process that used it has gone: a program started
// while the desktop of an earlier command closes would start the next one itself. Asked for here,
// the desktop is up when the program starts, and Wine keeps it as long as we use it.
void bring_up_desktop() {
    long long start = now_ms();
    for (;;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetDesktopWindow(), &owner);
        if (HANDLE process = owner ? OpenProcess(SYNCHRONIZE, FALSE, owner) : nullptr) {
            bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
            CloseHandle(process);
            if (running)
                return;
        }
        if (now_ms() - start > kDesktopLimitMs)
            throw std::runtime_error("Wine's desktop did not come up within 30 s");
        Sleep(20);
    }
}

struct RunOptions {
    std::optional<std::wstring> user;
    std::filesystem::path record;
    std::filesystem::path shots;
    std::filesystem::path debug_output;
    bool console = false;
    std::wstring program;
};

int run(const RunOptions& options) {
    std::vector<Step> steps;
    try {
        if (options.user)
            steps = parse_steps(*options.user);
    } catch (const StepError& e) {
        std::fprintf(stderr, "velmora-wine: %s\n", e.what());
        return 2;
    }
    if (!options.shots.empty())
        std::filesystem::create_directories(options.shots);

    bring_up_desktop();
    Debuggee debuggee(options.program);
    Watch watch(debuggee.process(), debuggee.process_id(), debuggee.start_ms(),
                std::filesystem::path(options.program).stem().wstring(), options.shots);
    watch.set_main_thread(debuggee.main_thread());

    int status = 0;
    std::string failure;
    std::thread user([&] {
        if (options.console)
            return;
        ScriptedUser person(watch, options.shots);
        try {
            person.wait_for_dialog();
            if (!options.user) {
                person.watch_boxes([&] { return debuggee.ended(); });
                return;
            }
            person.run(steps);
            long long last = now_ms();
            while (!debuggee.ended()) {
                if (now_ms() - last > kEndLimitMs)
                    throw std::runtime_error("the program had not ended 30 s after its last step");
                Sleep(20);
            }
        } catch (const std::exception& e) {
            failure = e.what();
            status = 3;
            person.shot(L"failed");
            debuggee.terminate(3);
        }
    });
    DWORD exit_code = debuggee.run();
    user.join();
    watch.stop();

    if (!failure.empty())
        std::fprintf(stderr, "velmora-wine: %s\n", failure.c_str());
    if (!options.record.empty())
        write_json(options.record, make_record(debuggee, watch, exit_code));
    if (!options.debug_output.empty()) {
        std::ofstream out(options.debug_output, std::ios::binary | std::ios::app);
        for (const auto& line : debuggee.debug_strings())
            out << utf8(line.text);
    }
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return usage();
    std::wstring command = argv[1];
    try {
        if (command == L"seed" && argc == 3)
            return seed(argv[2]);
        if (command == L"list" && argc <= 3)
            return list(argc == 3 ? argv[2] : nullptr);
        if (command == L"run") {
            RunOptions options;
            for (int i = 2; i < argc; ++i) {
                std::wstring option = argv[i];
                bool has_value = i + 1 < argc;
                if (option == L"--user" && has_value)
                    options.user = argv[++i];
                else if (option == L"--record" && has_value)
                    options.record = argv[++i];
                else if (option == L"--shots" && has_value)
                    options.shots = argv[++i];
                else if (option == L"--debug-output" && has_value)
                    options.debug_output = argv[++i];
                else if (option == L"--console")
                    options.console = true;
                else if (option.rfind(L"--", 0) != 0 && i + 1 == argc)
                    options.program = option;
                else
                    return usage();
            }
            if (options.program.empty())
                return usage();
            return run(options);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-wine: %s\n", e.what());
        return 1;
    }
    return usage();
}
