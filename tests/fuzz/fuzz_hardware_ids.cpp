// The hardware-ID data of a device, any bytes, through the program's scan: a device before and
// one after the faulted one are read as well.
#include <cstdint>
#include <vector>

#include "probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MachineFixture fixture(R"({"devices": [
        {"instance_id": "USB\\VID_0403&PID_6011\\BEFORE",
         "hardware_ids": ["USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"]},
        {"instance_id": "USB\\FUZZ", "hardware_ids": ["USB\\FUZZ"]},
        {"instance_id": "USB\\VID_0403&PID_6001\\AFTER",
         "hardware_ids": ["USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"]}]})");
    static ProbeDialog probe;
    auto& faults = fixture.process().machine()->faults();
    faults.hardware_id_read[u"USB\\FUZZ"] = {std::nullopt, std::vector<uint8_t>(data, data + size)};
    fixture.process().debug_output().clear();
    probe.matched.clear();
    probe.Scan(BusHardwareIdTable);
    return 0;
}
