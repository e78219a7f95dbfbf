// Killed at any moment, a run leaves a machine that opens again: during an install, and during
// the write-back of a large machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "e2e_support.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "package";
        e2e::copy_package(folder_);
    }

    // A fresh machine of `devices` sample devices.
    fs::path machine_of(size_t devices) {
        auto dir = dir_.path() / ("machine-" + std::to_string(++made_));
        nlohmann::json root = {{"devices", sim::devices::sample_device_list(devices)}};
        e2e::write_machine(dir, root.dump());
        return dir;
    }

    // How long a run takes when nothing stops it.
    Clock::duration whole_run(size_t devices, const std::string& steps) {
        auto start = Clock::now();
        auto run = e2e::run_velmora(machine_of(devices), steps, folder_);
        EXPECT_EQ(run.exit_code, 0) << run.error_output;
        return Clock::now() - start;
    }

    // Kills runs at moments spread over a whole run's time; each machine opens again (so its lock
    // is free), with no temporary file left.
    void kill_runs(size_t devices, const std::string& steps, unsigned seed) {
        auto length = whole_run(devices, steps);
        std::mt19937 random(seed);
        std::uniform_int_distribution<long long> moment(
            0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
        for (int kill = 0; kill < 6; ++kill) {
            auto machine = machine_of(devices);
            pid_t pid = e2e::start_velmora(machine, steps, folder_);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::shared_ptr<sim::Machine> reopened;
            EXPECT_NO_THROW(reopened = sim::Machine::open(machine)) << "kill " << kill;
            for (const auto& entry : fs::directory_iterator(machine))
                EXPECT_EQ(entry.path().filename().string().rfind(".machine.json.tmp-", 0),
                          std::string::npos)
                    << entry.path();
        }
    }

    testing_support::TempDir dir_;
    fs::path folder_;
    int made_ = 0;
};

}  // namespace

TEST_F(KillTest, DuringAnInstall) {
    kill_runs(25, "click Install;ok", 11);
}

TEST_F(KillTest, DuringTheWriteBackOfALargeMachine) {
    kill_runs(1500, "close", 12);
}
