// Opening a machine of 1,000, 100,000 and 300,000 devices, opening and closing it as a program
// whose run changed no device does, and writing it back, per device, each beside reading and
// parsing the same machine.json with nlohmann-json alone (the ratio counter x_parse: how many times
// that the machine takes); and one device change through the machine's journal, on the disk before
// it returns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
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
        sim::devices::open_machine(dir)->write_back();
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
        auto machine = sim::devices::open_machine(dir);
        benchmark::DoNotOptimize(machine.get());
        machine.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds, baseline);
}

// Open and close with no device changed: nothing is written.
void BM_MachineOpenAndClose(benchmark::State& state) {
    const auto& dir = machine_of(static_cast<size_t>(state.range(0)));
    double baseline = parse_alone(dir);
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto machine = sim::devices::open_machine(dir);
        machine->save();
        machine.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds, baseline);
}

// The write-back of a machine whose devices changed.
void BM_MachineWriteBack(benchmark::State& state) {
    const auto& dir = machine_of(static_cast<size_t>(state.range(0)));
    double baseline = parse_alone(dir);
    auto machine = sim::devices::open_machine(dir);
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        machine->write_back();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds, baseline);
}

// One device change (unplugging or plugging an adapter in turn), journaled.
void BM_MachineChange(benchmark::State& state) {
    const auto& dir = machine_of(static_cast<size_t>(state.range(0)));
    auto machine = sim::devices::open_machine(dir);
    sim::ProcessScope scope({.machine = machine,
                             .elevated = true,
                             .current_directory = {},
                             .image_path = {},
                             .debug_output_file = {}});
    auto& manager = sim::DeviceManager::current();
    const std::u16string adapter = u"USB\\VID_0403&PID_6011\\FT000000";
    bool plugged = true;
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!(plugged ? manager.unplug(adapter) : manager.plug(adapter))) {
            state.SkipWithError("the change was not made");
            break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        plugged = !plugged;
    }
    state.counters["us_per_change"] = seconds / static_cast<double>(state.iterations()) * 1e6;
    manager.shutdown();
    machine->save();
}

}  // namespace

BENCHMARK(BM_MachineOpen)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineOpenAndClose)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineWriteBack)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineChange)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
