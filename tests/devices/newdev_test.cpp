// Driver updates through newdev.dll: the driver store, the package's files, the devices, the COM
// names and their broadcasts, the errors and the faults.
#include <dbt.h>
#include <gtest/gtest.h>
#include <newdev.h>
#include <setupapi.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "device_fixture.h"
#include "sim/unicode.h"

using namespace devices_test;

namespace {

using Ids = std::vector<std::u16string>;
using Log = std::vector<std::string>;

// The adapter itself carries the first two IDs, the longer one naming its revision as well. The
// third belongs to its ports, which enter the tree only once the bus driver is installed, so an
// update with kPortId has to follow one with the bus INF.
const char16_t* const kBusRev = u"USB\\VID_0403&PID_6011&REV_0800";
const char16_t* const kBusId = u"USB\\VID_0403&PID_6011";
const char16_t* const kPortId = u"FTDIBUS\\COMPORT&VID_0403&PID_6011";
// Both folders end in a backslash, so a file name can be appended as it is.
const char16_t* const kSystem = u"C:\\Windows\\System32\\";
const char16_t* const kInf = u"C:\\Windows\\inf\\";

// A present four-port adapter without drivers, and an unplugged single-port adapter whose port is
// COM3.
json machine_with_adapters() {
    // The phantom's port holds COM3 although it is unplugged, which is why ports named later start
    // at COM4. Its recorded oem1.inf and oem2.inf reserve nothing in the driver store: a free
    // number is judged by the files there, and the tests below expect oem1.inf to be handed out.
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    return json::array({ftdi_adapter("S1"), phantom,
                        device("HID\\MOUSE\\1", {"HID\\VID_046D&PID_C077"}, "Mouse")});
}

class NewdevTest : public MachineTest {
protected:
    // Collects the names of the devices whose parent is the adapter S1, in the manager's order. A
    // port without a name yields nullopt, and the list is empty while the ports are not in the
    // tree.
    std::vector<std::optional<std::u16string>> port_names() {
        std::vector<std::optional<std::u16string>> names;
        for (const auto& d : manager().devices()) {
            if (d.parent_id == u"USB\\VID_0403&PID_6011\\S1")
                names.push_back(d.com_name);
        }
        return names;
    }
};

}  // namespace

// Walks the three stages a caller that binds at run time goes through: the library loads, it has
// the entry point, and that entry is the function the other tests call directly. Each fault stops
// the walk at its own stage with its own error code.
TEST_F(NewdevTest, TheUpdateIsReachedThroughNewdevDll) {
    struct Case {
        const char* newdev_fault;
        bool loads;
        bool has_entry;
    } cases[] = {{nullptr, true, true}, {"missing", false, false}, {"no_entry_point", true, false}};
    for (const auto& c : cases) {
        // A null fault name stands for a healthy machine and becomes an empty object.
        json faults = c.newdev_fault ? json{{"newdev", c.newdev_fault}} : json::object();
        boot(json::array(), faults);
        HMODULE module = LoadLibraryExW(u"newdev.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        EXPECT_EQ(module != nullptr, c.loads) << c.newdev_fault;
        if (!module) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        } else {
            FARPROC entry = GetProcAddress(module, "UpdateDriverForPlugAndPlayDevicesW");
            EXPECT_EQ(entry != nullptr, c.has_entry) << c.newdev_fault;
            if (entry) {
                // The looked-up address must be the linked function itself, so what the direct
                // calls in the other tests show also holds for callers that use GetProcAddress.
                EXPECT_EQ(reinterpret_cast<void*>(entry),
                          reinterpret_cast<void*>(&UpdateDriverForPlugAndPlayDevicesW));
            } else {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
            }
            EXPECT_TRUE(FreeLibrary(module));
        }
        // A fault of newdev.dll must not spread to the other two libraries, so they have to load
        // in each of the three cases.
        for (const char16_t* other : {u"setupapi.dll", u"cfgmgr32.dll"}) {
            HMODULE lib = LoadLibraryExW(other, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            EXPECT_NE(lib, nullptr);
            FreeLibrary(lib);
        }
        // Each case boots a machine of its own and must end it before the next boot. The framework
        // calls TearDown once more after the test body, so the fixture has to bear a call with
        // nothing running.
        TearDown();
    }
}

// The bus driver brings the adapter's ports into the tree; the port driver names them from the
// next free COM number and each arrival reaches a top-level window of another thread.
TEST_F(NewdevTest, BusDriverBringsTheChildrenAndThePortDriverAnnouncesTheirComPorts) {
    boot(machine_with_adapters());
    BroadcastWindow window;
    DWORD bus_result = 1, port_result = 1;
    Log delivered_on_return;
    // The updates run on a second thread while this one, which created the window, pumps its
    // messages. The log is copied straight after the second call returns, before anything else can
    // be waited for, because the test is about what had been delivered by that moment.
    std::thread worker([&] {
        bus_result = update(kBusRev, package_file(u"ftdibus.inf"));
        port_result = update(kPortId, package_file(u"ftdiport.inf"));
        delivered_on_return = broadcast_log(manager().broadcasts());
    });
    // Six events are due: "nodes" from the bus driver, four arrivals, and a closing "nodes" from
    // the port driver.
    ASSERT_TRUE(testing_support::pump_until([&] { return window.events().size() >= 6; }));
    worker.join();
    ASSERT_EQ(bus_result, 0u);
    ASSERT_EQ(port_result, 0u);
    // The port driver's call returned once the windows had handled the arrivals it announced.
    delivered_on_return.resize(std::min<size_t>(delivered_on_return.size(), 5));
    // The closing "nodes" is cut off before comparing, so the test holds whether or not it was
    // delivered by the time the call returned. Taking the minimum keeps a log that is too short
    // from being padded with empty entries.
    EXPECT_EQ(delivered_on_return,
              (Log{"nodes", "arrival COM4", "arrival COM5", "arrival COM6", "arrival COM7"}));
    EXPECT_EQ(window.log(), (Log{"nodes", "arrival COM4", "arrival COM5", "arrival COM6",
                                 "arrival COM7", "nodes"}));
    for (const auto& e : window.events()) {
        // The window's events must be handled on the thread that created it, not on the worker
        // that caused them.
        EXPECT_EQ(e.thread, GetCurrentThreadId());
        // A change of the device tree comes without a device structure, so there is no type or
        // size to check.
        if (e.code == DBT_DEVNODES_CHANGED)
            continue;
        EXPECT_EQ(e.devicetype, static_cast<DWORD>(DBT_DEVTYP_PORT));
        // For "COM4" that is 12 + 5 * 2 = 22 bytes: three DWORDs of header, then four characters
        // and the zero at two bytes each.
        EXPECT_EQ(e.size, 12u + 5u * 2u);  // the header and "COMn" with its zero
    }

    auto s1 = manager().find(u"USB\\VID_0403&PID_6011\\S1");
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->driver, u"oem0.inf");  // the lowest free number
    // COM3 still belongs to the unplugged adapter's port, so the four new names start one above
    // it.
    EXPECT_EQ(port_names(),
              (std::vector<std::optional<std::u16string>>{u"COM4", u"COM5", u"COM6", u"COM7"}));
    for (const auto& d : manager().devices()) {
        if (d.parent_id == s1->instance_id) {
            EXPECT_TRUE(d.listed && d.present);
            EXPECT_EQ(d.driver, u"oem1.inf");
            EXPECT_EQ(d.class_name, u"Ports");
        }
    }

    // The driver store and the package's files in the system directory.
    EXPECT_EQ(read(std::u16string(kInf) + u"oem0.inf"), read(package_file(u"ftdibus.inf")));
    // The store renames the INF to oem0.inf, so the file beside it keeps the original name and the
    // source folder, written as a Windows path.
    EXPECT_EQ(read(std::u16string(kInf) + u"oem0.pnf"),
              "original_name=ftdibus.inf\nsource=" +
                  sim::to_utf8(sim::Process::current().files().to_windows(package())) + "\n");
    EXPECT_EQ(read(std::u16string(kInf) + u"oem1.inf"), read(package_file(u"ftdiport.inf")));
    for (const char16_t* file :
         {u"drivers\\ftdibus.sys", u"drivers\\ftser2k.sys", u"ftbusui.dll", u"ftcserco.dll",
          u"ftd2xx64.dll", u"ftlang.dll", u"ftserui2.dll"}) {
        std::u16string name(file);
        // The package is flat, so the folder part is cut off. For "drivers\\ftdibus.sys" find
        // gives 7 and substr(8) leaves "ftdibus.sys"; without a backslash find gives npos, adding
        // 1 wraps it to 0, and the whole name is kept.
        EXPECT_EQ(read(kSystem + name),
                  read(package_file(name.substr(name.find(u'\\') + 1).c_str())))
            << sim::to_utf8(name);
    }

    // Installing the port driver again keeps the names and announces nothing new.
    ASSERT_EQ(update(kPortId, package_file(u"ftdiport.inf")), 0u);
    ASSERT_TRUE(window.pump_broadcasts());
    // The six events from before plus a single "nodes": ports that already have their names cause
    // no second arrival.
    EXPECT_EQ(window.log().size(), 7u);
    EXPECT_EQ(window.log().back(), "nodes");
    EXPECT_EQ(port_names().front(), u"COM4");
}

// A caller that owns a top-level window itself handles the arrivals its call announces while the
// call waits for them.
TEST_F(NewdevTest, TheCallersOwnWindowHearsTheArrivalsBeforeTheCallReturns) {
    boot(machine_with_adapters());
    BroadcastWindow window;
    ASSERT_EQ(update(kBusRev, package_file(u"ftdibus.inf")), 0u);
    ASSERT_EQ(update(kPortId, package_file(u"ftdiport.inf")), 0u);
    Log arrivals;
    // No pump_broadcasts comes before this read, so the arrivals must have been handled inside
    // update. The "nodes" events are filtered out because their timing is not the subject here.
    for (const auto& line : window.log()) {
        if (line.rfind("arrival", 0) == 0)
            arrivals.push_back(line);
    }
    EXPECT_EQ(arrivals, (Log{"arrival COM4", "arrival COM5", "arrival COM6", "arrival COM7"}));
}

TEST_F(NewdevTest, AnIdenticalInfReusesItsOemCopy) {
    boot(machine_with_adapters());
    // oem0 is another vendor's, oem2 an earlier copy of this very bus INF; oem1 is free.
    write(std::u16string(kInf) + u"oem0.inf", "[Version]\nClass=Net\n");
    write(std::u16string(kInf) + u"oem0.pnf", "original_name=net.inf\n");
    // The copy is written without a .pnf, so the one checked further down can only come from the
    // update that reuses this slot.
    write(std::u16string(kInf) + u"oem2.inf", read(package_file(u"ftdibus.inf")));

    ASSERT_EQ(update(kBusId, package_file(u"ftdibus.inf")), 0u);
    EXPECT_EQ(manager().find(u"USB\\VID_0403&PID_6011\\S1")->driver, u"oem2.inf");
    EXPECT_NE(read(std::u16string(kInf) + u"oem2.pnf").find("original_name=ftdibus.inf"),
              std::string::npos);
    // Finding the same content wins over taking a free number: oem1 was free and lower, yet stays
    // unused.
    EXPECT_FALSE(exists(std::u16string(kInf) + u"oem1.inf"));

    // A changed INF is a new copy, in the lowest free slot.
    write(package_file(u"ftdibus.inf"), read(package_file(u"ftdibus.inf")) + "; changed\n");
    // No copy matches the changed text any more: oem0 is another vendor's and oem2 still holds the
    // old text, so the INF goes to oem1.
    ASSERT_EQ(update(kBusId, package_file(u"ftdibus.inf")), 0u);
    EXPECT_EQ(manager().find(u"USB\\VID_0403&PID_6011\\S1")->driver, u"oem1.inf");
    EXPECT_EQ(read(std::u16string(kInf) + u"oem0.pnf"), "original_name=net.inf\n");
}

// An installation made again the way the one before it was sees what changed in between: the
// driver store, and the devices.
TEST_F(NewdevTest, AnInstallationMadeAgainSeesWhatChangedSinceTheOneBefore) {
    boot(machine_with_adapters());
    BroadcastWindow window;
    // Lists the drivers of the adapter's ports in the manager's order, with an empty string for a
    // port that has none.
    auto port_drivers = [&] {
        std::vector<std::u16string> drivers;
        for (const auto& d : manager().devices()) {
            if (d.parent_id == u"USB\\VID_0403&PID_6011\\S1")
                drivers.push_back(d.driver.value_or(u""));
        }
        return drivers;
    };
    ASSERT_EQ(update(kBusRev, package_file(u"ftdibus.inf")), 0u);
    // The repeats find their own copy in the store, so the ports stay on oem1.inf instead of
    // moving to a new number each time.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(update(kPortId, package_file(u"ftdiport.inf")), 0u);
    EXPECT_EQ(port_drivers(), std::vector<std::u16string>(4, u"oem1.inf"));

    // The port INF's copy in the store is another vendor's INF now: the next installation makes a
    // new copy and gives the ports that driver.
    write(std::u16string(kInf) + u"oem1.inf", "[Version]\nClass=Net\n");
    write(std::u16string(kInf) + u"oem1.pnf", "original_name=net.inf\n");
    ASSERT_EQ(update(kPortId, package_file(u"ftdiport.inf")), 0u);
    const auto drivers = port_drivers();
    ASSERT_EQ(drivers.size(), 4u);
    // The new number is left open. What counts is that it is not the slot taken over, that its
    // content is the port INF, and that the four ports agree on it.
    EXPECT_NE(drivers.front(), u"oem1.inf");
    EXPECT_EQ(read(std::u16string(kInf) + drivers.front()), read(package_file(u"ftdiport.inf")));
    EXPECT_EQ(drivers, std::vector<std::u16string>(4, drivers.front()));

    // The adapter unplugged: its ports are no longer there to install on.
    ASSERT_TRUE(sim::devices::unplug(u"USB\\VID_0403&PID_6011\\S1"));
    EXPECT_EQ(update(kPortId, package_file(u"ftdiport.inf")),
              static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
    ASSERT_TRUE(window.pump_broadcasts());
}

// Each case calls the API on a freshly booted machine and then looks at each place an installation
// would touch: the device's driver, the store, the system directory and the broadcasts. The table
// also keeps two errors apart: an ID without a present device gives ERROR_NO_SUCH_DEVINST, while
// the mouse, present but not covered by the INF, gives ERROR_NO_MORE_ITEMS.
TEST_F(NewdevTest, FailuresChangeNothing) {
    struct Case {
        const char* name;
        std::u16string id;
        std::u16string inf;  // a file of the package
        DWORD flags;
        bool elevated;
        json faults;
        DWORD error;
    } cases[] = {
        {"INF missing", kBusId, u"nosuch.inf", INSTALLFLAG_FORCE, true, {}, ERROR_FILE_NOT_FOUND},
        {"no device with the ID",
         u"USB\\VID_0403&PID_6014",
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {},
         ERROR_NO_SUCH_DEVINST},
        {"the device is unplugged",
         u"USB\\VID_0403&PID_6001",
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {},
         ERROR_NO_SUCH_DEVINST},
        {"the INF has no driver for it",
         u"HID\\VID_046D&PID_C077",
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {},
         ERROR_NO_MORE_ITEMS},
        {"unknown flag", kBusId, u"ftdibus.inf", 0x10, true, {}, ERROR_INVALID_FLAGS},
        {"no hardware ID",
         u"",
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {},
         ERROR_INVALID_PARAMETER},
        {"a file of the package is missing",
         kBusId,
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {{"remove_from_package", "ftlang.dll"}},
         ERROR_FILE_NOT_FOUND},
        {"not elevated", kBusId, u"ftdibus.inf", INSTALLFLAG_FORCE, false, {}, ERROR_ACCESS_DENIED},
        {"update_error fault",
         kBusId,
         u"ftdibus.inf",
         INSTALLFLAG_FORCE,
         true,
         {{"update_error", 0xE000022B}},
         0xE000022B},
    };
    for (const auto& c : cases) {
        // A case written with {} holds a null value, which is replaced by an empty object before
        // boot receives it.
        json faults = c.faults.is_object() ? c.faults : json::object();
        std::string remove;
        if (faults.contains("remove_from_package")) {
            // This key is the test's own and not a fault of the machine. It is taken out before
            // boot, and the file is deleted afterwards, when the package is there.
            remove = faults["remove_from_package"];
            faults.erase("remove_from_package");
        }
        boot(machine_with_adapters(), faults, c.elevated);
        if (!remove.empty())
            std::filesystem::remove(package() / remove);
        BOOL reboot = FALSE;
        // Cleared so that an error left over from an earlier call cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(
            nullptr, c.id.c_str(), package_file(c.inf.c_str()).c_str(), c.flags, &reboot))
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(manager().find(u"USB\\VID_0403&PID_6011\\S1")->driver, std::nullopt) << c.name;
        EXPECT_FALSE(exists(std::u16string(kInf) + u"oem0.inf")) << c.name;
        EXPECT_FALSE(exists(std::u16string(kSystem) + u"drivers\\ftdibus.sys")) << c.name;
        // Waiting first means that a broadcast still on its way would be seen by the check for an
        // empty list.
        ASSERT_TRUE(manager().wait_for_broadcasts());
        EXPECT_TRUE(manager().broadcasts().empty()) << c.name;
        TearDown();
    }
}

TEST_F(NewdevTest, CompatibleIdsMatchWithoutRegardToCaseAndRestartsAreAsked) {
    // The device's hardware ID differs from the one asked for; the match can only come from its
    // compatible ID.
    json other = device("USB\\VID_9999&PID_0001\\X", {"USB\\VID_9999&PID_0001"}, "USB");
    other["compatible_ids"] = {"USB\\VID_0403&PID_6010"};
    boot(json::array({other}), {{"restart_required", true}});
    BOOL reboot = FALSE;
    // Both the ID and the INF's file name are given in another case than the device and the
    // package use.
    ASSERT_EQ(update(u"usb\\vid_0403&pid_6010", package_file(u"FTDIBUS.INF"), &reboot), 0u);
    EXPECT_TRUE(reboot);
    EXPECT_EQ(manager().find(u"USB\\VID_9999&PID_0001\\X")->driver, u"oem0.inf");

    // Changed while the machine runs. The variable still holds TRUE from the first call, so the
    // check below shows that the update writes the flag when no restart is needed too.
    machine().faults().restart_required = false;
    ASSERT_EQ(update(u"USB\\VID_0403&PID_6010", package_file(u"ftdibus.inf"), &reboot), 0u);
    EXPECT_FALSE(reboot);
}

namespace {

// Every file below a folder, relative to it.
std::vector<std::string> files_below(const std::filesystem::path& folder) {
    // Sorted, because the iterator's order is unspecified and two listings are compared;
    // generic_string gives forward slashes, which the prefix checks below rely on.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each case edits the INF's destination or file name, then compares the whole test folder before
// and after. At the end files may lie only below machine/drive_c/ or package/, or directly in
// machine/; that prefix is eight characters long, so the search for a further slash starts at 8.
TEST_F(NewdevTest, CopyDestinationsResolveOnTheMachinesDriveOnly) {
    struct Case {
        const char* destination;  // the copy section's [DestinationDirs] entry
        const char* file;         // the bus driver's name in its copy section
        DWORD error;
        const char16_t* lands;  // where ftdibus.sys is, on success
    } cases[] = {
        {"12,sub\\dir", "ftdibus.sys", 0, u"C:\\Windows\\System32\\drivers\\sub\\dir\\ftdibus.sys"},
        // ".." goes back no further than the drive's root, as on the platform.
        {"12,..\\..\\..\\evil", "ftdibus.sys", 0, u"C:\\evil\\ftdibus.sys"},
        {"12,..\\..\\..\\..\\..\\..\\..\\..\\evil", "ftdibus.sys", 0, u"C:\\evil\\ftdibus.sys"},
        {"12,C:\\evil", "ftdibus.sys", ERROR_INVALID_NAME, nullptr},
        {"12,Z:\\tmp", "ftdibus.sys", ERROR_INVALID_NAME, nullptr},
        {"12,a|b", "ftdibus.sys", ERROR_INVALID_NAME, nullptr},
        {"12", "..\\..\\..\\evil.sys,ftdibus.sys", ERROR_INVALID_NAME, nullptr},
        {"12", "C:ftdibus.sys,ftdibus.sys", ERROR_INVALID_NAME, nullptr},
    };
    for (const auto& c : cases) {
        boot(machine_with_adapters());
        std::filesystem::path inf = package() / "ftdibus.inf";
        std::string text = read(package_file(u"ftdibus.inf"));
        // Replaces the first match. The check makes a changed INF layout show up as a failure
        // instead of leaving the text unedited; it ends only this lambda, not the test.
        auto replace = [&](const std::string& from, const std::string& to) {
            auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        replace("FtdiBus.NT.Copy=12", std::string("FtdiBus.NT.Copy=") + c.destination);
        replace("[FtdiBus.NT.Copy]\nftdibus.sys", std::string("[FtdiBus.NT.Copy]\n") + c.file);
        // The temporary stream is closed at the end of the statement, so the edited INF is
        // complete on disk before the update reads it.
        std::ofstream(inf, std::ios::binary | std::ios::trunc) << text;
        // Taken after the edit, so that a refused update has to leave exactly this list.
        const auto outside = files_below(dir_.path());

        EXPECT_EQ(update(kBusId, u"ftdibus.inf"), c.error) << c.destination << " " << c.file;
        if (c.lands) {
            EXPECT_TRUE(exists(c.lands)) << c.destination;
        } else {
            // Refused before anything was written.
            EXPECT_EQ(files_below(dir_.path()), outside) << c.destination << " " << c.file;
            EXPECT_EQ(manager().find(u"USB\\VID_0403&PID_6011\\S1")->driver, std::nullopt);
        }
        // Nothing lands beside the machine's drive.
        for (const auto& name : files_below(dir_.path()))
            EXPECT_TRUE(name.rfind("machine/drive_c/", 0) == 0 || name.rfind("package/", 0) == 0 ||
                        (name.rfind("machine/", 0) == 0 && name.find('/', 8) == std::string::npos))
                << name;
        TearDown();
    }
}
