// The hardware-ID scan over machines of 10, 1,000 and 100,000 devices, steady state (the device
// subsystem built before timing starts), against a plain loop that copies, upper-cases and
// compares the same IDs, and against that loop when it also puts each ID's trace line together.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_machines.h"
#include "probe.h"

namespace {

using Clock = std::chrono::steady_clock;

// The machine's hardware-ID lists as the registry holds them: zero-separated, a zero at the end.
std::vector<std::u16string> id_lists(int devices) {
    std::vector<std::u16string> lists;
    for (int i = 0; i < devices; ++i) {
        if (i % 10 == 0) {
            // An adapter without a driver: its ports are not in the device tree yet.
            lists.push_back(std::u16string(u"USB\\VID_0403&PID_6011&REV_0800") + u'\0' +
                            u"USB\\VID_0403&PID_6011" + u'\0' + u'\0');
        } else {
            lists.push_back(std::u16string(u"PCI\\VEN_8086&DEV_1234&SUBSYS_0001") + u'\0' +
                            u"PCI\\VEN_8086&DEV_1234" + u'\0' + u'\0');
        }
    }
    return lists;
}

// The scan's own work on each ID without the platform: copy, CharUpperW, wcsncmp; with a trace,
// also the least a trace of each ID can cost: its line put together and kept.
size_t plain_loop(const std::vector<std::u16string>& lists, const HARDWARE_ID_TABLE& table,
                  std::u16string* trace = nullptr) {
    size_t matched = 0;
    std::vector<WCHAR> buffer;
    for (const auto& list : lists) {
        buffer.assign(list.begin(), list.end());
        for (WCHAR* id = buffer.data(); *id != 0; id += lstrlenW(id) + 1) {
            CharUpperW(id);
            if (trace) {
                *trace += u"COrvellInstallDlg::Driver_Install p=";
                *trace += id;
                *trace += u" \n";
            }
            for (int i = 0; i < table.nEntries; i++) {
                if (wcsncmp(id, table.ppszEntries[i], table.nCompareLength) == 0) {
                    ++matched;
                    break;
                }
            }
        }
    }
    return matched;
}

void BM_HardwareIdScan(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    MachineFixture fixture(bench::machine_of(devices, 10));
    const auto lists = id_lists(devices);
    size_t ids = 0;
    for (const auto& list : lists) {
        for (size_t at = 0; list[at] != 0; at = list.find(u'\0', at) + 1)
            ++ids;
    }
    ProbeDialog probe;
    probe.Scan(BusHardwareIdTable);  // the device subsystem and the set's first use
    Clock::duration scan{}, plain{}, traced{};
    std::u16string trace;
    for (auto _ : state) {
        probe.matched.clear();
        auto start = Clock::now();
        probe.Scan(BusHardwareIdTable);
        auto middle = Clock::now();
        benchmark::DoNotOptimize(plain_loop(lists, BusHardwareIdTable));
        auto end = Clock::now();
        trace.clear();
        benchmark::DoNotOptimize(plain_loop(lists, BusHardwareIdTable, &trace));
        traced += Clock::now() - end;
        scan += middle - start;
        plain += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        // Keep the trace from growing without bound over the iterations.
        fixture.process().debug_output().clear();
    }
    const double scan_s = std::chrono::duration<double>(scan).count();
    state.counters["ids_per_s"] = static_cast<double>(ids) * state.iterations() / scan_s;
    state.counters["scan_per_plain"] = scan_s / std::chrono::duration<double>(plain).count();
    state.counters["scan_per_plain_traced"] =
        scan_s / std::chrono::duration<double>(traced).count();
}

}  // namespace

BENCHMARK(BM_HardwareIdScan)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
