// The platform's JSON writer lays out and escapes its text as nlohmann-json's dump(2) does, so
// that a machine file or a record reads the same whichever of the two wrote it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "machine_schema.h"
#include "sim/json_text.h"

namespace {

using json = nlohmann::ordered_json;

void write(sim::JsonText& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object:
            out.begin_object();
            for (const auto& [key, member] : value.items()) {
                out.key(key);
                write(out, member);
            }
            out.end_object();
            break;
        case json::value_t::array:
            out.begin_array();
            for (const auto& element : value)
                write(out, element);
            out.end_array();
            break;
        case json::value_t::string:
            out.string(value.get_ref<const std::string&>());
            break;
        case json::value_t::number_integer:
            out.number(value.get<int64_t>());
            break;
        case json::value_t::number_unsigned:
            out.number(value.get<uint64_t>());
            break;
        case json::value_t::boolean:
            out.boolean(value.get<bool>());
            break;
        default:
            out.null();
            break;
    }
}

TEST(JsonText, WritesAsNlohmannDumpsWithTwoSpaces) {
    const json cases[] = {
        json::object(),
        json::array(),
        json(nullptr),
        json("top"),
        json::parse(R"({"a": [], "b": {}, "c": [[], [{}], {"d": []}], "e": null})"),
        json::parse(R"([true, false, 0, -1, 42, -9223372036854775808, 18446744073709551615])"),
        json::parse(R"({"nested": {"deeper": {"deepest": [1, [2, [3]]]}}, "after": "x"})"),
        // Every escape, the control characters without a short form, DEL and non-ASCII as is.
        json{{"quotes \"and\" \\", "\b\f\n\r\t"},
             {"controls", std::string("\x01\x1f\x00z", 4)},
             {"plain", "\x7f caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             {"", ""}},
    };
    for (const auto& value : cases) {
        sim::JsonText out;
        write(out, value);
        EXPECT_EQ(out.text(), value.dump(2)) << value.dump();
    }
}

// Every member a device can have, and the ones it leaves out, at several depths.
TEST(JsonText, DevicesAsTheMachineFileListsThem) {
    using sim::DeviceDescription;
    DeviceDescription port;
    port.instance_id = u"FTDIBUS\\VID_0403+PID_6011+FT1A\\0000";
    port.hardware_ids = {u"FTDIBUS\\COMPORT&VID_0403&PID_6011"};
    port.class_name = u"Ports";
    port.driver = u"oem4.inf";
    port.com_name = u"COM3";
    DeviceDescription behind = port;
    behind.instance_id = u"FTDIBUS\\VID_0403+PID_6011+FT1B\\0000";
    behind.left_behind = true;
    behind.present = false;
    behind.com_name.reset();
    DeviceDescription bus;
    bus.instance_id = u"USB\\VID_0403&PID_6011\\FT1";
    bus.hardware_ids = {u"USB\\VID_0403&PID_6011&REV_0800", u"USB\\VID_0403&PID_6011"};
    bus.compatible_ids = {u"USB\\Class_FF"};
    bus.class_name = u"USB";
    bus.driver = u"oem3.inf";
    bus.children = {port, behind};
    DeviceDescription other;  // no IDs, no class, no driver
    other.instance_id = u"ACPI\\Caf\u00E9 \"quoted\"\\1";
    const std::vector<std::vector<DeviceDescription>> cases = {{}, {other}, {bus, other}};
    for (const auto& devices : cases) {
        sim::JsonText out;
        sim::machine_schema::write_devices(out, devices);
        EXPECT_EQ(out.text(), sim::machine_schema::devices_to_json(devices).dump(2));
    }
}

// A value dumped apart sits at the depth it is written at.
TEST(JsonText, ADumpedValueIsIndentedInPlace) {
    const json inner = json::parse(R"({"a": [1, {"b": "x\ny"}], "c": {}})");
    json whole = json::object();
    whole["outer"] = json::array({inner});
    sim::JsonText out;
    out.begin_object();
    out.key("outer");
    out.begin_array();
    out.dumped(inner.dump(2));
    out.end_array();
    out.end_object();
    EXPECT_EQ(out.text(), whole.dump(2));
}

}  // namespace
