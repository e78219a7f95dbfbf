// Killed at any moment, a run leaves a machine that opens again and whose devices and files agree:
// kills spread over an install and over an uninstall on the default machine, and over a run that
// ends with the write-back of a large machine.
//
// The invariant checked after every kill, on the machine as the next program opens it (its
// journal folded in):
//  1. It opens, and neither its journal nor a write-back's temporary file is left.
//  2. Every device with a driver oemN.inf finds C:\Windows\inf\oemN.inf and oemN.pnf and, when the
//     copy is of one of the two FTDI INF files (the original name its .pnf holds), every file
//     that INF copies to the system directory. An install copies the INF and its files before it
//     installs the driver on the devices; the uninstall deletes the copies and the driver files
//     only after its device removals have returned. So this holds at every moment when each
//     device change is in the machine's files once its call has returned, and fails when a
//     killed run loses removals that had returned before the files went.
//  3. The device changes that the run's trace shows done are there: once the install's bus pass
//     has ended ("Install_ports Enter" traced), every present FTDI bus device has a driver; once
//     its port pass has ("Install_ports Exit"), every present FTDI port has a driver and a COM
//     name; once "Remove_COM Exit" is traced, no FTDI port has a driver; once "Remove_PCI Exit",
//     no FTDI device has one.
//
// The kill moments are fractions of the time that a first, uncut run of the same steps took,
// spread evenly over it; a few runs are killed at a time. A killed run's stand-in programs (the
// uninstall's cmd.exe) are waited for before the machine is opened again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "device_state.h"
#include "e2e_support.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/unicode.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using sim::devices::Device;
using testing_support::utf8;

// The runs, their completion box left open a while: the moments after the last change and the
// clean-up, before the exit.
const char kInstall[] = "click Install; box; wait 300; ok";
const char kUninstall[] = "click Uninstall; box; wait 1000; ok";
// Runs started at once, for the uncut runs that are timed and for the runs that are killed.
constexpr int kAtOnce = 5;

// The files that each FTDI INF of the package copies, below the system directory.
const std::map<std::string, std::vector<std::string>> kPackageFiles = {
    {"ftdibus.inf", {"drivers/ftdibus.sys", "ftbusui.dll", "ftd2xx64.dll", "ftlang.dll"}},
    {"ftdiport.inf", {"drivers/ftser2k.sys", "ftcserco.dll", "ftserui2.dll"}},
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A file of a folder, its name matched without regard to case (as the machine matches paths).
bool has_file(const fs::path& folder, const std::string& relative) {
    fs::path at = folder;
    for (const auto& part : fs::path(relative)) {
        std::error_code error;
        bool found = false;
        for (fs::directory_iterator it(at, error), end; !error && it != end; it.increment(error)) {
            if (lower(it->path().filename().string()) == lower(part.string())) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return fs::is_regular_file(at);
}

// The original_name line of a .pnf companion.
std::string original_name(const fs::path& inf_folder, const std::string& pnf) {
    for (const auto& entry : fs::directory_iterator(inf_folder)) {
        if (lower(entry.path().filename().string()) != lower(pnf))
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("original_name=", 0) == 0)
                return lower(line.substr(14));
        }
    }
    return {};
}

bool is_ftdi(const Device& d) {
    const auto id = sim::to_upper(d.instance_id);
    return id.starts_with(u"USB\\VID_0403&") || id.starts_with(u"FTDIBUS\\");
}

// Checks the invariant above on a machine that a run left, whose trace tells how far it got.
void expect_consistent(const fs::path& dir, const std::string& trace, const std::string& at) {
    std::shared_ptr<sim::Machine> machine;
    try {
        machine = sim::devices::open_machine(dir);
    } catch (const sim::MachineError& error) {
        ADD_FAILURE() << at << ": the machine does not open: " << error.what();
        return;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name != "machine.journal" && !name.starts_with(".machine.json.tmp-"))
            << at << ": left " << name;
    }
    const fs::path windows = dir / "drive_c" / "Windows";
    auto traced = [&](const char* line) {
        return trace.find(std::string("COrvellInstallDlg::") + line + " \n") != std::string::npos;
    };
    const bool buses_installed = traced("Install_ports Enter");
    const bool ports_installed = traced("Install_ports Exit");
    const bool ports_removed = traced("Remove_COM Exit");
    const bool buses_removed = traced("Remove_PCI Exit");

    const auto& tree = sim::devices::tree_of(*machine);
    tree.for_each([&](const Device& d) {
        const std::string device = at + ": " + utf8(d.instance_id);
        if (d.driver) {
            const std::string inf = lower(utf8(*d.driver));
            const std::string pnf = inf.substr(0, inf.size() - 4) + ".pnf";
            EXPECT_TRUE(has_file(windows / "inf", inf) && has_file(windows / "inf", pnf))
                << device << " has the driver " << inf << " without its copy";
            auto files = kPackageFiles.find(original_name(windows / "inf", pnf));
            if (files != kPackageFiles.end()) {
                for (const auto& file : files->second) {
                    EXPECT_TRUE(has_file(windows / "System32", file))
                        << device << " has the driver " << inf << " without " << file;
                }
            }
        }
        if (!is_ftdi(d))
            return;
        const bool present = tree.present(d) && tree.listed(d);
        const bool installed = d.is_port() ? ports_installed : buses_installed;
        const bool removed = d.is_port() ? ports_removed : buses_removed;
        if (installed && present) {
            EXPECT_TRUE(d.driver && (d.com_name || !d.is_port()))
                << device << ": its installation is lost";
        }
        if (removed) {
            EXPECT_FALSE(d.driver) << device << ": its removal is lost";
        }
    });
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The programs that a killed run started become children of this process, so that they
        // can be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        folder_ = dir_.path() / "package";
        e2e::copy_package(folder_);
    }

    // A copy of a machine, in a folder of its own where its run's record and trace go.
    fs::path copy_of(const fs::path& machine) {
        const auto work = dir_.path() / ("run-" + std::to_string(++made_));
        fs::create_directories(work);
        fs::copy(machine, work / "machine", fs::copy_options::recursive);
        return work / "machine";
    }

    // A fresh default machine.
    fs::path default_machine() {
        const auto dir = dir_.path() / ("default-" + std::to_string(++made_));
        sim::devices::open_machine(dir);
        return dir;
    }

    static std::string trace_of(const fs::path& machine) {
        return testing_support::read_text(machine.parent_path() / "debug.txt");
    }

    pid_t start(const fs::path& machine, const std::string& steps) {
        return e2e::start_velmora(machine, steps, folder_, {}, true);
    }

    // Waits until a run and the programs it started have ended, killing the run first when
    // asked; gives the run's exit code (128 + the signal for a killed one).
    static int end(pid_t pid, bool kill) {
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Its stand-in programs, in its process group, end on their own; a limit all the same.
        const auto limit = Clock::now() + std::chrono::seconds(30);
        for (int other; ::waitpid(-pid, &other, WNOHANG) >= 0;) {
            if (Clock::now() > limit) {
                ADD_FAILURE() << "the programs that run " << pid << " started did not end";
                ::kill(-pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Runs the steps on copies of machine, a few at once, to their end; gives the copies and how
    // long a run took on average.
    std::pair<std::vector<fs::path>, Clock::duration> whole_runs(const fs::path& machine,
                                                                 const std::string& steps) {
        std::vector<fs::path> copies;
        std::vector<pid_t> pids;
        const auto started = Clock::now();
        for (int i = 0; i < kAtOnce; ++i) {
            copies.push_back(copy_of(machine));
            pids.push_back(start(copies.back(), steps));
        }
        Clock::duration total{};
        for (int i = 0; i < kAtOnce; ++i) {
            EXPECT_EQ(end(pids[i], false), 0)
                << testing_support::read_text(copies[i].parent_path() / "stderr.txt");
            total += Clock::now() - started;
        }
        return {copies, total / kAtOnce};
    }

    // Kills runs of the steps on copies of machine at `count` moments spread evenly over
    // `length`, each from its own run's start, a few runs at a time, and checks each machine.
    void kill_runs(const fs::path& machine, const std::string& steps, Clock::duration length,
                   int count) {
        for (int first = 1; first <= count; first += kAtOnce) {
            struct Run {
                fs::path machine;
                pid_t pid;
                Clock::time_point kill_at;
                int moment;
            };
            std::vector<Run> runs;
            for (int moment = first; moment < first + kAtOnce && moment <= count; ++moment) {
                Run run{copy_of(machine), 0, {}, moment};
                run.pid = start(run.machine, steps);
                run.kill_at = Clock::now() + length * moment / (count + 1);
                runs.push_back(std::move(run));
            }
            for (auto& run : runs) {
                std::this_thread::sleep_until(run.kill_at);
                ::kill(run.pid, SIGKILL);
            }
            for (auto& run : runs) {
                end(run.pid, false);
                expect_consistent(run.machine, trace_of(run.machine),
                                  steps + ", killed at " + std::to_string(run.moment) + "/" +
                                      std::to_string(count + 1));
            }
        }
    }

    testing_support::TempDir dir_;
    fs::path folder_;
    int made_ = 0;
};

}  // namespace

TEST_F(KillTest, DuringAnInstallAndAnUninstallDevicesAndFilesAgree) {
    const auto fresh = default_machine();
    // The uncut runs: the install leaves every present FTDI device installed, the uninstall none,
    // and the FTDI files gone.
    const auto [installed, install_length] = whole_runs(fresh, kInstall);
    const auto [uninstalled, uninstall_length] = whole_runs(installed[0], kUninstall);
    for (const auto& machine : installed)
        expect_consistent(machine, trace_of(machine), "the whole install");
    for (const auto& machine : uninstalled)
        expect_consistent(machine, trace_of(machine), "the whole uninstall");
    for (auto [machine, ftdi_with_driver] :
         {std::pair{installed[0], 7}, std::pair{uninstalled[0], 0}}) {
        auto opened = sim::devices::open_machine(machine);
        int with_driver = 0;
        sim::devices::tree_of(*opened).for_each(
            [&](const Device& d) { with_driver += is_ftdi(d) && d.driver; });
        EXPECT_EQ(with_driver, ftdi_with_driver) << machine;
    }
    EXPECT_TRUE(fs::exists(installed[0] / "drive_c/Windows/System32/drivers/ftdibus.sys"));
    EXPECT_FALSE(fs::exists(uninstalled[0] / "drive_c/Windows/System32/drivers/ftdibus.sys"));

    kill_runs(fresh, kInstall, install_length, 25);
    kill_runs(installed[0], kUninstall, uninstall_length, 25);
}

TEST_F(KillTest, DuringTheWriteBackOfALargeMachine) {
    const auto large = dir_.path() / "large" / "machine";
    nlohmann::json root = {{"devices", sim::devices::sample_device_list(1500)}};
    e2e::write_machine(large, root.dump());
    // A change, so that the end writes the whole machine back.
    const std::string steps = "unplug USB\\VID_0403&PID_6011\\FT000000; close";
    const auto [machines, length] = whole_runs(large, steps);
    for (const auto& machine : machines)
        expect_consistent(machine, trace_of(machine), "the whole run");
    kill_runs(large, steps, length, 10);
}
