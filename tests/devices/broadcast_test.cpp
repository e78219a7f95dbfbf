// Hardware events of the scripted user and the broadcasts of the machine's own thread.
#include <cfgmgr32.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <atomic>
#include <thread>

#include "device_fixture.h"
#include "sim/unicode.h"

using namespace devices_test;

namespace {

using Log = std::vector<std::string>;

// An installed four-port adapter (COM4 to COM7), an installed single-port adapter unplugged now
// (COM3), and an adapter without drivers.
json machine_with_installed_adapters() {
    json bus = ftdi_adapter("S1");
    bus["driver"] = "oem1.inf";
    for (int i = 0; i < 4; ++i) {
        bus["children"][i]["driver"] = "oem2.inf";
        bus["children"][i]["com_name"] = "COM" + std::to_string(4 + i);
    }
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    return json::array({bus, phantom, ftdi_adapter("S3", "6010", 2, false)});
}

class BroadcastTest : public MachineTest {};

}  // namespace

TEST_F(BroadcastTest, UnplugAndPlugAnnounceTheNamedPortsOfTheDevice) {
    boot(machine_with_installed_adapters());
    BroadcastWindow window;
    BroadcastWindow second;  // every top-level window gets every broadcast

    EXPECT_TRUE(sim::devices::unplug(u"usb\\vid_0403&pid_6011\\s1"));
    ASSERT_TRUE(window.pump_broadcasts());
    EXPECT_EQ(window.log(),
              (Log{"removal COM4", "removal COM5", "removal COM6", "removal COM7", "nodes"}));
    EXPECT_EQ(second.log(), window.log());
    for (const auto& d : manager().devices())
        EXPECT_FALSE(d.present) << sim::to_utf8(d.instance_id);

    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6001\\S2"));
    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6011\\S1"));
    // Plugging an adapter without drivers changes the tree but announces no port.
    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6010\\S3"));
    // Events that change nothing broadcast nothing; an unknown device is refused.
    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6010\\S3"));
    EXPECT_FALSE(sim::devices::unplug(u"USB\\NO\\SUCH"));
    ASSERT_TRUE(window.pump_broadcasts());
    EXPECT_EQ(window.log(), (Log{"removal COM4", "removal COM5", "removal COM6", "removal COM7",
                                 "nodes", "arrival COM3", "nodes", "arrival COM4", "arrival COM5",
                                 "arrival COM6", "arrival COM7", "nodes", "nodes"}));
    EXPECT_EQ(broadcast_log(manager().broadcasts()), window.log());
    auto s3_port = manager().find(u"FTDIBUS\\VID_0403+PID_6010+S3A\\0000");
    ASSERT_TRUE(s3_port);
    EXPECT_TRUE(s3_port->present);
    EXPECT_FALSE(s3_port->listed);  // its bus has no driver yet
}

TEST_F(BroadcastTest, RemovingAPresentNamedPortAnnouncesItsRemoval) {
    boot(machine_with_installed_adapters());
    BroadcastWindow window;
    for (const char* id : {"FTDIBUS\\VID_0403+PID_6011+S1B\\0000",     // present, COM5
                           "FTDIBUS\\VID_0403+PID_6001+S2A\\0000"}) {  // unplugged, COM3
        auto port = element_of(sim::from_utf8(id));
        ASSERT_TRUE(port) << id;
        ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, port.set, &port.data));
        SetupDiDestroyDeviceInfoList(port.set);
    }
    ASSERT_TRUE(window.pump_broadcasts());
    EXPECT_EQ(window.log(), (Log{"removal COM5", "nodes", "nodes"}));

    // Plugging the unplugged adapter back announces nothing: its port is gone.
    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6001\\S2"));
    ASSERT_TRUE(window.pump_broadcasts());
    EXPECT_EQ(window.log().back(), "nodes");
    EXPECT_EQ(window.log().size(), 4u);
    // The removed present port comes back with the re-enumeration, without driver or name.
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, 0), CR_SUCCESS);
    ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
    auto port = manager().find(u"FTDIBUS\\VID_0403+PID_6011+S1B\\0000");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->listed);
    EXPECT_EQ(port->driver, std::nullopt);
    EXPECT_EQ(port->com_name, std::nullopt);
}

TEST_F(BroadcastTest, ShutdownDropsWhatIsNotDelivered) {
    boot(machine_with_installed_adapters());
    BroadcastWindow window;  // never pumped: the first broadcast waits for this thread
    EXPECT_TRUE(sim::devices::unplug(u"USB\\VID_0403&PID_6011\\S1"));
    EXPECT_FALSE(manager().wait_for_broadcasts(std::chrono::milliseconds(50)));
    // Stopped from another thread: once the stop is under way (the wait gives up at once), the
    // broadcast being delivered finishes when this thread handles it; the other four are dropped.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        manager().shutdown();
        stopped = true;
    });
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return manager().wait_for_broadcasts(std::chrono::milliseconds(0)); }));
    ASSERT_TRUE(testing_support::pump_until([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_EQ(window.log(), (Log{"removal COM4"}));
    EXPECT_EQ(manager().broadcasts().size(), 1u);
    EXPECT_TRUE(sim::devices::plug(u"USB\\VID_0403&PID_6011\\S1"));  // still changes the tree
    EXPECT_TRUE(manager().wait_for_broadcasts(std::chrono::milliseconds(0)));
}
