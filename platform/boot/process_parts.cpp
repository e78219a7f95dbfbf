// Booting a process on its machine: the parts it is made of.
#include "sim/process.h"

#include <system_error>
#include <utility>

#include "sim/machine.h"

namespace sim {

ProcessParts process_parts(ProcessOptions options) {
    ProcessParts parts;
    parts.machine = std::move(options.machine);
    parts.files = parts.machine ? std::make_shared<FileSystem>(parts.machine->drive_c(),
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

}  // namespace sim
