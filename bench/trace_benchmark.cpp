// Trace lines to a --debug-output file against one write per line of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "sim/debug_output.h"
#include "sim/unicode.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_TraceToFile(benchmark::State& state) {
    testing_support::TempDir dir;
    const std::u16string line =
        u"COrvellInstallDlg::Bus_Install p=USB\\VID_0403&PID_6011&REV_0800 \n";
    const std::string bytes = sim::to_utf8(line);
    sim::DebugOutput output;
    output.set_file(dir.path() / "trace.txt");
    const int fd = ::open((dir.path() / "plain.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    constexpr int kLines = 1000;
    Clock::duration traced{}, plain{};
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kLines; ++i)
            output.write(line, 1, 0);
        auto middle = Clock::now();
        for (int i = 0; i < kLines; ++i)
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        auto end = Clock::now();
        traced += middle - start;
        plain += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        output.clear();
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["trace_per_write"] =
        std::chrono::duration<double>(traced) / std::chrono::duration<double>(plain);
}

}  // namespace

BENCHMARK(BM_TraceToFile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
