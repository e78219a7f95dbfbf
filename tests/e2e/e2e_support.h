// Runs the Velmora executable on a machine with a scripted user and reads its record.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace e2e {

struct Run {
    int exit_code = -1;
    nlohmann::json record;
    std::string error_output;
};

// Starts Velmora in `folder` with --machine, --user, --record and --debug-output, and waits for
// it to end (the program ends itself; the scripted user ends a stuck run).
Run run_velmora(const std::filesystem::path& machine, const std::string& user_steps,
                const std::filesystem::path& folder, const std::vector<std::string>& extra = {});

// Starts the same run as run_velmora and returns at once, with the process's id. With
// own_process_group, the process leads a process group of its own (its id), which the programs
// it starts join.
pid_t start_velmora(const std::filesystem::path& machine, const std::string& user_steps,
                    const std::filesystem::path& folder, const std::vector<std::string>& extra = {},
                    bool own_process_group = false);

using testing_support::read_text;

// A machine directory from a machine.json text, with the Windows folders in drive_c/.
void write_machine(const std::filesystem::path& dir, const std::string& machine_json);

// Copies the sample driver package into folder.
void copy_package(const std::filesystem::path& folder);

// The log lines of a record joined, and the positions sent to the bar.
std::string log_text(const nlohmann::json& record);
std::vector<int> positions(const nlohmann::json& record);
// The debug-output lines of a record, in order.
std::vector<std::string> trace(const nlohmann::json& record);

}  // namespace e2e
