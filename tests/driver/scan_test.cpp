// The hardware-ID scan over every installed device.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "probe.h"

namespace {

std::string device(const std::string& id, const std::string& hardware_ids, bool present = true) {
    return R"({"instance_id": ")" + id + R"(", "hardware_ids": )" + hardware_ids +
           R"(, "class": "USB", "present": )" + (present ? "true" : "false") + "}";
}

std::string machine(const std::vector<std::string>& devices, const std::string& faults = "{}") {
    std::string list;
    for (const auto& d : devices)
        list += (list.empty() ? "" : ",") + d;
    return R"({"devices": [)" + list + R"(], "faults": )" + faults + "}";
}

struct ScanCase {
    const char* name;
    std::string machine_json;
    const HARDWARE_ID_TABLE* table;
    std::vector<std::u16string> matched;
    std::vector<std::u16string> traced;  // the "p=" lines' IDs, in order
};

std::vector<std::u16string> traced_ids(const std::vector<std::u16string>& trace) {
    std::vector<std::u16string> ids;
    const std::u16string prefix = u"Probe p=";
    for (const auto& line : trace) {
        if (line.rfind(prefix, 0) == 0)
            ids.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 2));
    }
    return ids;
}

}  // namespace

TEST(HardwareIdScan, Cases) {
    // Three matching devices, the second with a read fault.
    auto three_adapters = [](const std::string& fault) {
        return machine({device("D\\\\1", R"(["USB\\VID_0403&PID_6001"])"),
                        device("D\\\\2", R"(["USB\\VID_0403&PID_6010"])"),
                        device("D\\\\3", R"(["USB\\VID_0403&PID_6011"])")},
                       R"({"hardware_id_read": {"D\\2": )" + fault + "}}");
    };
    const ScanCase cases[] = {
        {"a longer ID matches by its prefix",
         machine({device("USB\\\\A", R"(["USB\\VID_0403&PID_6001&REV_0600"])")}),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6001&REV_0600"},
         {u"USB\\VID_0403&PID_6001&REV_0600"}},
        {"shorter and other IDs match nothing",
         machine({device("USB\\\\A", R"(["USB\\VID_0403&PID_600", "USB\\VID_0403&PID_6002"])")}),
         &BusHardwareIdTable,
         {},
         {u"USB\\VID_0403&PID_600", u"USB\\VID_0403&PID_6002"}},
        {"a lower-case ID is upper-cased",
         machine({device("USB\\\\A", R"(["usb\\vid_0403&pid_6010"])")}),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6010"},
         {u"USB\\VID_0403&PID_6010"}},
        {"a port ID matches only the port table",
         machine({device("B\\\\A",
                         R"(["FTDIBUS\\COMPORT&VID_0403&PID_6015", "USB\\VID_0403&PID_6015"])")}),
         &PortHardwareIdTable,
         {u"FTDIBUS\\COMPORT&VID_0403&PID_6015"},
         {u"FTDIBUS\\COMPORT&VID_0403&PID_6015", u"USB\\VID_0403&PID_6015"}},
        {"a bus ID matches only the bus table",
         machine({device("B\\\\A",
                         R"(["FTDIBUS\\COMPORT&VID_0403&PID_6015", "USB\\VID_0403&PID_6015"])")}),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6015"},
         {u"FTDIBUS\\COMPORT&VID_0403&PID_6015", u"USB\\VID_0403&PID_6015"}},
        {"two matching IDs on one device, in list order",
         machine({device("USB\\\\A",
                         R"(["USB\\VID_0403&PID_6010&REV_0700", "USB\\VID_0403&PID_6010"])")}),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6010&REV_0700", u"USB\\VID_0403&PID_6010"},
         {u"USB\\VID_0403&PID_6010&REV_0700", u"USB\\VID_0403&PID_6010"}},
        {"a device without IDs and an empty list",
         machine({device("USB\\\\A", "[]"), device("USB\\\\B", R"(["USB\\VID_0403&PID_6011"])")},
                 R"({"hardware_id_read": {"USB\\B": {"raw": "00000000"}}})"),
         &BusHardwareIdTable,
         {},
         {}},
        {"a phantom device is visited like a present one",
         machine({device("USB\\\\A", R"(["USB\\VID_0403&PID_6001"])", false)}),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6001"},
         {u"USB\\VID_0403&PID_6001"}},
        {"an unexpected error at the fifth device abandons the scan",
         machine({device("D\\\\1", R"(["USB\\VID_0403&PID_6001"])"), device("D\\\\2", R"(["X"])"),
                  device("D\\\\3", R"(["Y"])"), device("D\\\\4", R"(["Z"])"),
                  device("D\\\\5", R"(["USB\\VID_0403&PID_6010"])"),
                  device("D\\\\6", R"(["USB\\VID_0403&PID_6011"])")},
                 R"({"hardware_id_read": {"D\\5": {"error": 31}}})"),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6001"},
         {u"USB\\VID_0403&PID_6001", u"X", u"Y", u"Z"}},
        {"a short buffer whose size is already the required one abandons the scan",
         three_adapters(R"({"error": 122})"),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6001"},
         {u"USB\\VID_0403&PID_6001"}},
        {"a short buffer that never asks for more abandons the scan",
         three_adapters(R"({"never_grows": true})"),
         &BusHardwareIdTable,
         {u"USB\\VID_0403&PID_6001"},
         {u"USB\\VID_0403&PID_6001"}},
    };
    for (const auto& c : cases) {
        MachineFixture fixture(c.machine_json);
        ProbeDialog probe;
        probe.Scan(*c.table);
        EXPECT_EQ(probe.matched, c.matched) << c.name;
        auto trace = fixture.trace();
        EXPECT_EQ(traced_ids(trace), c.traced) << c.name;
        ASSERT_FALSE(trace.empty()) << c.name;
        EXPECT_EQ(trace.front(), u"Probe Enter \n") << c.name;
        EXPECT_EQ(trace.back(), u"Probe Exit \n") << c.name;
    }
}

TEST(HardwareIdScan, SetThatCannotBeBuilt) {
    MachineFixture fixture(machine({device("USB\\\\A", R"(["USB\\VID_0403&PID_6001"])")},
                                   R"({"device_set_fails": true})"));
    ProbeDialog probe;
    probe.Scan(BusHardwareIdTable, TRUE);   // as the removal passes
    probe.Scan(BusHardwareIdTable, FALSE);  // as the install passes
    EXPECT_TRUE(probe.matched.empty());
    EXPECT_EQ(fixture.trace(), (std::vector<std::u16string>{u"Probe Enter \n", u"Probe Exit \n",
                                                            u"Probe Enter \n"}));
}

namespace {

// The bytes of a UTF-16LE string as hex, without a terminator.
std::string hex_of(const std::u16string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (char16_t c : text) {
        for (unsigned byte : {unsigned(c) & 0xFF, unsigned(c) >> 8}) {
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    }
    return hex;
}

std::string raw_machine(const std::string& hex) {
    return machine({device("USB\\\\A", "[]")},
                   R"({"hardware_id_read": {"USB\\A": {"raw": ")" + hex + R"("}}})");
}

}  // namespace

TEST(HardwareIdScan, MalformedRawDataIsNeverReadPastItsEnd) {
    struct Raw {
        const char* name;
        std::string hex;
        std::vector<std::u16string> traced;
        std::vector<std::u16string> matched;
    };
    const Raw raws[] = {
        {"size 0", "", {}, {}},
        {"odd byte count", "4100420043", {u"ABC"}, {}},
        {"no final terminator", hex_of(u"ABCD"), {u"ABCD"}, {}},
        {"no terminator after the last string",
         hex_of(u"A") + "0000" + hex_of(u"B"),
         {u"A", u"B"},
         {}},
        {"a whole ID without terminators",
         hex_of(u"usb\\vid_0403&pid_6001"),
         {u"USB\\VID_0403&PID_6001"},
         {u"USB\\VID_0403&PID_6001"}},
    };
    for (const auto& raw : raws) {
        MachineFixture fixture(raw_machine(raw.hex));
        ProbeDialog probe;
        probe.Scan(BusHardwareIdTable);
        EXPECT_EQ(traced_ids(fixture.trace()), raw.traced) << raw.name;
        EXPECT_EQ(probe.matched, raw.matched) << raw.name;
    }
}

TEST(HardwareIdScan, VeryLongIdWithoutTerminator) {
    std::u16string id = u"USB\\VID_0403&PID_6014" + std::u16string(40000, u'X');
    MachineFixture fixture(raw_machine(hex_of(id)));
    ProbeDialog probe;
    probe.Scan(BusHardwareIdTable);
    ASSERT_EQ(probe.matched.size(), 1u);
    EXPECT_EQ(probe.matched[0], id);  // handed on whole
    auto trace = fixture.trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[1].size(), 255u);  // its trace line is cut
    EXPECT_EQ(trace[1].substr(0, 29), u"Probe p=USB\\VID_0403&PID_6014");
}

TEST(HardwareIdTables, EveryEntryMatchesWhatBeginsWithItAndNothingNearIt) {
    const std::vector<std::string> products = {"6001", "6010", "6011", "6012",
                                               "6013", "6014", "6015"};
    struct Table {
        const HARDWARE_ID_TABLE* table;
        std::string prefix;
    };
    for (const Table& t : {Table{&BusHardwareIdTable, "USB\\VID_0403&PID_"},
                           Table{&PortHardwareIdTable, "FTDIBUS\\COMPORT&VID_0403&PID_"}}) {
        // One device for each entry: a longer ID, the entry one character short, the entry with
        // its last digit changed, and the entry in lower case.
        nlohmann::json devices = nlohmann::json::array();
        std::vector<std::u16string> expected;
        for (const auto& product : products) {
            const std::string entry = t.prefix + product;
            std::string lower = entry;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            devices.push_back({{"instance_id", "TEST\\" + product},
                               {"class", "USB"},
                               {"hardware_ids",
                                {entry + "&REV_0600", entry.substr(0, entry.size() - 1),
                                 entry.substr(0, entry.size() - 1) + "9", lower}}});
            expected.push_back(testing_support::utf16(entry + "&REV_0600"));
            expected.push_back(testing_support::utf16(entry));
        }
        MachineFixture fixture(nlohmann::json{{"devices", devices}}.dump());
        ProbeDialog probe;
        probe.Scan(*t.table);
        EXPECT_EQ(probe.matched, expected) << t.prefix;
    }
}
