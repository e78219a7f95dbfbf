// A process booted on a machine: the options a program or a test starts it with, the drives and
// folders they give it, the window classes that the layers above the window manager bring to it,
// and the scope that makes it the current process.
#pragma once

#include <filesystem>
#include <memory>

#include "sim/filesystem.h"
#include "sim/kernel_process.h"

namespace sim {

class Machine;

struct ProcessOptions {
    std::shared_ptr<Machine> machine = {};  // null: no machine, no drive C:
    bool elevated = false;
    std::filesystem::path current_directory = {};  // host folder; empty: the host's current one
    std::filesystem::path image_path = {};         // host path of the program; empty: none
    std::filesystem::path debug_output_file = {};  // empty: none
};

// The parts of a process started with these options: the machine's drives (C: its drive_c/ and
// its Windows directory; without a machine Z: alone), the current directory and the program's
// path in their Windows form, and the machine's faults that the kernel heeds.
ProcessParts process_parts(ProcessOptions options);

// Boots a process and makes it current for the scope's life. At the end it waits (with a limit)
// for the threads the process started; a process whose threads are still running then is left
// alive rather than pulled from under them.
//
// The scope is the process's assembly: it gives the process what the layers above the window
// manager bring (the controls' window classes, ProcessParts::system_classes), so it is defined with
// the entry point, above every subsystem (sim_assembly, which sim_platform links).
class ProcessScope {
public:
    explicit ProcessScope(ProcessOptions options);
    ~ProcessScope();
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;
    Process& process() { return *process_; }
    Process* operator->() { return process_.get(); }

private:
    std::unique_ptr<Process> process_;
    Process* previous_;
};

}  // namespace sim
