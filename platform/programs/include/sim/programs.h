// The machine's own programs (stand-ins in the system directory) and the processes started from
// them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/process.h"

namespace sim {

// The console of a stand-in program.
struct ProgramIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// A program of the machine's own. It runs in a host process of its own (velmora-standin), with the
// platform's process booted over the same machine; its main gets the whole Windows command line.
struct ProgramDef {
    std::u16string name;  // file name, lower case: u"cmd.exe"
    std::function<DWORD(std::u16string_view command_line, ProgramIo& io)> main;
};

class ProgramRegistry {
public:
    void add(ProgramDef def);
    // By file name, without regard to case; null when there is no such program.
    const ProgramDef* find(std::u16string_view file_name) const;
    // The registry of every program of the platform.
    static const ProgramRegistry& system();

private:
    std::vector<ProgramDef> programs_;
};

// Registers the platform's programs; defined once, listing every program.
void register_system_programs(ProgramRegistry& registry);

// The host executable that runs stand-in programs: the one set here, else the one built with the
// platform, else velmora-standin beside the running executable.
std::filesystem::path standin_executable();
// Overrides it (an installed layout); an empty path goes back to the default.
void set_standin_executable(std::filesystem::path path);

// One process that CreateProcessW started, for the run record.
struct ProcessStart {
    std::u16string path;          // full Windows path of the program
    std::u16string command_line;  // as the caller gave it
    std::string show;             // "hide" (STARTF_USESHOWWINDOW with SW_HIDE) or "show"
    DWORD thread = 0;             // the calling thread
    int64_t t_ms = 0;
    DWORD process_id = 0;
};

// The processes that this process started, in order.
class ProcessStarts : public Subsystem {
public:
    explicit ProcessStarts(Process&) {}
    void add(ProcessStart start);
    std::vector<ProcessStart> list() const;

private:
    mutable std::mutex mutex_;
    std::vector<ProcessStart> starts_;
};

}  // namespace sim
