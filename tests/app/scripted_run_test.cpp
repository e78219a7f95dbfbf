// A scripted user over a whole run of the program, in-process: its limits leave room for the
// run's own pauses, and giving up never ends the dialog under the run's worker.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "sim/entry.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exit_code = -1;
    nlohmann::json record;
    std::string messages;
};

Outcome run(const testing_support::TempDir& dir, const std::string& steps,
            sim::RunSettings settings) {
    fs::create_directories(dir.path() / "machine");
    std::ofstream(dir.path() / "machine" / "machine.json") << testing_support::ftdi_bus_machine(20);
    sim::ProgramOptions options;
    options.machine = dir.path() / "machine";
    options.record = dir.path() / "record.json";
    options.user = sim::parse_steps(steps);
    Outcome outcome;
    std::mutex mutex;
    settings.message = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        outcome.messages += text + "\n";
    };
    settings.exit_when_stuck = false;
    outcome.exit_code = sim::run_program(options, dir.path() / "Velmora", settings);
    std::ifstream in(dir.path() / "record.json");
    outcome.record = nlohmann::json::parse(in);
    return outcome;
}

}  // namespace

TEST(ScriptedRun, TheCompletionBoxIsAwaitedAsLongAsTheRunTakes) {
    // Two seconds of pauses against a step limit of a quarter of that.
    testing_support::TempDir dir;
    sim::RunSettings settings;
    settings.step_limit = std::chrono::milliseconds(500);
    auto outcome = run(dir, "click Install; ok", settings);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.messages;
    EXPECT_EQ(outcome.record["exit_code"], 0);
    ASSERT_EQ(outcome.record["message_boxes"].size(), 1u);
}

TEST(ScriptedRun, GivingUpLeavesTheDialogToTheWorker) {
    // The overall limit passes while the run goes on: the dialog stays until the worker ends it.
    testing_support::TempDir dir;
    sim::RunSettings settings;
    settings.step_limit = std::chrono::milliseconds(300);
    settings.run_limit = std::chrono::milliseconds(800);
    auto outcome = run(dir, "click Install; ok", settings);
    EXPECT_EQ(outcome.exit_code, sim::kExitStepFailed);
    EXPECT_NE(outcome.messages.find("step 2 \"ok\": no message box is shown (the scripted run's "
                                    "limit of 0.8 s has passed)"),
              std::string::npos)
        << outcome.messages;
    // The worker finished its run and ended the dialog itself, after its completion box.
    EXPECT_EQ(outcome.record["dialog_result"], IDCANCEL);
    ASSERT_EQ(outcome.record["message_boxes"].size(), 1u);
    EXPECT_NE(outcome.record["log_text"].get<std::string>().find("End of the driver installation!"),
              std::string::npos);
}
