// Machines for the benchmarks: a number of devices, a share of them FTDI adapters.
#pragma once

#include <string>

namespace bench {

// devices top-level devices; every one in adapter_every an FTDI four-port adapter with `ports` of
// its ports, the others devices of other makers with two hardware IDs each.
inline std::string machine_of(int devices, int adapter_every, int ports = 4) {
    std::string json = R"({"devices": [)";
    for (int i = 0; i < devices; ++i) {
        if (i)
            json += ",";
        const std::string id = std::to_string(i);
        if (adapter_every > 0 && i % adapter_every == 0) {
            json +=
                R"({"instance_id": "USB\\VID_0403&PID_6011\\FT)" + id +
                R"(", "hardware_ids": ["USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"],)"
                R"( "class": "USB", "children": [)";
            for (int port = 0; port < ports; ++port) {
                if (port)
                    json += ",";
                json +=
                    R"({"instance_id": "FTDIBUS\\VID_0403+PID_6011+FT)" + id +
                    static_cast<char>('A' + port) +
                    R"(\\0000", "hardware_ids": ["FTDIBUS\\COMPORT&VID_0403&PID_6011"], "class": "Ports"})";
            }
            json += "]}";
        } else {
            json +=
                R"({"instance_id": "PCI\\VEN_8086&DEV_)" + id +
                R"(", "hardware_ids": ["PCI\\VEN_8086&DEV_1234&SUBSYS_0001", "PCI\\VEN_8086&DEV_1234"], "class": "System"})";
        }
    }
    return json + "]}";
}

}  // namespace bench
