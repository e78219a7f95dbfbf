// Runs of Velmora.exe under Wine, read back.
#include "wine_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e_support.h"

namespace wine_checks {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;

nlohmann::json read_json(const fs::path& file) {
    std::string text = read_text(file);
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

const fs::path kWindowsBuild = VELMORA_WINDOWS_BUILD;
const fs::path kWineRoot = VELMORA_WINE_ROOT;
const char* const kWine = "/usr/lib/wine/wine64";

}  // namespace

bool wine_available(std::string& missing) {
    for (const fs::path& needed :
         {kWindowsBuild / "Velmora.exe", kWindowsBuild / "tools/wine/velmora-wine.exe",
          kWindowsBuild / "tests/wine/process-witness.exe",
          kWindowsBuild / "tests/wine/log-witness.exe", kWindowsBuild / "tests/wine/planted.dll",
          fs::path(kWine), fs::path("/usr/bin/xvfb-run"), fs::path("/usr/bin/import"),
          fs::path("/usr/bin/xdotool")}) {
        if (!fs::exists(needed)) {
            missing = needed.string() +
                      " is missing (scripts/setup.sh, then cmake --preset windows && cmake "
                      "--build --preset windows)";
            return false;
        }
    }
    return true;
}

WineRun run_under_wine(const std::string& name, const std::string& steps, const fs::path& machine,
                       const std::string& program) {
    RunPlace place;
    if (!program.empty())
        place.exe = kWindowsBuild / "tests/wine" / (program + ".exe");
    return run_under_wine(name, steps, machine, place);
}

WineRun run_under_wine(const std::string& name, const std::string& steps, const fs::path& machine,
                       const RunPlace& place) {
    fs::path out = kWineRoot / "runs" / name;
    fs::path exe = place.exe.empty() ? kWindowsBuild / "Velmora.exe" : place.exe;
    fs::path package = place.package.empty() ? fs::path(VELMORA_PACKAGE) : place.package;
    std::string command =
        "VELMORA_WINE_DLLOVERRIDES=" + quoted(place.dll_overrides) +
        " VELMORA_WINE_PERSON=" + quoted(place.person.string()) +
        " VELMORA_EXE=" + quoted(exe.string()) +
        " VELMORA_WINE_TOOL=" + quoted((kWindowsBuild / "tools/wine/velmora-wine.exe").string()) +
        " VELMORA_WINE_TEMPLATE=" + quoted((kWineRoot / "template").string()) +
        " VELMORA_WINE_SHOTS=" + quoted((kWineRoot / "shots" / name).string()) +
        " VELMORA_PACKAGE=" + quoted(package.string()) + " " + quoted(VELMORA_RUN_CASE) + " " +
        quoted(out.string()) + " " + quoted(steps) +
        (machine.empty() ? std::string() : " " + quoted(machine.string())) + " >" +
        quoted((kWineRoot / "runs" / (name + ".log")).string()) + " 2>&1";
    fs::create_directories(kWineRoot / "runs");
    int status = std::system(command.c_str());

    WineRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = read_text(kWineRoot / "runs" / (name + ".log")) +
                 read_text(out / "velmora-wine.txt") + read_text(out / "person.txt");
    run.record = read_json(out / "record.json");
    run.shots = kWineRoot / "shots" / name;
    run.devices_before = read_json(out / "devices-before.json");
    run.devices_after = read_json(out / "devices-after.json");
    std::istringstream files(read_text(out / "files-after.txt"));
    for (std::string line; std::getline(files, line);) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        run.files_after.insert(line);
    }
    return run;
}

void write_default_machine(const fs::path& dir) {
    fs::create_directories(dir);
    auto run = e2e::run_velmora(dir / "machine", "key ESC", VELMORA_PACKAGE);
    if (run.exit_code != 0)
        throw std::runtime_error("the default machine could not be made: " + run.error_output);
}

std::string machine_from_prefix(const nlohmann::json& devices) {
    nlohmann::json machine = {{"user", {{"admin", true}}},
                              {"devices", nlohmann::json::array()},
                              {"faults", nlohmann::json::object()}};
    for (const auto& device : devices) {
        nlohmann::json entry = {{"instance_id", device.at("instance_id")},
                                {"hardware_ids", device.at("hardware_ids")},
                                {"class", device.at("class")},
                                {"present", true},
                                {"driver", nullptr}};
        if (!device.at("compatible_ids").empty())
            entry["compatible_ids"] = device.at("compatible_ids");
        machine["devices"].push_back(std::move(entry));
    }
    return machine.dump(2);
}

}  // namespace wine_checks
