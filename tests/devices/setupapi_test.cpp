// Device information sets, hardware-ID reads with their faults, removal and the configuration
// manager's root node.
#include <cfgmgr32.h>
#include <devguid.h>
#include <gtest/gtest.h>
#include <newdev.h>
#include <setupapi.h>

#include <fstream>
#include <functional>
#include <thread>

#include "device_fixture.h"
#include "sim/unicode.h"

using namespace devices_test;

namespace {

using Ids = std::vector<std::u16string>;

// Kept as UTF-8 because they are also compared with the machine file's JSON; u() turns them into
// the UTF-16 that the device functions take.
const std::string kBus = "USB\\VID_0403&PID_6011\\S1";
const std::string kPhantomBus = "USB\\VID_0403&PID_6001\\S2";

// A present four-port adapter without drivers, an unplugged single-port adapter installed earlier
// (COM3), a mouse and a device without hardware IDs.
json sample_machine() {
    // The order of this list matters: device sets enumerate in the same order, with a device's
    // ports following it, and the tests address devices by index.
    json phantom = ftdi_adapter("S2", "6001", 1, false);
    phantom["driver"] = "oem1.inf";
    phantom["children"][0]["driver"] = "oem2.inf";
    phantom["children"][0]["com_name"] = "COM3";
    return json::array({ftdi_adapter("S1"), phantom, device("HID\\MOUSE\\1", {"HID\\M"}, "Mouse"),
                        device("ROOT\\BARE\\0", {}, "System")});
}

// The same adapter installed: bus and port drivers, COM4 to COM7.
json installed_machine() {
    // Only the first entry of the sample is replaced, so the phantom with COM3 stays. Port i is
    // named COM(4 + i), which gives COM4 for the first and COM7 for the last.
    json bus = ftdi_adapter("S1");
    bus["driver"] = "oem1.inf";
    for (int i = 0; i < 4; ++i) {
        bus["children"][i]["driver"] = "oem2.inf";
        bus["children"][i]["com_name"] = "COM" + std::to_string(4 + i);
    }
    json list = sample_machine();
    list[0] = bus;
    return list;
}

std::u16string u(const std::string& s) {
    return sim::from_utf8(s);
}

// Builds the expected bytes by hand, low byte first, with a zero character after each string and
// one more at the end. {"A"} becomes 41 00 00 00 00 00, six bytes; an empty list becomes just the
// final two.
std::vector<uint8_t> multi_sz(const Ids& ids) {
    std::vector<uint8_t> bytes;
    for (const auto& id : ids) {
        for (char16_t c : id) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.insert(bytes.end(), {0, 0});
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class SetupApiTest : public MachineTest {};

}  // namespace

TEST_F(SetupApiTest, SetsListInstalledDevicesPresentOrNot) {
    boot(sample_machine());
    // The present adapter has no driver yet: its ports are not in the tree. The unplugged one's
    // port is, since its bus driver was installed.
    EXPECT_EQ(scanned_instances(DIGCF_ALLCLASSES),
              (Ids{u(kBus), u(kPhantomBus), u"FTDIBUS\\VID_0403+PID_6001+S2A\\0000",
                   u"HID\\MOUSE\\1", u"ROOT\\BARE\\0"}));
    EXPECT_EQ(scanned_instances(DIGCF_ALLCLASSES | DIGCF_PRESENT),
              (Ids{u(kBus), u"HID\\MOUSE\\1", u"ROOT\\BARE\\0"}));

    // One class, and one enumerator.
    HDEVINFO ports = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, 0);
    ASSERT_NE(ports, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    // The size has to be filled in before the first call; a wrong one is refused, as the misuse
    // test below shows.
    data.cbSize = sizeof(data);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(ports, 0, &data));
    EXPECT_TRUE(data.ClassGuid == GUID_DEVCLASS_PORTS);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(ports, 1, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(ports));
    // The enumerator is given in lower case and must still match both USB adapters, the plugged
    // and the unplugged one. The loop uses the count as its index and ends at the first failure.
    HDEVINFO usb = SetupDiGetClassDevsW(nullptr, u"usb", nullptr, DIGCF_ALLCLASSES);
    DWORD count = 0;
    while (SetupDiEnumDeviceInfo(usb, count, &data))
        ++count;
    EXPECT_EQ(count, 2u);
    SetupDiDestroyDeviceInfoList(usb);
    // Covers the sets opened by scanned_instances as well as the two opened here.
    EXPECT_EQ(manager().open_device_sets(), 0u);
}

TEST_F(SetupApiTest, EachChangeOfTheTreeShowsInTheNextSetWhileAnOpenSetKeepsItsDevices) {
    boot(sample_machine());
    // Opened before the first change and kept to the end, to show that a set holds the devices it
    // was made with.
    HDEVINFO open = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const Ids others = {u"HID\\MOUSE\\1", u"ROOT\\BARE\\0"};
    Ids with_bus = others;
    with_bus.insert(with_bus.begin(), u(kBus));
    Ids with_ports = with_bus;
    // Builds the order a set reports: letter 'A' goes to index 1, right behind the adapter, and
    // 'D' to index 4, ahead of the mouse.
    for (char letter : {'A', 'B', 'C', 'D'})
        with_ports.insert(with_ports.begin() + (letter - 'A') + 1,
                          u(port_id("S1", "6011", letter)));
    // The cases depend on their order, since each starts from the tree the one before left. After
    // the removal the ports are only phantoms and drop out of the present devices; re-enumeration
    // then brings back the adapter alone, because its driver is gone.
    struct Case {
        const char* change;
        std::function<bool()> make;
        Ids present;
    } cases[] = {
        {"unplug", [] { return sim::devices::unplug(u(kBus)); }, others},
        {"plug", [] { return sim::devices::plug(u(kBus)); }, with_bus},
        {"install",
         [&] { return update(u"USB\\VID_0403&PID_6011", package_file(u"ftdibus.inf")) == 0; },
         with_ports},
        {"removal",
         [&] {
             // The set that comes with the element belongs to the caller and is destroyed here
             // whether or not the removal succeeded.
             auto bus = element_of(u(kBus));
             const bool removed = SetupDiCallClassInstaller(DIF_REMOVE, bus.set, &bus.data);
             SetupDiDestroyDeviceInfoList(bus.set);
             return removed;
         },
         others},
        {"re-enumeration",
         [] {
             DEVINST root = 0;
             return CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
                    CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL) == CR_SUCCESS;
         },
         with_bus},
    };
    EXPECT_EQ(scanned_instances(DIGCF_ALLCLASSES | DIGCF_PRESENT), with_bus);
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make()) << c.change;
        EXPECT_EQ(scanned_instances(DIGCF_ALLCLASSES | DIGCF_PRESENT), c.present) << c.change;
    }
    // The set made first still has its five devices; the mouse's IDs read as ever.
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    EXPECT_TRUE(SetupDiEnumDeviceInfo(open, 4, &data));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(open, 5, &data));
    ASSERT_TRUE(SetupDiEnumDeviceInfo(open, 3, &data));
    // The mouse's data takes 14 bytes, five characters and two zeros at two bytes each, so 32 are
    // enough. Only the bytes up to the reported size are compared.
    BYTE ids[32] = {};
    DWORD required = 0;
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(open, &data, SPDRP_HARDWAREID, nullptr, ids,
                                                  sizeof(ids), &required));
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + required), multi_sz({u"HID\\M"}));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(open));
    // Lets the broadcasts caused by these changes finish before the fixture shuts the machine
    // down.
    manager().wait_for_broadcasts();
}

TEST_F(SetupApiTest, HardwareIdsAreAMultiStringWithItsSizeInBytes) {
    boot(sample_machine());
    auto bus = element_of(u(kBus));
    ASSERT_TRUE(bus);
    // The more specific ID comes first. The strings have 30 and 21 characters, so the size is (31
    // + 22 + 1) * 2 = 108 bytes.
    const auto expected = multi_sz({u"USB\\VID_0403&PID_6011&REV_0800", u"USB\\VID_0403&PID_6011"});

    DWORD type = 0, required = 0;
    // The usual size query: the call fails for lack of a buffer but must still report both the
    // size and the type.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bus.set, &bus.data, SPDRP_HARDWAREID, &type,
                                                   nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, expected.size());
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));

    // One byte short, then exactly the size: nothing is written past the size given.
    std::vector<uint8_t> buffer(expected.size() + 8, 0xCC);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bus.set, &bus.data, SPDRP_HARDWAREID, &type,
                                                   buffer.data(), required - 1, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xCC; }));
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(bus.set, &bus.data, SPDRP_HARDWAREID, &type,
                                                  buffer.data(), required, &required));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + expected.size(), buffer.end(),
                            [](uint8_t b) { return b == 0xCC; }));

    // Compatible IDs the same way; a device without IDs has no data.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bus.set, &bus.data, SPDRP_COMPATIBLEIDS, nullptr,
                                                   nullptr, 0, &required));
    // 24 and 12 characters, so (25 + 13 + 1) * 2 = 78 bytes.
    EXPECT_EQ(required, multi_sz({u"USB\\Class_FF&SubClass_FF", u"USB\\Class_FF"}).size());
    auto bare = element_of(u"ROOT\\BARE\\0");
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bare.set, &bare.data, SPDRP_HARDWAREID, nullptr,
                                                   nullptr, 0, &required));
    // A missing property is a different error from a buffer that is too small, so a caller can
    // tell that asking again with more room is pointless.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    for (auto* e : {&bus, &bare})
        SetupDiDestroyDeviceInfoList(e->set);
}

// Each case replaces one device's hardware-ID data with raw bytes and reads it twice: through
// scan(), which has to cope with broken terminators, and through the API, which must pass the
// bytes on unrepaired.
TEST_F(SetupApiTest, RawHardwareIdDataIsHandedOutExactlyAsTheFaultGivesIt) {
    std::string long_hex;
    for (int i = 0; i < 5000; ++i)
        long_hex += "4100";  // 5000 'A' without any terminator
    // For 41 00 42 00 43 the first added zero completes the 'C', giving "ABC". For 41 00 00 00 42
    // 00 the two zeros end "B". Data that starts with a zero character ends the walk at once, so
    // the 'A' behind it is not found.
    struct Case {
        const char* name;
        std::string hex;
        Ids walked;  // what a reader that adds two zero bytes finds
    } cases[] = {
        {"size 0", "", {}},
        {"odd byte count", "4100420043", {u"ABC"}},
        {"no final terminator", "410000004200", {u"A", u"B"}},
        {"empty first string", "00004100000000", {}},
        {"very long", long_hex, {std::u16string(5000, u'A')}},
    };
    json faults = {{"hardware_id_read", json::object()}};
    json list = json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string id = "ROOT\\RAW\\" + std::to_string(i);
        // The ordinary ID must not show up in the results, because the fault entry for the same
        // instance ID takes its place.
        list.push_back(device(id, {"IGNORED"}, "System"));
        faults["hardware_id_read"][id] = {{"raw", cases[i].hex}};
    }
    boot(list, faults);

    auto result = scan();
    // None of the malformed data may end the scan, and a device whose data yields no IDs still has
    // its place in the list.
    EXPECT_EQ(result.abandoned, 0u);
    ASSERT_EQ(result.devices.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(result.devices[i].ids, c.walked) << c.name;

        auto e = element_of(u"ROOT\\RAW\\" + sim::from_utf8(std::to_string(i)));
        const size_t size = c.hex.size() / 2;
        // Filled with an arbitrary value so that a reported size of 0 is known to have been
        // written by the call.
        DWORD required = 12345;
        BOOL fits = SetupDiGetDeviceRegistryPropertyW(e.set, &e.data, SPDRP_HARDWAREID, nullptr,
                                                      nullptr, 0, &required);
        EXPECT_EQ(required, size) << c.name;
        EXPECT_EQ(fits, size == 0) << c.name;  // no data fits in no buffer
        // The four spare bytes serve as a guard and also keep the buffer pointer from being null
        // when the size is 0.
        std::vector<uint8_t> buffer(size + 4, 0xCC);
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(e.set, &e.data, SPDRP_HARDWAREID, nullptr,
                                                      buffer.data(), required, &required))
            << c.name;
        // Two hex digits make one byte: for k = 1 in "4100" the digits start at 2 and give 00.
        for (size_t k = 0; k < size; ++k)
            ASSERT_EQ(buffer[k], std::stoi(c.hex.substr(2 * k, 2), nullptr, 16)) << c.name;
        EXPECT_TRUE(std::all_of(buffer.begin() + size, buffer.end(), [](uint8_t b) {
            return b == 0xCC;
        })) << c.name;
        SetupDiDestroyDeviceInfoList(e.set);
    }
}

// A failed read stops the scan but keeps the devices found so far. A set that cannot be made at
// all gives INVALID_HANDLE_VALUE, which is not null, so callers must compare with that value.
TEST_F(SetupApiTest, FaultsOfTheSetAndOfOneRead) {
    // A read failing with an unexpected error ends the program's scan at that device.
    json list = json::array();
    for (int i = 0; i < 7; ++i)
        list.push_back(
            device("ROOT\\DEV\\" + std::to_string(i), {"ID" + std::to_string(i)}, "System"));
    // The key is in lower case and still hits ROOT\DEV\4, so faults find their device without
    // regard to case. Error 31 is ERROR_GEN_FAILURE.
    boot(list, {{"hardware_id_read", {{"root\\dev\\4", {{"error", 31}}}}}});
    auto result = scan();
    EXPECT_EQ(result.abandoned, static_cast<DWORD>(ERROR_GEN_FAILURE));
    // Devices 0 to 3 were read before the failing one; 5 and 6 are not reached.
    EXPECT_EQ(result.devices.size(), 4u);
    // Ending early must not leak the scan's own set.
    EXPECT_EQ(manager().open_device_sets(), 0u);

    machine().faults().device_set_fails = true;
    SetLastError(0);
    EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(SetupApiTest, ErrorCodesOfMisuse) {
    boot(sample_machine());
    auto bus = element_of(u(kBus));
    // A second set over the same devices, so that one can be destroyed while the other stays
    // usable for the later checks.
    auto other = element_of(u(kBus));
    ASSERT_TRUE(bus);
    const HDEVINFO bogus = reinterpret_cast<HDEVINFO>(0x1234);
    SP_DEVINFO_DATA data = bus.data;
    SP_DEVINFO_DATA short_size = bus.data;
    short_size.cbSize = 28;
    SP_DEVINFO_DATA forged = bus.data;
    // Reserved ties an element to its place in the set. No set here has 99 devices, so this value
    // names no element although the rest of the structure is genuine.
    forged.Reserved = 99;
    BYTE buffer[8];
    DWORD required = 0;
    // Each call returns its success as a BOOL, and the ones that yield a handle compare it with
    // INVALID_HANDLE_VALUE for that. The lambdas capture by reference, so the sets must stay open
    // until the loop below has run.
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"no class and not all classes",
         [] {
             return SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT) !=
                    INVALID_HANDLE_VALUE;
         },
         ERROR_INVALID_PARAMETER},
        {"unknown flag",
         [] {
             return SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | 0x100) !=
                    INVALID_HANDLE_VALUE;
         },
         ERROR_INVALID_FLAGS},
        {"enum: unknown set", [&] { return SetupDiEnumDeviceInfo(bogus, 0, &data); },
         ERROR_INVALID_HANDLE},
        {"enum: wrong cbSize", [&] { return SetupDiEnumDeviceInfo(bus.set, 0, &short_size); },
         ERROR_INVALID_USER_BUFFER},
        {"enum: no element", [&] { return SetupDiEnumDeviceInfo(bus.set, 0, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"enum: past the end", [&] { return SetupDiEnumDeviceInfo(bus.set, 5, &data); },
         ERROR_NO_MORE_ITEMS},
        {"property: unknown set",
         [&] {
             return SetupDiGetDeviceRegistryPropertyW(bogus, &data, SPDRP_HARDWAREID, nullptr,
                                                      buffer, 8, &required);
         },
         ERROR_INVALID_HANDLE},
        {"property: element of another set",
         [&] {
             return SetupDiGetDeviceRegistryPropertyW(other.set, &forged, SPDRP_HARDWAREID, nullptr,
                                                      buffer, 8, &required);
         },
         ERROR_INVALID_PARAMETER},
        {"property: unknown property",
         [&] {
             return SetupDiGetDeviceRegistryPropertyW(bus.set, &data, 0x1000, nullptr, buffer, 8,
                                                      &required);
         },
         ERROR_INVALID_REG_PROPERTY},
        {"property: a size without a buffer",
         [&] {
             // A null buffer is accepted only together with size 0, the size query; with size 8 it
             // is an error of its own.
             return SetupDiGetDeviceRegistryPropertyW(bus.set, &data, SPDRP_HARDWAREID, nullptr,
                                                      nullptr, 8, &required);
         },
         ERROR_INVALID_USER_BUFFER},
        {"property: one the device lacks",
         [&] {
             return SetupDiGetDeviceRegistryPropertyW(bus.set, &data, SPDRP_FRIENDLYNAME, nullptr,
                                                      buffer, 8, &required);
         },
         ERROR_INVALID_DATA},
        {"installer: unknown set",
         [&] { return SetupDiCallClassInstaller(DIF_REMOVE, bogus, &data); }, ERROR_INVALID_HANDLE},
        {"installer: another function",
         [&] { return SetupDiCallClassInstaller(DIF_PROPERTIES, bus.set, &data); },
         ERROR_DI_DO_DEFAULT},
        {"installer: removal without a device",
         [&] { return SetupDiCallClassInstaller(DIF_REMOVE, bus.set, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"destroy: unknown set", [&] { return SetupDiDestroyDeviceInfoList(bogus); },
         ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Reset before each call so that a case cannot pass on the error of the one before.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(bus.set));
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(bus.set));  // a set is destroyed once
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A set used just now and destroyed, here or on another thread, names nothing any more.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(bus.set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The successful use just before makes sure the failure below comes from the destruction and
    // not from a handle that was bad all along.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(other.set, 0, &data));
    // Joining at once guarantees that the set is gone before the next line uses it.
    std::thread([&] { SetupDiDestroyDeviceInfoList(other.set); }).join();
    EXPECT_FALSE(SetupDiEnumDeviceInfo(other.set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Nor does a set of a process that has ended, in the next one.
    TearDown();
    boot(sample_machine());
    // Left open on purpose: the machine ends with the set still in use, and the old handle must
    // not reach a set of the next one.
    HDEVINFO earlier = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(earlier, 0, &data));
    TearDown();
    boot(sample_machine());
    EXPECT_FALSE(SetupDiEnumDeviceInfo(earlier, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Follows the tree through removal, re-enumeration, a save and reload, and a new installation. The
// rule behind it is that ports outlive their adapter, keeping driver and COM name, and are present
// only while the adapter has its bus driver.
TEST_F(SetupApiTest, RemovalTakesTheDeviceAndLeavesItsChildrenBehindAsPhantoms) {
    boot(installed_machine());
    auto bus = element_of(u(kBus));
    ASSERT_TRUE(bus);
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, bus.set, &bus.data));
    ASSERT_TRUE(manager().wait_for_broadcasts());
    // The names are announced as removed one by one in port order, followed by a single change of
    // the tree.
    EXPECT_EQ(broadcast_log(manager().broadcasts()),
              (std::vector<std::string>{"removal COM4", "removal COM5", "removal COM6",
                                        "removal COM7", "nodes"}));
    // The element now names a device that is gone; the walk of the set goes on.
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bus.set, &bus.data, SPDRP_HARDWAREID, nullptr,
                                                   nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, bus.set, &bus.data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
    // Its ports, next in the set, stay behind as phantoms whose properties can still be read.
    SP_DEVINFO_DATA port{};
    port.cbSize = sizeof(port);
    // The element's Reserved value serves as the index where the walk resumes, so it must already
    // lie past the removed adapter and still fit the unchanged set.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(bus.set, static_cast<DWORD>(bus.data.Reserved), &port));
    BYTE ids[128] = {};
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(bus.set, &port, SPDRP_HARDWAREID, nullptr, ids,
                                                  sizeof(ids), &required));
    // Building the string from a pointer stops at the first zero, so only the first ID is
    // compared.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ids)),
              u"FTDIBUS\\COMPORT&VID_0403&PID_6011");
    SetupDiDestroyDeviceInfoList(bus.set);

    // The unplugged adapter's removal is for good; its port stays behind too.
    auto phantom = element_of(u(kPhantomBus));
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, phantom.set, &phantom.data));
    SetupDiDestroyDeviceInfoList(phantom.set);
    // In the order a set lists them: the ports keep the places they had although both adapters are
    // gone.
    const Ids ports = {
        u"FTDIBUS\\VID_0403+PID_6011+S1A\\0000", u"FTDIBUS\\VID_0403+PID_6011+S1B\\0000",
        u"FTDIBUS\\VID_0403+PID_6011+S1C\\0000", u"FTDIBUS\\VID_0403+PID_6011+S1D\\0000",
        u"FTDIBUS\\VID_0403+PID_6001+S2A\\0000"};
    Ids expected = ports;
    expected.insert(expected.end(), {u"HID\\MOUSE\\1", u"ROOT\\BARE\\0"});
    EXPECT_EQ(scanned_instances(), expected);
    EXPECT_EQ(scanned_instances(DIGCF_ALLCLASSES | DIGCF_PRESENT),
              (Ids{u"HID\\MOUSE\\1", u"ROOT\\BARE\\0"}));
    // Being left behind changes only the presence; the driver and the COM name have to survive for
    // the ports to return under their old names.
    for (const auto& id : ports) {
        auto view = manager().find(id);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->present);
        EXPECT_TRUE(view->driver);
        EXPECT_TRUE(view->com_name);
    }

    // Re-enumeration brings back the present adapter, without its driver; its ports stay
    // phantoms until the bus driver is installed again.
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    EXPECT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL), CR_SUCCESS);
    // The adapter returns to its former place ahead of its ports, not to the end of the list.
    expected.insert(expected.begin(), u(kBus));
    EXPECT_EQ(scanned_instances(), expected);
    auto view = manager().find(u(kBus));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->driver, std::nullopt);
    // Nothing is plugged in that re-enumeration could find again, so the unplugged adapter stays
    // away.
    EXPECT_FALSE(manager().find(u(kPhantomBus)));
    // A second re-enumeration finds nothing to bring back and changes nothing.
    ASSERT_TRUE(manager().wait_for_broadcasts());
    // The count is taken only after pending broadcasts are delivered; otherwise a late one from
    // the first re-enumeration would look like an effect of the second.
    auto before = manager().broadcasts().size();
    EXPECT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL), CR_SUCCESS);
    ASSERT_TRUE(manager().wait_for_broadcasts());
    EXPECT_EQ(manager().broadcasts().size(), before);

    // The machine file keeps the phantoms; it opens again as it was written.
    machine().save();
    std::ifstream in(machine().machine_file());
    auto written = json::parse(in)["devices"];
    // The four entries are the adapter with its ports nested inside, the orphaned port, the mouse
    // and the bare device. A port whose adapter is gone for good has no parent to be stored under
    // and moves to the top level.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0]["instance_id"], kBus);
    // The missing driver is written as an explicit null.
    EXPECT_EQ(written[0]["driver"], nullptr);
    EXPECT_EQ(written[0]["children"][0]["left_behind"], true);
    EXPECT_EQ(written[0]["children"][0]["com_name"], "COM4");
    EXPECT_EQ(written[1]["instance_id"], "FTDIBUS\\VID_0403+PID_6001+S2A\\0000");
    EXPECT_EQ(written[1]["left_behind"], true);
    TearDown();
    // Booting from the saved list shows that the file carries the whole state, the left-behind
    // ports included.
    boot(written);
    EXPECT_EQ(scanned_instances(), expected);

    // Its driver installed again, the adapter exposes its ports again, with their names.
    BOOL reboot = FALSE;
    ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USB\\VID_0403&PID_6011",
                                                   package_file(u"ftdibus.inf").c_str(),
                                                   INSTALLFLAG_FORCE, &reboot));
    ASSERT_TRUE(manager().wait_for_broadcasts());
    // The new boot starts with an empty broadcast list. The ports already have drivers and names,
    // so the bus driver alone makes them arrive, without an update of the port driver.
    EXPECT_EQ(broadcast_log(manager().broadcasts()),
              (std::vector<std::string>{"arrival COM4", "arrival COM5", "arrival COM6",
                                        "arrival COM7", "nodes"}));
    EXPECT_TRUE(manager().find(ports[0])->present);
}

// Both cases must fail without touching the tree, but for different reasons: missing rights also
// block re-enumeration, while the removal fault affects removal only.
TEST_F(SetupApiTest, RemovalNeedsElevationAndHonoursItsFault) {
    struct Case {
        const char* name;
        bool elevated;
        json faults;
        DWORD error;
    } cases[] = {
        {"not elevated", false, json::object(), ERROR_ACCESS_DENIED},
        {"remove_error fault", true, {{"remove_error", 0xE0000219}}, 0xE0000219},
    };
    for (const auto& c : cases) {
        boot(installed_machine(), c.faults, c.elevated);
        auto bus = element_of(u(kBus));
        EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, bus.set, &bus.data)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        SetupDiDestroyDeviceInfoList(bus.set);
        // Nine devices: two adapters, four ports of the first and one of the second, the mouse and
        // the bare device.
        EXPECT_EQ(scanned_instances().size(), 9u) << c.name;  // nothing was removed
        DEVINST root = 0;
        CM_Locate_DevNodeW(&root, nullptr, 0);
        EXPECT_EQ(CM_Reenumerate_DevNode(root, 0), c.elevated ? CR_SUCCESS : CR_ACCESS_DENIED);
        TearDown();
    }
}

TEST_F(SetupApiTest, ConfigurationManagerNodes) {
    boot(sample_machine(), {{"locate_root_fails", true}});
    // Starts with an arbitrary value so that the check for 0 shows the failed call clears its
    // output.
    DEVINST node = 77;
    EXPECT_EQ(CM_Locate_DevNodeW(&node, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(node, 0u);
    machine().faults().locate_root_fails = false;
    // Null, the empty string and the root's own ID all locate the root. An unplugged device is
    // found only with the phantom flag. The ports of an adapter that never had its driver are
    // unknown even then, since they were not in the tree before.
    struct Case {
        const char16_t* id;
        ULONG flags;
        CONFIGRET result;
    } cases[] = {
        {nullptr, CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
        {u"", CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
        {u"HTREE\\ROOT\\0", CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
        {u"usb\\vid_0403&pid_6011\\s1", CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
        {u"USB\\VID_0403&PID_6001\\S2", CM_LOCATE_DEVNODE_NORMAL, CR_NO_SUCH_DEVNODE},
        {u"USB\\VID_0403&PID_6001\\S2", CM_LOCATE_DEVNODE_PHANTOM, CR_SUCCESS},
        {u"FTDIBUS\\VID_0403+PID_6011+S1A\\0000", CM_LOCATE_DEVNODE_PHANTOM, CR_NO_SUCH_DEVNODE},
        {u"NO\\SUCH\\DEVICE", CM_LOCATE_DEVNODE_NORMAL, CR_NO_SUCH_DEVNODE},
        {nullptr, 0x100, CR_INVALID_FLAG},
    };
    for (const auto& c : cases) {
        // The function takes a pointer to non-const characters, so the ID is copied into a string
        // of its own. The null case is still passed on as null, which keeps it distinct from the
        // empty ID.
        std::u16string id = c.id ? c.id : u"";
        EXPECT_EQ(CM_Locate_DevNodeW(&node, c.id ? id.data() : nullptr, c.flags), c.result)
            << sim::to_utf8(id);
    }
    EXPECT_EQ(CM_Locate_DevNodeW(nullptr, nullptr, 0), CR_INVALID_POINTER);
    DEVINST root = 0, parent = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, 0), CR_SUCCESS);
    std::u16string bus = u(kBus);
    ASSERT_EQ(CM_Locate_DevNodeW(&node, bus.data(), 0), CR_SUCCESS);
    // The adapter stands at the top level of the machine's list, so its parent is the root node
    // located just above.
    EXPECT_EQ(CM_Get_Parent(&parent, node, 0), CR_SUCCESS);
    EXPECT_EQ(parent, root);
    EXPECT_EQ(CM_Reenumerate_DevNode(0xBAD, CM_REENUMERATE_NORMAL), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Reenumerate_DevNode(root, 0x80), CR_INVALID_FLAG);
    // Re-enumeration is not limited to the root; the adapter's own node is accepted too.
    EXPECT_EQ(CM_Reenumerate_DevNode(node, CM_REENUMERATE_NORMAL), CR_SUCCESS);
}
