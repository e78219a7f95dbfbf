// OEM copies in the INF folder, any bytes in the copies and their .pnf companions, through the
// removal step: the commands it starts are run here on the machine, and they delete nothing but
// the copies of the FTDI INF files with their companions.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "probe.h"
#include "sim/programs.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The INF folder's names, in pairs; the input's pieces, split at "|", fill them in order.
const char* const kNames[] = {"oem1.inf", "oem1.pnf", "OEM12.INF", "oem12.pnf",   "oem3.inf",
                              "oem3.pnf", "oemx.inf", "oemx.pnf",  "ftdibus.inf", "oem4.pnf"};

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The lower-case bases (oemN) whose .pnf names an FTDI INF anywhere in its bytes: a removal may
// take their .inf and .pnf, nothing else.
std::set<std::string> removable(const fs::path& inf_folder) {
    std::set<std::string> bases;
    for (const auto& entry : fs::directory_iterator(inf_folder)) {
        auto name = lower(entry.path().filename().string());
        if (name.size() < 8 || name.rfind("oem", 0) != 0 || name.substr(name.size() - 4) != ".pnf")
            continue;
        auto base = name.substr(0, name.size() - 4);
        if (base.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        auto bytes = lower(testing_support::read_text(entry.path()));
        if (bytes.find("ftdibus.inf") != std::string::npos ||
            bytes.find("ftdiport.inf") != std::string::npos)
            bases.insert(base);
    }
    return bases;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        sim::set_standin_executable("/bin/true");  // the commands run here, below
        return true;
    }();
    (void)ready;
    static MachineFixture fixture(R"({"devices": []})");
    static size_t commands_run = 0;
    sim::Machine& machine = *fixture.process().machine();
    const fs::path windows = machine.drive_c() / "Windows";
    const fs::path inf = windows / "inf";
    fs::remove_all(inf);
    fs::create_directories(inf);
    std::ofstream(windows / "System32" / "keep.sys") << "keep";

    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const char* name : kNames) {
        auto bar = input.find('|');
        std::ofstream(inf / name, std::ios::binary) << input.substr(0, bar);
        input = bar == std::string_view::npos ? std::string_view() : input.substr(bar + 1);
    }
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(inf))
        before.insert(entry.path().filename().string());
    const auto allowed = removable(inf);

    Remove_OemInf();
    auto starts = fixture.process().subsystem<sim::ProcessStarts>().list();
    const auto* cmd = sim::ProgramRegistry::system().find(u"cmd.exe");
    for (; commands_run < starts.size(); ++commands_run) {
        std::istringstream in;
        std::ostringstream out, err;
        sim::ProgramIo io{in, out, err};
        cmd->main(starts[commands_run].command_line, io);
    }

    if (!fs::exists(windows / "System32" / "keep.sys"))
        std::abort();
    for (const auto& name : before) {
        if (!fs::exists(inf / name) && !allowed.count(lower(name.substr(0, name.size() - 4))))
            std::abort();
    }
    return 0;
}
