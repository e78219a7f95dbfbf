// A machine booted into a process for the device tests, builders of device lists, a scan that reads
// hardware IDs the way the program does, and a top-level window that records device broadcasts.
#pragma once

#include <gtest/gtest.h>
#include <setupapi.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "test_support.h"

namespace devices_test {

using nlohmann::json;

json device(const std::string& instance_id, std::vector<std::string> hardware_ids,
            const std::string& cls, bool present = true, json children = json::array());
// An FTDI adapter USB\VID_0403&PID_<pid>\<serial> with REV and compatible IDs, and its ports.
json ftdi_adapter(const std::string& serial, const std::string& pid = "6011", int ports = 4,
                  bool present = true);
std::string port_id(const std::string& serial, const std::string& pid, char letter);

class MachineTest : public ::testing::Test {
protected:
    // Writes machine.json, copies the sample package into a folder of its own, opens the machine
    // and boots a process in the package's folder.
    void boot(const json& devices, const json& faults = json::object(), bool elevated = true);
    void TearDown() override;

    sim::DeviceManager& manager() { return sim::DeviceManager::current(); }
    sim::Machine& machine() { return *machine_; }
    // The package's folder on the host and the Windows path of one of its files.
    const std::filesystem::path& package() const { return package_; }
    std::u16string package_file(const char16_t* name) const;
    // The host path of a Windows path on the machine.
    std::filesystem::path host(const std::u16string& windows_path) const;
    bool exists(const std::u16string& windows_path) const;
    std::string read(const std::u16string& windows_path) const;
    void write(const std::u16string& windows_path, const std::string& text) const;

    // Installs a driver as the program does; the last error on failure, 0 on success.
    DWORD update(const std::u16string& hardware_id, const std::u16string& inf,
                 BOOL* reboot = nullptr);

    testing_support::TempDir dir_;
    std::filesystem::path package_;
    std::shared_ptr<sim::Machine> machine_;
    std::unique_ptr<sim::ProcessScope> scope_;
};

// One device of a scan: its instance id and the hardware-ID strings the walk found.
struct ScannedDevice {
    std::u16string instance_id;
    std::vector<std::u16string> ids;
};
struct Scan {
    std::vector<ScannedDevice> devices;
    DWORD abandoned = 0;  // the unexpected read error that ended the scan, 0 when none
};
// Builds a set, reads each element's hardware IDs into a buffer of the reported size plus two
// zero bytes and walks the strings up to the reported end, then destroys the set.
Scan scan(DWORD flags = DIGCF_ALLCLASSES);
std::vector<std::u16string> scanned_instances(DWORD flags = DIGCF_ALLCLASSES);

// The first element of a fresh set whose device has this instance id; the set stays open.
struct Element {
    HDEVINFO set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA data{};
    explicit operator bool() const { return set != INVALID_HANDLE_VALUE && data.DevInst != 0; }
};
Element element_of(const std::u16string& instance_id, DWORD flags = DIGCF_ALLCLASSES);

// A top-level window of the calling thread that records the WM_DEVICECHANGE it receives.
class BroadcastWindow {
public:
    struct Event {
        WPARAM code;
        DWORD devicetype;  // 0 without a record
        DWORD size;
        std::u16string name;
        DWORD thread;  // the thread that handled it
    };
    BroadcastWindow();
    ~BroadcastWindow();
    HWND hwnd() const { return hwnd_; }
    // Handles messages until the machine's broadcasts have all been delivered.
    bool pump_broadcasts();
    const std::vector<Event>& events() const { return events_; }
    // "arrival COM4", "removal COM3", "nodes": the events as text, in order.
    std::vector<std::string> log() const;

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::vector<Event> events_;
};

std::vector<std::string> broadcast_log(const std::vector<sim::DeviceBroadcast>& broadcasts);

}  // namespace devices_test
