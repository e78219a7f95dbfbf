// The platform's entry: boots the process over the machine, runs the program's entry with the
// scripted user beside it, and writes the record and the machine at the end.
#include <afxwin.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "run_record.h"
#include "scripted_user.h"
#include "sim/devices.h"
#include "sim/entry.h"
#include "sim/machine.h"
#include "sim/mfc_hooks.h"
#include "sim/process.h"
#include "sim/resources.h"

namespace sim {
namespace {

// The application's main window: the main dialog while it runs.
bool is_main_window(HWND window) {
    CWinApp* app = AfxGetApp();
    return window && app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd == window;
}

// Clears the destroy observer when the run ends, also by an exception.
class DestroyObserver {
public:
    explicit DestroyObserver(std::function<void(HWND)> observer) {
        mfc::set_destroy_observer(std::move(observer));
    }
    ~DestroyObserver() { mfc::set_destroy_observer({}); }
    DestroyObserver(const DestroyObserver&) = delete;
    DestroyObserver& operator=(const DestroyObserver&) = delete;
};

// Whether a file can be written, tried without changing it: an existing file is opened for
// appending, a new one is made and removed again. The message says why not.
std::optional<std::string> unwritable(const std::filesystem::path& file, const char* what) {
    std::error_code error;
    const std::string name = "\"" + file.string() + "\"";
    if (std::filesystem::is_directory(file, error))
        return std::string("cannot write the ") + what + " " + name + ": it is a directory";
    const bool existed = std::filesystem::exists(file, error);
    bool opened;
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        opened = out.is_open();
    }
    if (!existed)
        std::filesystem::remove(file, error);
    if (!opened)
        return std::string("cannot write the ") + what + " " + name + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

int run_program(const ProgramOptions& options, const std::filesystem::path& image_path) {
    return run_program(options, image_path, RunSettings{});
}

int run_program(const ProgramOptions& options, const std::filesystem::path& image_path,
                const RunSettings& given) {
    RunSettings settings = given;
    if (!settings.message) {
        std::string name = image_path.stem().string();
        if (name.empty())
            name = "Velmora";
        settings.message = [name](const std::string& text) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
            std::fflush(stderr);
        };
    }

    // Outputs that cannot be written stop the run before it begins.
    for (const auto& [file, what] : {std::pair{options.record, "record"},
                                     std::pair{options.debug_output, "debugger output"}}) {
        if (!file)
            continue;
        if (auto problem = unwritable(*file, what)) {
            settings.message(*problem);
            return kExitUsage;
        }
    }

    std::shared_ptr<Machine> machine;
    try {
        machine = devices::open_machine(options.machine ? *options.machine : default_machine_directory());
    } catch (const MachineError& error) {
        settings.message(error.what());
        return kExitUsage;
    }

    ProcessOptions process_options;
    process_options.machine = machine;
    process_options.image_path = image_path;
    if (options.debug_output)
        process_options.debug_output_file = *options.debug_output;
    ProcessScope scope(std::move(process_options));
    Process& process = scope.process();
    process.set_main_thread_id(current_thread_id());
    if (settings.on_boot)
        settings.on_boot(process);
    process.set_elevated(starts_elevated(manifest_execution_level(), machine->user_admin()));

    entry::RunRecorder recorder(process);
    // Writes what a run leaves: the record, then the machine with the devices' state.
    auto finish = [&](int& exit_code) {
        DeviceManager::current().shutdown();
        if (process.debug_output().file_failed()) {
            settings.message("cannot write the debugger output \"" +
                             options.debug_output->string() + "\"");
            exit_code = kExitOutputFailed;
        }
        if (options.record) {
            try {
                auto result = mfc::last_main_dialog_result();
                std::optional<long long> dialog_result;
                if (result)
                    dialog_result = static_cast<long long>(*result);
                entry::write_record(*options.record, recorder.record(dialog_result, exit_code));
            } catch (const std::exception& error) {
                settings.message(error.what());
                exit_code = kExitOutputFailed;
            }
        }
        try {
            machine->save();
        } catch (const MachineError& error) {
            settings.message(error.what());
        }
    };

    DestroyObserver observer([&recorder](HWND window) {
        if (is_main_window(window))
            recorder.take_snapshot(window);
    });
    std::unique_ptr<entry::ScriptedUser> user;
    if (options.user) {
        user = std::make_unique<entry::ScriptedUser>(*options.user, settings, [&] {
            int code = kExitStepFailed;
            finish(code);
            return code;
        });
        user->start();
    }

    WCHAR command_line[1] = {0};
    int exit_code = AfxWinMain(GetModuleHandleW(nullptr), nullptr, command_line, SW_SHOWDEFAULT);

    if (user)
        user->program_ended();
    bool threads_ended = process.threads().wait_all_ended(settings.thread_limit);
    if (user) {
        user->stop();
        if (user->failure())
            exit_code = kExitStepFailed;
    }
    if (!threads_ended)
        settings.message(std::to_string(process.threads().running()) +
                         " thread(s) of the program still running at its end");
    finish(exit_code);
    if (!threads_ended && settings.exit_when_stuck) {
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    return exit_code;
}

}  // namespace sim
