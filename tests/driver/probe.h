// A dialog object without a window that opens the scan and the progress logic to the tests.
#pragma once

#include <windows.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Driver.h"
#include "OrvellInstallDlg.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "test_support.h"

class ProbeDialog : public COrvellInstallDlg {
public:
    std::vector<std::u16string> matched;

    void Record(LPWSTR pszHardwareId, HDEVINFO, PSP_DEVINFO_DATA, LPCWSTR) {
        matched.push_back(pszHardwareId);
    }
    void Scan(const HARDWARE_ID_TABLE& table, BOOL bExitTraceWithoutSet = TRUE) {
        DEVICE_PASS pass = {u"Probe", &table, static_cast<HARDWARE_ID_ACTION>(&ProbeDialog::Record),
                            NULL, bExitTraceWithoutSet};
        HardwareIdScan(pass, NULL);
    }
    LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    }
    using COrvellInstallDlg::Install_Parallel;
};

// A machine in a temporary folder from a machine.json text, and a process over it.
class MachineFixture {
public:
    explicit MachineFixture(const std::string& machine_json) {
        auto dir = dir_.path() / "machine";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "machine.json") << machine_json;
        machine_ = sim::devices::open_machine(dir);
        scope_ = std::make_unique<sim::ProcessScope>(
            sim::ProcessOptions{.machine = machine_, .elevated = true});
    }
    sim::Process& process() { return scope_->process(); }
    // The host folder of a Windows path on the machine.
    std::filesystem::path host(std::u16string_view windows_path) {
        return *process().files().to_host(windows_path);
    }
    std::vector<std::u16string> trace() {
        std::vector<std::u16string> lines;
        for (const auto& line : process().debug_output().lines())
            lines.push_back(line.text);
        return lines;
    }

private:
    testing_support::TempDir dir_;
    std::shared_ptr<sim::Machine> machine_;
    std::unique_ptr<sim::ProcessScope> scope_;
};
