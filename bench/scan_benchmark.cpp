// The hardware-ID scan over machines of 10, 1,000 and 100,000 devices.
#include <benchmark/benchmark.h>

#include <string>

#include "probe.h"

namespace {

// Every tenth device is an FTDI adapter; the others belong to other makers.
std::string machine_of(int devices) {
    std::string json = R"({"devices": [)";
    for (int i = 0; i < devices; ++i) {
        if (i)
            json += ",";
        std::string id = std::to_string(i);
        if (i % 10 == 0) {
            json +=
                R"({"instance_id": "USB\\VID_0403&PID_6011\\FT)" + id +
                R"(", "hardware_ids": ["USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"], "class": "USB"})";
        } else {
            json +=
                R"({"instance_id": "PCI\\VEN_8086&DEV_)" + id +
                R"(", "hardware_ids": ["PCI\\VEN_8086&DEV_1234&SUBSYS_0001", "PCI\\VEN_8086&DEV_1234"], "class": "System"})";
        }
    }
    return json + "]}";
}

void BM_HardwareIdScan(benchmark::State& state) {
    MachineFixture fixture(machine_of(static_cast<int>(state.range(0))));
    ProbeDialog probe;
    for (auto _ : state) {
        probe.matched.clear();
        probe.Scan(BusHardwareIdTable);
        benchmark::DoNotOptimize(probe.matched.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_HardwareIdScan)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
