// The device tree: what it lists, its changes, and describing it back as it was read.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "device_fixture.h"
#include "device_tree.h"
#include "machine_schema.h"
#include "sim/machine.h"
#include "sim/unicode.h"

using devices_test::device;
using devices_test::ftdi_adapter;
using nlohmann::json;
using sim::devices::DeviceTree;

namespace {

// What the tree writes, compared without regard to key order.
json written(const DeviceTree& tree) {
    return json::parse(sim::machine_schema::devices_to_json(tree.describe()).dump());
}

// The tree of a device list as the machine reads it from its file.
DeviceTree tree_from(const json& devices) {
    return DeviceTree(sim::machine_schema::parse_devices(devices, "devices"));
}

}  // namespace

TEST(DeviceTreeTest, ChildrenAreListedOnceTheirParentHasADriver) {
    json bus = ftdi_adapter("S1");
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    auto tree = tree_from(json::array({bus, phantom, device("HID\\M", {"M"}, "Mouse")}));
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
    auto tree = tree_from(list);
    EXPECT_EQ(written(tree), list);
    EXPECT_EQ(written(tree_from(written(tree))), list);
}

TEST(DeviceTreeTest, SampleListsHaveTheSizeAskedFor) {
    for (size_t count : {1u, 7u, 10u, 1000u}) {
        auto list = sim::devices::sample_device_list(count);
        auto tree = tree_from(list);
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
    return tree_from(json::array({bus}));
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
        EXPECT_EQ(written(tree_from(out)), out) << count;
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
            tree = tree_from(list);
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
            ASSERT_NO_THROW(again = written(tree_from(out)))
                << "seed " << seed << " step " << step << ": " << out.dump();
            EXPECT_EQ(again, out) << "seed " << seed << " step " << step;
        }
    }
}
