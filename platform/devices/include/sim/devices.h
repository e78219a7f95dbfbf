// The simulated machine's devices: the device tree behind SetupAPI, the configuration manager and
// newdev, the hardware events of the scripted user, and the device-change broadcasts.
//
// Broadcasts: every change of the tree queues its WM_DEVICECHANGE messages (port arrivals and
// removals, then DBT_DEVNODES_CHANGED) for the machine's own broadcast thread, which sends them in
// order to every top-level window. The call that caused them returns as soon as they are queued,
// before they are delivered: a window sees them later, on its own thread. Use
// DeviceManager::wait_for_broadcasts() to wait until they have been handled (not from a thread
// whose windows are to receive them: that thread must keep handling messages meanwhile).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.h"
#include "sim/process.h"

namespace sim {

// One broadcast of the machine: a port's arrival or removal, or a change of the device tree.
struct DeviceBroadcast {
    enum class Kind { port_arrival, port_removal, nodes_changed };
    Kind kind;
    std::u16string port;  // the COM name, for port events
    int64_t t_ms = 0;     // when it was delivered, from the process's start

    WPARAM event() const;  // DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE or DBT_DEVNODES_CHANGED
};

// A device of the tree as tests and the scripted user see it.
struct DeviceView {
    std::u16string instance_id;
    std::u16string parent_id;  // empty at the top level
    std::vector<std::u16string> hardware_ids;
    std::vector<std::u16string> compatible_ids;
    std::u16string class_name;
    bool present = false;  // plugged in now (and so is every parent)
    bool listed = false;   // in the device tree: its parents have drivers, no removal took it
    std::optional<std::u16string> driver;
    std::optional<std::u16string> com_name;
    DWORD devinst = 0;
};

// One call of UpdateDriverForPlugAndPlayDevicesW as newdev received it, and its outcome.
struct DriverUpdateRecord {
    HWND parent = nullptr;
    std::u16string hardware_id;
    std::u16string inf_path;
    DWORD flags = 0;
    bool reboot_place_given = false;  // a place for the reboot-required answer was handed over
    bool reboot_place_false = false;  // ... and it held FALSE when the call was made
    DWORD error = 0;                  // the call's last error; 0 when it succeeded
    DWORD thread = 0;
    int64_t t_ms = 0;
};

// The device subsystem of a process: the API over the machine's device tree (Machine::devices()),
// which the machine writes back as the subsystem left it.
class DeviceManager : public Subsystem {
public:
    explicit DeviceManager(Process& process);
    ~DeviceManager() override;
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    static DeviceManager& current();

    // Hardware events of the scripted user; false for an unknown instance id. Plugging makes the
    // device and its children present; unplugging makes them phantoms.
    bool plug(std::u16string_view instance_id);
    bool unplug(std::u16string_view instance_id);

    // Every device of the machine, listed or not, parents before their children.
    std::vector<DeviceView> devices() const;
    std::optional<DeviceView> find(std::u16string_view instance_id) const;

    // Waits until every queued broadcast has been handled by every top-level window; false when
    // the limit passed first.
    bool wait_for_broadcasts(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The broadcasts delivered so far, in order.
    std::vector<DeviceBroadcast> broadcasts() const;
    // Stops the broadcast thread; what is still queued is dropped. The entry point calls it before
    // the process's windows and subsystems go; the destructor does it too.
    void shutdown();

    // Device information sets not yet destroyed.
    size_t open_device_sets() const;
    // The driver updates asked of newdev so far, in order.
    std::vector<DriverUpdateRecord> driver_updates() const;

    class Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

namespace devices {

// The device subsystem's state of a machine's devices, built from the machine file's description
// (which the machine has read and checked).
std::unique_ptr<DeviceState> device_state(std::vector<DeviceDescription> devices);

// The scripted user's hardware events on the current process's machine.
bool plug(std::u16string_view instance_id);
bool unplug(std::u16string_view instance_id);

// A device list of `count` devices for large machines (benchmarks): FTDI four-port adapters with
// their ports, single-port adapters, and other makers' devices, in a fixed mix. Cheap to build.
nlohmann::json sample_device_list(size_t count);

// The built-in default machine: its machine file and the files of its drive C: (INF copies with
// their .pnf companions, the FTDI driver files of an earlier install and a few others), written
// below drive_c (the host folder of C:) for the Windows directory given.
std::string default_machine_json();
void write_default_machine_files(const std::filesystem::path& drive_c,
                                 std::u16string_view windows_directory = u"C:\\Windows");

// What the machine needs of this subsystem (sim/machine.h), and the machine opened with it: see
// Machine::open and Machine::open_shared.
const DeviceModel& device_model();
std::shared_ptr<Machine> open_machine(const std::filesystem::path& dir);
std::shared_ptr<Machine> open_shared_machine(const std::filesystem::path& dir);

}  // namespace devices
}  // namespace sim
