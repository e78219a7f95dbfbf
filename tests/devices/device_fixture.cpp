#include "device_fixture.h"

#include <dbt.h>
#include <newdev.h>

#include <fstream>
#include <sstream>

#include "sim/unicode.h"

namespace fs = std::filesystem;

namespace devices_test {

json device(const std::string& instance_id, std::vector<std::string> hardware_ids,
            const std::string& cls, bool present, json children) {
    json d = {{"instance_id", instance_id},
              {"hardware_ids", hardware_ids},
              {"class", cls},
              {"present", present},
              {"driver", nullptr}};
    if (!children.empty())
        d["children"] = std::move(children);
    return d;
}

std::string port_id(const std::string& serial, const std::string& pid, char letter) {
    return "FTDIBUS\\VID_0403+PID_" + pid + "+" + serial + letter + "\\0000";
}

json ftdi_adapter(const std::string& serial, const std::string& pid, int ports, bool present) {
    json children = json::array();
    for (int i = 0; i < ports; ++i)
        children.push_back(device(port_id(serial, pid, static_cast<char>('A' + i)),
                                  {"FTDIBUS\\COMPORT&VID_0403&PID_" + pid}, "Ports", present));
    json bus = device("USB\\VID_0403&PID_" + pid + "\\" + serial,
                      {"USB\\VID_0403&PID_" + pid + "&REV_0800", "USB\\VID_0403&PID_" + pid}, "USB",
                      present, std::move(children));
    bus["compatible_ids"] = {"USB\\Class_FF&SubClass_FF", "USB\\Class_FF"};
    return bus;
}

void MachineTest::boot(const json& devices, const json& faults, bool elevated) {
    auto dir = dir_.path() / "machine";
    package_ = dir_.path() / "package";
    fs::remove_all(dir);
    fs::remove_all(package_);
    fs::create_directories(dir);
    json file = {{"user", {{"admin", true}}}, {"devices", devices}, {"faults", faults}};
    std::ofstream(dir / "machine.json") << file.dump(2);
    machine_ = sim::devices::open_machine(dir);
    fs::create_directories(package_);
    for (const auto& entry : fs::directory_iterator(VELMORA_FTDI_PACKAGE))
        fs::copy_file(entry.path(), package_ / entry.path().filename());
    scope_ = std::make_unique<sim::ProcessScope>(sim::ProcessOptions{
        .machine = machine_, .elevated = elevated, .current_directory = package_});
}

void MachineTest::TearDown() {
    if (scope_)
        sim::DeviceManager::current().shutdown();
    scope_.reset();
    machine_.reset();
}

std::u16string MachineTest::package_file(const char16_t* name) const {
    return sim::Process::current().files().to_windows(package_) + u"\\" + name;
}

fs::path MachineTest::host(const std::u16string& windows_path) const {
    return sim::Process::current().files().to_host(windows_path).value_or(fs::path());
}

bool MachineTest::exists(const std::u16string& windows_path) const {
    return sim::Process::current().files().exists(windows_path);
}

std::string MachineTest::read(const std::u16string& windows_path) const {
    return sim::Process::current().files().read_file(windows_path).value_or("<missing>");
}

void MachineTest::write(const std::u16string& windows_path, const std::string& text) const {
    ASSERT_TRUE(sim::Process::current().files().write_file(windows_path, text));
}

DWORD MachineTest::update(const std::u16string& hardware_id, const std::u16string& inf,
                          BOOL* reboot) {
    BOOL local = FALSE;
    SetLastError(0xDEAD);
    if (UpdateDriverForPlugAndPlayDevicesW(nullptr, hardware_id.c_str(), inf.c_str(),
                                           INSTALLFLAG_FORCE, reboot ? reboot : &local))
        return 0;
    return GetLastError();
}

Scan scan(DWORD flags) {
    Scan result;
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE) {
        result.abandoned = GetLastError();
        return result;
    }
    SP_DEVINFO_DATA data;
    data.cbSize = sizeof(data);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &data); ++index) {
        WCHAR id[MAX_PATH] = {};
        SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_PATH, nullptr);
        ScannedDevice device{id, {}};
        std::vector<uint8_t> buffer;
        DWORD given = 0, size = 0, type = 0;
        bool has_ids = true;
        while (!SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, &type,
                                                  buffer.empty() ? nullptr : buffer.data(), given,
                                                  &size)) {
            DWORD error = GetLastError();
            if (error == ERROR_INVALID_DATA) {
                has_ids = false;
                break;
            }
            if (error != ERROR_INSUFFICIENT_BUFFER) {
                result.abandoned = error;
                SetupDiDestroyDeviceInfoList(set);
                return result;
            }
            buffer.assign(size + 2 + (size & 1), 0);
            given = size;
        }
        if (has_ids && !buffer.empty()) {
            const uint8_t* end = buffer.data() + size;
            for (auto* p = reinterpret_cast<const WCHAR*>(buffer.data());
                 reinterpret_cast<const uint8_t*>(p) < end && *p; p += lstrlenW(p) + 1)
                device.ids.emplace_back(p);
        }
        result.devices.push_back(std::move(device));
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

std::vector<std::u16string> scanned_instances(DWORD flags) {
    std::vector<std::u16string> ids;
    for (const auto& d : scan(flags).devices)
        ids.push_back(d.instance_id);
    return ids;
}

Element element_of(const std::u16string& instance_id, DWORD flags) {
    Element element;
    element.set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, flags);
    if (element.set == INVALID_HANDLE_VALUE)
        return element;
    SP_DEVINFO_DATA data;
    data.cbSize = sizeof(data);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(element.set, index, &data); ++index) {
        WCHAR id[MAX_PATH] = {};
        SetupDiGetDeviceInstanceIdW(element.set, &data, id, MAX_PATH, nullptr);
        if (sim::iequals(id, instance_id)) {
            element.data = data;
            break;
        }
    }
    return element;
}

BroadcastWindow::BroadcastWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = u"DeviceBroadcastWindow";
    RegisterClassExW(&wc);  // a second registration in the same process fails harmlessly
    hwnd_ = CreateWindowExW(0, u"DeviceBroadcastWindow", u"devices", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                            100, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

BroadcastWindow::~BroadcastWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

LRESULT CALLBACK BroadcastWindow::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DEVICECHANGE) {
        auto* self = reinterpret_cast<BroadcastWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            Event event{wParam, 0, 0, {}, GetCurrentThreadId()};
            if (lParam) {
                const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
                event.devicetype = header->dbch_devicetype;
                event.size = header->dbch_size;
                if (header->dbch_devicetype == DBT_DEVTYP_PORT)
                    event.name = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(lParam)->dbcp_name;
            }
            self->events_.push_back(std::move(event));
        }
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool BroadcastWindow::pump_broadcasts() {
    auto& manager = sim::DeviceManager::current();
    return testing_support::pump_until(
        [&] { return manager.wait_for_broadcasts(std::chrono::milliseconds(0)); });
}

std::vector<std::string> BroadcastWindow::log() const {
    std::vector<std::string> out;
    for (const auto& e : events_) {
        if (e.code == DBT_DEVNODES_CHANGED) {
            out.push_back("nodes");
        } else {
            out.push_back(std::string(e.code == DBT_DEVICEARRIVAL ? "arrival " : "removal ") +
                          sim::to_utf8(e.name));
        }
    }
    return out;
}

std::vector<std::string> broadcast_log(const std::vector<sim::DeviceBroadcast>& broadcasts) {
    std::vector<std::string> out;
    for (const auto& b : broadcasts) {
        switch (b.kind) {
            case sim::DeviceBroadcast::Kind::port_arrival:
                out.push_back("arrival " + sim::to_utf8(b.port));
                break;
            case sim::DeviceBroadcast::Kind::port_removal:
                out.push_back("removal " + sim::to_utf8(b.port));
                break;
            case sim::DeviceBroadcast::Kind::nodes_changed:
                out.push_back("nodes");
                break;
        }
    }
    return out;
}

}  // namespace devices_test
