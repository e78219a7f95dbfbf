// The hardware-ID scan over machines of 10, 1,000 and 100,000 devices, steady state (the device
// subsystem built before timing starts), against a plain loop that copies, upper-cases and
// compares the same IDs, and against that loop when it also puts each ID's trace line together.
// The per-ID cost is also given against a reference of fixed size (the plain loop over a
// 10-device machine's IDs, whose memory stays in the caches), timed before and after the
// iterations and for a moment every 10 ms between them, so that the cost at two machine sizes
// compares without the host's speed, which drifts by a third within seconds here. It runs no more
// often than that: a pass of it between every two scans of a small machine slows the scan by a
// tenth.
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

size_t id_count(const std::vector<std::u16string>& lists) {
    size_t ids = 0;
    for (const auto& list : lists) {
        for (size_t at = 0; list[at] != 0; at = list.find(u'\0', at) + 1)
            ++ids;
    }
    return ids;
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

// Time per ID of the plain loop over a 10-device machine's IDs, run a hundred times a round for
// at least `budget`.
struct Reference {
    const std::vector<std::u16string> lists = id_lists(10);
    const size_t ids_per_pass = id_count(lists);
    size_t ids = 0;
    Clock::duration time{};
    Clock::time_point last;  // when it last ran

    void run(Clock::duration budget) {
        benchmark::DoNotOptimize(plain_loop(lists, BusHardwareIdTable));  // brings it in
        const auto start = Clock::now();
        auto now = start;
        do {
            for (int pass = 0; pass < 100; ++pass)
                benchmark::DoNotOptimize(plain_loop(lists, BusHardwareIdTable));
            ids += 100 * ids_per_pass;
            now = Clock::now();
        } while (now - start < budget);
        time += now - start;
        last = now;
    }
    double seconds_per_id() const {
        return std::chrono::duration<double>(time).count() / static_cast<double>(ids);
    }
};

void BM_HardwareIdScan(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    MachineFixture fixture(bench::machine_of(devices, 10));
    const auto lists = id_lists(devices);
    const size_t ids = id_count(lists);
    ProbeDialog probe;
    probe.Scan(BusHardwareIdTable);  // the device subsystem and the set's first use
    Clock::duration scan{}, plain{}, traced{};
    std::u16string trace;
    Reference reference;
    reference.run(std::chrono::milliseconds(20));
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
        if (Clock::now() - reference.last >= std::chrono::milliseconds(10))
            reference.run({});
    }
    reference.run(std::chrono::milliseconds(20));
    const double scan_s = std::chrono::duration<double>(scan).count();
    state.counters["ids_per_s"] = static_cast<double>(ids) * state.iterations() / scan_s;
    state.counters["scan_per_plain"] = scan_s / std::chrono::duration<double>(plain).count();
    state.counters["scan_per_plain_traced"] =
        scan_s / std::chrono::duration<double>(traced).count();
    // Flat as the machine grows when this stays the same from one size to the next.
    state.counters["per_id_vs_reference"] =
        scan_s / static_cast<double>(ids * state.iterations()) / reference.seconds_per_id();
}

}  // namespace

BENCHMARK(BM_HardwareIdScan)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
