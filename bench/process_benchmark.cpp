// A whole run as a person meets it, from outside: the Velmora executable started as a process on
// a machine, a scripted user who clicks and answers the box, and the process's end. What the run
// costs beyond the pauses the program asks for (the record's pauses_ms) is set against the
// allowance of 1 % of those pauses plus 50 ms. Machines of 10, 100 and 1,000 devices, one in 20 a
// four-port adapter; and start-up on 100,000 devices (start, close) against reading and parsing
// the same machine.json with nlohmann-json alone.
//
//   process_benchmark [--also=LABEL=PATH]... [benchmark options]
// runs each benchmark for this build's Velmora and, beside it in the same run, for each
// executable given (an earlier build, say), its name ending in /LABEL.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_machines.h"
#include "test_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct ProcessRun {
    int exit_code = -1;
    Seconds wall{};
    double pauses_s = 0;
};

// Velmora (the executable at program) on the machine with the steps, started from the sample
// package's folder.
ProcessRun run_process(const std::string& program, const std::filesystem::path& machine,
                       const std::string& steps) {
    const auto record = machine.parent_path() / "record.json";
    std::filesystem::remove(record);
    std::vector<std::string> args = {program, "--machine", machine.string(), "--user",
                                     steps,   "--record",  record.string()};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, VELMORA_PACKAGE);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.wall = Clock::now() - start;
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(record);
    if (in) {
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_object())
            run.pauses_s = json.value("pauses_ms", 0.0) / 1000;
    }
    return run;
}

void write_machine(const std::filesystem::path& machine, const std::string& json) {
    std::filesystem::remove_all(machine);
    std::filesystem::create_directories(machine);
    std::ofstream(machine / "machine.json") << json;
}

void BM_ProcessRun(benchmark::State& state, const std::string& program, bool uninstall) {
    const int devices = static_cast<int>(state.range(0));
    testing_support::TempDir dir;
    const auto machine = dir.path() / "machine";
    const std::string json = bench::machine_of(devices, 20, 4);
    double overhead = 0, allowance = 0;
    for (auto _ : state) {
        write_machine(machine, json);
        if (uninstall && run_process(program, machine, "click Install; ok").exit_code != 0) {
            state.SkipWithError("the install before the uninstall failed");
            break;
        }
        const ProcessRun run =
            run_process(program, machine, uninstall ? "click Uninstall; ok" : "click Install; ok");
        if (run.exit_code != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        const double over = run.wall.count() - run.pauses_s;
        overhead += over;
        allowance += 0.01 * run.pauses_s + 0.050;
        state.SetIterationTime(over);
    }
    state.counters["overhead_ms"] = 1000 * overhead / state.iterations();
    state.counters["allowance_ms"] = 1000 * allowance / state.iterations();
    state.counters["overhead_per_allowance"] = overhead / allowance;
}

// Start-up and exit on a large machine against parsing its file, side by side.
void BM_StartUp(benchmark::State& state, const std::string& program) {
    const int devices = static_cast<int>(state.range(0));
    testing_support::TempDir dir;
    const auto machine = dir.path() / "machine";
    write_machine(machine, bench::machine_of(devices, 20, 4));
    double process = 0, parse = 0;
    for (auto _ : state) {
        const ProcessRun run = run_process(program, machine, "close");
        if (run.exit_code != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        const auto start = Clock::now();
        std::ifstream in(machine / "machine.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(parsed);
        const Seconds parsing = Clock::now() - start;
        process += run.wall.count();
        parse += parsing.count();
        state.SetIterationTime(run.wall.count());
    }
    state.counters["start_ms"] = 1000 * process / state.iterations();
    state.counters["parse_ms"] = 1000 * parse / state.iterations();
    state.counters["x_parse"] = process / parse;
}

void RunArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("devices")->Arg(10)->Arg(100)->Arg(1000);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

using Programs = std::vector<std::pair<std::string, std::string>>;  // name suffix, path

// Each benchmark for every program in turn, so that they run side by side.
void register_all(const Programs& programs) {
    for (bool uninstall : {false, true}) {
        for (const auto& [suffix, path] : programs) {
            const std::string name =
                std::string("BM_ProcessRun/") + (uninstall ? "uninstall" : "install") + suffix;
            benchmark::RegisterBenchmark(name.c_str(), BM_ProcessRun, path, uninstall)
                ->Apply(RunArgs);
        }
    }
    for (const auto& [suffix, path] : programs) {
        benchmark::RegisterBenchmark(("BM_StartUp" + suffix).c_str(), BM_StartUp, path)
            ->ArgName("devices")
            ->Arg(100000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Programs programs = {{"", VELMORA_EXECUTABLE}};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=', 7);
        if (arg.rfind("--also=", 0) == 0 && equals != std::string::npos)
            programs.emplace_back("/" + arg.substr(7, equals - 7), arg.substr(equals + 1));
        else
            rest.push_back(argv[i]);
    }
    register_all(programs);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
