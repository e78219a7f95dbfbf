#include "e2e_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

pid_t start_velmora(const std::filesystem::path& machine, const std::string& user_steps,
                    const std::filesystem::path& folder, const std::vector<std::string>& extra,
                    bool own_process_group) {
    const auto work = machine.parent_path();
    const auto record = work / "record.json";
    const auto errors = work / "stderr.txt";
    std::filesystem::remove(record);
    std::vector<std::string> args = {VELMORA_EXECUTABLE,
                                     "--machine",
                                     machine.string(),
                                     "--record",
                                     record.string(),
                                     "--debug-output",
                                     (work / "debug.txt").string()};
    if (!user_steps.empty()) {
        args.push_back("--user");
        args.push_back(user_steps);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    int spawned =
        posix_spawn(&pid, VELMORA_EXECUTABLE, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " VELMORA_EXECUTABLE);
    return pid;
}

Run run_velmora(const std::filesystem::path& machine, const std::string& user_steps,
                const std::filesystem::path& folder, const std::vector<std::string>& extra) {
    const auto work = machine.parent_path();
    const auto record = work / "record.json";
    const auto errors = work / "stderr.txt";
    pid_t pid = start_velmora(machine, user_steps, folder, extra);
    int status = 0;
    waitpid(pid, &status, 0);

    Run run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.error_output = read_text(errors);
    if (std::filesystem::exists(record))
        run.record = nlohmann::json::parse(read_text(record));
    return run;
}

void write_machine(const std::filesystem::path& dir, const std::string& machine_json) {
    std::filesystem::create_directories(dir / "drive_c/Windows/System32/drivers");
    std::filesystem::create_directories(dir / "drive_c/Windows/inf");
    std::ofstream(dir / "machine.json") << machine_json;
}

void copy_package(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(VELMORA_PACKAGE, folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

std::string log_text(const nlohmann::json& record) {
    std::string text;
    for (const auto& run : record.at("log"))
        text += run.at("text").get<std::string>();
    return text;
}

std::vector<int> positions(const nlohmann::json& record) {
    std::vector<int> out;
    for (const auto& p : record.at("progress").at("positions"))
        out.push_back(p.at("pos"));
    return out;
}

std::vector<std::string> trace(const nlohmann::json& record) {
    std::vector<std::string> out;
    for (const auto& line : record.at("debug_output"))
        out.push_back(line.at("text"));
    return out;
}

}  // namespace e2e
