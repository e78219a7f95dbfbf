// Runs of Velmora.exe under Wine (tests/wine/run-case.sh with velmora-wine), read back.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace wine_checks {

struct WineRun {
    int status = -1;                // velmora-wine's: 0, 2 bad steps, 3 a step or the end timed out
    nlohmann::json record;          // the record, in the layout of the simulated --record
    nlohmann::json devices_before;  // the prefix's devices before and after the run
    nlohmann::json devices_after;
    std::set<std::string> files_after;  // "system32/..." and "inf/..." in lower case
    std::string output;                 // what velmora-wine, Wine and the person wrote
    std::filesystem::path shots;        // the run's screenshots
};

// Whether the Windows build (Velmora.exe, velmora-wine.exe) and Wine are there; the message
// says what is missing.
bool wine_available(std::string& missing);

// A fresh prefix seeded from the machine directory (none: Wine's own devices only), Velmora.exe
// (or another program of the Windows build's tests/wine/) started from the sample package's
// folder and driven by the steps. `name` names the run's folder under build/wine/runs and its
// screenshots under build/wine/shots.
WineRun run_under_wine(const std::string& name, const std::string& steps,
                       const std::filesystem::path& machine, const std::string& program = {});

// Where a run starts and what Wine prefers: the program's file (empty: as above), the folder it
// is started from (empty: the sample package's), and DLL load orders added to the usual ones;
// and a program that acts as the person at the display (empty: none), for a run without steps.
struct RunPlace {
    std::filesystem::path exe;
    std::filesystem::path package;
    std::string dll_overrides;
    std::filesystem::path person;
};
WineRun run_under_wine(const std::string& name, const std::string& steps,
                       const std::filesystem::path& machine, const RunPlace& place);

// The built-in default machine, written to `dir` by the simulated program.
void write_default_machine(const std::filesystem::path& dir);

// A machine for the simulated platform with the prefix's devices as they were listed: each one
// present, without a driver, as the Wine run saw them.
std::string machine_from_prefix(const nlohmann::json& devices);

}  // namespace wine_checks
