// Opening and writing back a machine of 1,000, 100,000 and 300,000 devices, per device, each
// beside reading and parsing the same machine.json with nlohmann-json alone (the ratio counter
// x_parse: how many times that the machine takes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/devices.h"
#include "sim/machine.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One machine directory per size, made once, in the machine's own written form.
const fs::path& machine_of(size_t devices) {
    static testing_support::TempDir tmp;
    static std::map<size_t, fs::path> made;
    auto& dir = made[devices];
    if (dir.empty()) {
        dir = tmp.path() / std::to_string(devices);
        nlohmann::json root = {{"devices", sim::devices::sample_device_list(devices)}};
        fs::create_directories(dir);
        std::ofstream(dir / "machine.json") << root.dump();
        sim::Machine::open(dir)->save();
    }
    return dir;
}

// Seconds to read and parse the machine file with nlohmann-json alone, the best of a few tries.
double parse_alone(const fs::path& dir) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        std::ifstream in(dir / "machine.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto value = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(value);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void report(benchmark::State& state, double seconds, double baseline) {
    double devices = static_cast<double>(state.range(0));
    double per_run = seconds / static_cast<double>(state.iterations());
    state.counters["us_per_device"] = per_run / devices * 1e6;
    state.counters["parse_us_per_device"] = baseline / devices * 1e6;
    state.counters["x_parse"] = per_run / baseline;
}

void BM_MachineOpen(benchmark::State& state) {
    const auto& dir = machine_of(static_cast<size_t>(state.range(0)));
    double baseline = parse_alone(dir);
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto machine = sim::Machine::open(dir);
        benchmark::DoNotOptimize(machine.get());
        machine.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds, baseline);
}

void BM_MachineSave(benchmark::State& state) {
    const auto& dir = machine_of(static_cast<size_t>(state.range(0)));
    double baseline = parse_alone(dir);
    auto machine = sim::Machine::open(dir);
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        machine->save();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds, baseline);
}

}  // namespace

BENCHMARK(BM_MachineOpen)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineSave)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
