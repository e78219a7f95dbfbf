// What a run costs beyond its fixed pauses: install, and uninstall after an install, on machines
// of 0, 10, 100 and 1,000 devices with 1 and 10 % FTDI adapters. The pauses are shortened a
// hundredfold through the platform (the program's code is the same); the time they really took is
// taken from the wall time, and what is left is set against the allowance of 1 % of the pauses as
// the program asks for them plus 50 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench_machines.h"
#include "sim/entry.h"
#include "sim/process.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr double kPauseScale = 0.01;

struct RunCost {
    int exit_code = -1;
    Seconds wall{};
    Seconds asked{};  // the pauses as the program asks for them
    Seconds taken{};  // the shortened pauses as they took
};

RunCost run(const std::filesystem::path& machine, const char* steps) {
    std::atomic<int64_t> asked{0}, taken{0};
    sim::ProgramOptions options;
    options.machine = machine;
    options.user = sim::parse_steps(steps);
    sim::RunSettings settings;
    settings.exit_when_stuck = false;
    settings.message = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    settings.on_boot = [&](sim::Process& process) {
        process.pauses().shorten(kPauseScale, [&](auto a, auto t) {
            asked += a.count();
            taken += t.count();
        });
    };
    auto start = Clock::now();
    RunCost cost;
    cost.exit_code =
        sim::run_program(options, std::filesystem::path(VELMORA_PACKAGE) / "Velmora", settings);
    cost.wall = Clock::now() - start;
    cost.asked = std::chrono::nanoseconds(asked.load());
    cost.taken = std::chrono::nanoseconds(taken.load());
    return cost;
}

void new_machine(const std::filesystem::path& machine, int devices, int adapter_every) {
    std::filesystem::remove_all(machine);
    std::filesystem::create_directories(machine);
    // One port each: a machine names no more than COM255.
    std::ofstream(machine / "machine.json") << bench::machine_of(devices, adapter_every, 1);
}

void BM_Run(benchmark::State& state, bool uninstall) {
    const int devices = static_cast<int>(state.range(0));
    const int adapter_every = static_cast<int>(state.range(1));
    std::filesystem::current_path(VELMORA_PACKAGE);
    testing_support::TempDir dir;
    const auto machine = dir.path() / "machine";
    double overhead = 0, allowance = 0;
    for (auto _ : state) {
        new_machine(machine, devices, adapter_every);
        if (uninstall && run(machine, "click Install; ok").exit_code != 0) {
            state.SkipWithError("the install before the uninstall failed");
            break;
        }
        const RunCost cost = run(machine, uninstall ? "click Uninstall; ok" : "click Install; ok");
        if (cost.exit_code != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        const double over = (cost.wall - cost.taken).count();
        overhead += over;
        allowance += 0.01 * cost.asked.count() + 0.050;
        state.SetIterationTime(over);
    }
    state.counters["overhead_ms"] = 1000 * overhead / state.iterations();
    state.counters["allowance_ms"] = 1000 * allowance / state.iterations();
    state.counters["overhead_per_allowance"] = overhead / allowance;
}

void RunArgs(benchmark::internal::Benchmark* b) {
    b->Args({0, 0});
    for (int devices : {10, 100, 1000}) {
        b->Args({devices, 100});  // 1 % adapters (at least one)
        b->Args({devices, 10});   // 10 %
    }
    b->ArgNames({"devices", "adapter_every"})->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Iterations(3);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Run, install, false)->Apply(RunArgs);
BENCHMARK_CAPTURE(BM_Run, uninstall, true)->Apply(RunArgs);
BENCHMARK_MAIN();
