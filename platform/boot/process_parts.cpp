// Booting a process on its machine, and the window-class hooks installed in booted processes.
#include "sim/process.h"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "sim/machine.h"

namespace sim {
namespace {

// The processes that have a hook, each with its hook. An entry lives from its process's assembly
// to the process's end: a test that ends its process leaves none behind.
class SystemClassHooks {
public:
    SystemClassHook find(const Process& process) {
        std::lock_guard lock(mutex_);
        for (const auto& [owner, hook] : hooks_) {
            if (owner == &process)
                return hook;
        }
        return nullptr;
    }
    void install(const Process& process, SystemClassHook hook) {
        std::lock_guard lock(mutex_);
        for (auto& [owner, installed] : hooks_) {
            if (owner == &process) {
                installed = hook;
                return;
            }
        }
        hooks_.emplace_back(&process, hook);
    }
    void remove(const Process& process) {
        std::lock_guard lock(mutex_);
        std::erase_if(hooks_, [&](const auto& entry) { return entry.first == &process; });
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<const Process*, SystemClassHook>> hooks_;
};

// Never destroyed: a process left alive at exit may still make its window manager.
SystemClassHooks& system_class_hooks() {
    static auto* hooks = new SystemClassHooks;
    return *hooks;
}

}  // namespace

ProcessParts process_parts(ProcessOptions options) {
    ProcessParts parts;
    parts.machine = std::move(options.machine);
    parts.files = parts.machine
                      ? std::make_shared<FileSystem>(parts.machine->drive_c(),
                                                     parts.machine->windows_directory())
                      : std::make_shared<FileSystem>();
    parts.elevated = options.elevated;
    parts.thread_start_fails = parts.machine && parts.machine->faults().thread_start_fails;
    std::error_code error;
    auto cwd = options.current_directory.empty() ? std::filesystem::current_path(error)
                                                 : options.current_directory;
    parts.current_directory = parts.files->to_windows(cwd);
    if (!options.image_path.empty()) {
        parts.image_path = parts.files->to_windows(options.image_path);
        parts.application_directory = parts.files->to_windows(options.image_path.parent_path());
    }
    parts.debug_output_file = std::move(options.debug_output_file);
    return parts;
}

SystemClassHook system_class_hook(const Process& process) {
    return system_class_hooks().find(process);
}

void install_system_class_hook(const Process& process, SystemClassHook hook) {
    system_class_hooks().install(process, hook);
}

void remove_system_class_hook(const Process& process) {
    system_class_hooks().remove(process);
}

}  // namespace sim
