// The machine's programs, where their host executable is, and the record of started processes.
#include <unistd.h>

#include <mutex>

#include "sim/programs.h"
#include "sim/unicode.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

struct StandinSetting {
    std::mutex mutex;
    fs::path path;
};

StandinSetting& standin_setting() {
    static StandinSetting setting;
    return setting;
}

}  // namespace

void ProgramRegistry::add(ProgramDef def) {
    programs_.push_back(std::move(def));
}

const ProgramDef* ProgramRegistry::find(std::u16string_view file_name) const {
    for (const auto& program : programs_) {
        if (iequals(program.name, file_name))
            return &program;
    }
    return nullptr;
}

const ProgramRegistry& ProgramRegistry::system() {
    static const ProgramRegistry registry = [] {
        ProgramRegistry r;
        register_system_programs(r);
        return r;
    }();
    return registry;
}

fs::path standin_executable() {
    auto& setting = standin_setting();
    {
        std::lock_guard lock(setting.mutex);
        if (!setting.path.empty())
            return setting.path;
    }
    std::error_code error;
#ifdef VELMORA_STANDIN_PATH
    fs::path built = VELMORA_STANDIN_PATH;
    if (fs::exists(built, error))
        return built;
#endif
    auto self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path() / "velmora-standin";
    return "velmora-standin";
}

void set_standin_executable(fs::path path) {
    auto& setting = standin_setting();
    std::lock_guard lock(setting.mutex);
    setting.path = std::move(path);
}

void ProcessStarts::add(ProcessStart start) {
    std::lock_guard lock(mutex_);
    starts_.push_back(std::move(start));
}

std::vector<ProcessStart> ProcessStarts::list() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

}  // namespace sim
