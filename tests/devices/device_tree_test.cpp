// The device list of machine.json: its checks, what the tree lists, and writing it back.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "device_fixture.h"
#include "device_tree.h"
#include "sim/machine.h"
#include "sim/unicode.h"

using devices_test::device;
using devices_test::ftdi_adapter;
using nlohmann::json;
using sim::devices::DeviceTree;

namespace {

json with_key(json d, const char* key, json value) {
    d[key] = std::move(value);
    return d;
}

// What the tree writes, compared without regard to key order.
json written(const DeviceTree& tree) {
    return json::parse(tree.to_ordered_json().dump());
}

std::string problem(const json& devices) {
    try {
        (void)DeviceTree::from_json(devices, "/m/machine.json");
    } catch (const sim::MachineError& e) {
        return e.what();
    }
    return "valid";
}

}  // namespace

TEST(DeviceTreeTest, MalformedDevicesNameTheDeviceAndTheField) {
    json good = device("USB\\A", {"USB\\VID_1"}, "USB");
    auto with = [&](const char* key, json value) {
        json d = good;
        d[key] = std::move(value);
        return json::array({d});
    };
    auto nested = [&](json child) {
        json bus = good;
        bus["children"] = json::array({device("CHILD\\OK", {"C"}, "Ports"), std::move(child)});
        return json::array({bus});
    };
    struct Case {
        json devices;
        std::string message;
    } cases[] = {
        {json::object(), "/m/machine.json: devices: expected an array, got {}"},
        {json::array({42}), "/m/machine.json: devices[0]: expected an object, got 42"},
        {json::array({json::object()}),
         "/m/machine.json: devices[0].instance_id: missing (every device needs one)"},
        {with("instance_id", ""),
         "/m/machine.json: devices[0].instance_id: expected a non-empty string, got \"\""},
        {with("hardware_ids", "USB\\VID_1"),
         "/m/machine.json: devices[0] (USB\\A).hardware_ids: expected an array of strings, got "
         "\"USB\\\\VID_1\""},
        {with("hardware_ids", json::array({"A", 7})),
         "/m/machine.json: devices[0] (USB\\A).hardware_ids[1]: expected a non-empty string, got "
         "7"},
        {with("compatible_ids", json::array({""})),
         "/m/machine.json: devices[0] (USB\\A).compatible_ids[0]: expected a non-empty string, got "
         "\"\""},
        {with("class", 3), "/m/machine.json: devices[0] (USB\\A).class: expected a string, got 3"},
        {with("present", "yes"),
         "/m/machine.json: devices[0] (USB\\A).present: expected a boolean, got \"yes\""},
        {with("driver", "ftdibus.inf"),
         "/m/machine.json: devices[0] (USB\\A).driver: expected an OEM INF name such as "
         "\"oem3.inf\" or null, got \"ftdibus.inf\""},
        {with("com_name", "COM0"),
         "/m/machine.json: devices[0] (USB\\A).com_name: expected a port name COM1 to COM4096, got "
         "\"COM0\""},
        {with("children", json::object()),
         "/m/machine.json: devices[0] (USB\\A).children: expected an array, got {}"},
        {with("colour", "red"), "/m/machine.json: devices[0] (USB\\A).colour: unknown key"},
        {nested(with_key(device("CHILD\\BAD", {"C"}, "Ports", false), "driver", 1)),
         "/m/machine.json: devices[0] (USB\\A).children[1] (CHILD\\BAD).driver: expected an OEM "
         "INF name such as \"oem3.inf\" or null, got 1"},
        {nested(device("usb\\a", {"C"}, "Ports")),
         "/m/machine.json: devices[0] (USB\\A).children[1] (usb\\a).instance_id: the same "
         "instance id as devices[0]"},
        {json::array({with("com_name", "COM3")[0],
                      with_key(device("USB\\B", {"B"}, "Ports"), "com_name", "com3")}),
         "/m/machine.json: devices[1] (USB\\B).com_name: the same COM name as devices[0] (USB\\A)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problem(c.devices), c.message) << c.devices.dump();

    // Absent and empty lists, absent presence and class, and null values are all good.
    EXPECT_EQ(problem(json::array({{{"instance_id", "X\\1"}},
                                   {{"instance_id", "X\\2"},
                                    {"hardware_ids", json::array()},
                                    {"driver", nullptr},
                                    {"com_name", nullptr},
                                    {"compatible_ids", nullptr}}})),
              "valid");
}

TEST(DeviceTreeTest, ChildrenAreListedOnceTheirParentHasADriver) {
    json bus = ftdi_adapter("S1");
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    auto tree = DeviceTree::from_json(json::array({bus, phantom, device("HID\\M", {"M"}, "Mouse")}),
                                      "m.json");
    auto ids = [&](bool present_only) {
        std::vector<std::string> out;
        for (const auto* d : tree.listing(present_only))
            out.push_back(sim::to_utf8(d->instance_id));
        return out;
    };
    EXPECT_EQ(ids(false),
              (std::vector<std::string>{"USB\\VID_0403&PID_6011\\S1", "USB\\VID_0403&PID_6001\\S2",
                                        "FTDIBUS\\VID_0403+PID_6001+S2A\\0000", "HID\\M"}));
    EXPECT_EQ(ids(true), (std::vector<std::string>{"USB\\VID_0403&PID_6011\\S1", "HID\\M"}));
    // The phantom's port has its name but is no started port while unplugged.
    const auto* port = tree.find(u"ftdibus\\vid_0403+pid_6001+s2a\\0000");
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(tree.started_port(*port));
    EXPECT_EQ(tree.find(port->devinst), port);
}

TEST(DeviceTreeTest, WritesBackWhatItRead) {
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    json list = json::array({ftdi_adapter("S1"), phantom, device("HID\\M", {}, "")});
    auto tree = DeviceTree::from_json(list, "m.json");
    EXPECT_EQ(written(tree), list);
    EXPECT_EQ(written(DeviceTree::from_json(written(tree), "m.json")), list);
}

TEST(DeviceTreeTest, SampleListsHaveTheSizeAskedFor) {
    for (size_t count : {1u, 7u, 10u, 1000u}) {
        auto list = sim::devices::sample_device_list(count);
        auto tree = DeviceTree::from_json(list, "m.json");
        EXPECT_EQ(tree.size(), count);
    }
}

namespace {

// A bus with a driver and `ports` ports below it without one.
DeviceTree bus_with_ports(size_t ports) {
    json children = json::array();
    for (size_t i = 0; i < ports; ++i)
        children.push_back(device("PORT\\" + std::to_string(i), {"P"}, "Ports"));
    json bus = device("USB\\BUS", {"B"}, "USB", true, std::move(children));
    bus["driver"] = "oem1.inf";
    return DeviceTree::from_json(json::array({bus}), "m.json");
}

std::vector<sim::devices::Device*> ports_of(const DeviceTree& tree) {
    std::vector<sim::devices::Device*> ports;
    tree.for_each([&](const sim::devices::Device& d) {
        if (d.is_port())
            ports.push_back(tree.find(d.devinst));
    });
    return ports;
}

}  // namespace

TEST(DeviceTreeTest, PortsAreNamedUpToCom4096AndWhatIsNamedReadsBack) {
    for (size_t count : {400u, 4100u}) {
        auto tree = bus_with_ports(count);
        auto ports = ports_of(tree);
        auto events = tree.install_driver(ports, u"oem2.inf", u"Ports");
        size_t named = std::min<size_t>(count, 4094);
        // An arrival for each named port, then the tree's change.
        EXPECT_EQ(events.size(), named + 1) << count;
        EXPECT_EQ(ports[0]->com_name, u"COM3");
        EXPECT_EQ(ports[named - 1]->com_name, u"COM" + sim::from_utf8(std::to_string(named + 2)));
        if (count > named) {
            EXPECT_EQ(ports[named]->com_name, std::nullopt);
        }
        auto out = written(tree);
        EXPECT_EQ(written(DeviceTree::from_json(out, "m.json")), out) << count;
    }
}

// Whatever a run does to a tree, what it writes back reads again as the same tree.
TEST(DeviceTreeTest, WhatATreeBecomesReadsBackTheSame) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](size_t n) {
            return std::uniform_int_distribution<size_t>(0, n - 1)(random);
        };
        auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
        // Buses with ports and hubs below them, some named, some with drivers, some unplugged.
        unsigned next_id = 0, next_com = 1;
        std::function<json(int)> make = [&](int depth) {
            bool port = depth > 0 && chance(60);
            json d = device("DEV\\" + std::to_string(next_id++), {port ? "P" : "B"},
                            port ? "Ports" : "USB", chance(80));
            if (chance(50))
                d["driver"] = "oem" + std::to_string(pick(5)) + ".inf";
            if (port && chance(30))
                d["com_name"] = "COM" + std::to_string(next_com += 1 + pick(150));
            if (!port && depth < 4) {
                json children = json::array();
                for (size_t i = pick(5); i > 0; --i)
                    children.push_back(make(depth + 1));
                d["children"] = std::move(children);
            }
            return d;
        };
        json list = json::array();
        for (size_t i = 1 + pick(6); i > 0; --i)
            list.push_back(make(0));
        DeviceTree tree;
        try {
            tree = DeviceTree::from_json(list, "m.json");
        } catch (const sim::MachineError&) {
            continue;  // a COM name past COM4096: not a machine that a run starts from
        }
        for (int step = 0; step < 30; ++step) {
            std::vector<sim::devices::Device*> all;
            tree.for_each(
                [&](const sim::devices::Device& d) { all.push_back(tree.find(d.devinst)); });
            if (all.empty())
                break;
            auto* d = all[pick(all.size())];
            switch (pick(5)) {
                case 0: {
                    std::vector<sim::devices::Device*> targets;
                    for (auto* t : all) {
                        if (tree.listed(*t) && tree.present(*t) && chance(50))
                            targets.push_back(t);
                    }
                    tree.install_driver(targets, u"oem7.inf", chance(50) ? u"Ports" : u"");
                    break;
                }
                case 1:
                    if (tree.listed(*d))
                        tree.remove(*d);
                    break;
                case 2:
                    tree.reenumerate(nullptr);
                    break;
                case 3:
                    tree.plug(*d);
                    break;
                default:
                    tree.unplug(*d);
                    break;
            }
            auto out = written(tree);
            json again;
            ASSERT_NO_THROW(again = written(DeviceTree::from_json(out, "m.json")))
                << "seed " << seed << " step " << step << ": " << out.dump();
            EXPECT_EQ(again, out) << "seed " << seed << " step " << step;
        }
    }
}
