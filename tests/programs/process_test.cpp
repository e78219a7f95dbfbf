// CreateProcessW: the machine's programs run as separate host processes and are not waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <fstream>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/programs.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::utf8;
using testing_support::wait_until;

namespace {

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = sim::devices::open_machine(tmp_.path() / "machine");
        touch(inf() / "oem1.inf");
        touch(inf() / "oem1.pnf");
        touch(inf() / "oem2.inf");
    }

    fs::path inf() const { return machine_->drive_c() / "Windows" / "inf"; }

    sim::ProcessOptions options(bool elevated) {
        return {.machine = machine_, .elevated = elevated, .current_directory = inf()};
    }

    // Starts a command line; the handles are closed by the caller.
    BOOL start(const char16_t* application, std::u16string command_line, bool hidden,
               PROCESS_INFORMATION& info) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (hidden) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = 0;  // SW_HIDE
        }
        info = {};
        return CreateProcessW(application, command_line.data(), nullptr, nullptr, FALSE,
                              CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    }

    TempDir tmp_;
    std::shared_ptr<sim::Machine> machine_;
};

}  // namespace

TEST_F(Processes, AStartedProgramRunsApartAndIsNotWaitedFor) {
    sim::ProcessScope scope(options(true));
    PROCESS_INFORMATION info;
    ASSERT_TRUE(
        start(u"C:\\Windows\\System32\\cmd.exe", u"cmd.exe /c timeout /t 60 /nobreak", true, info))
        << GetLastError();

    // Back at once, with the child still in its 60-second wait, in a host process of its own.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD pid = GetProcessId(info.hProcess);
    EXPECT_EQ(pid, info.dwProcessId);
    EXPECT_NE(pid, GetCurrentProcessId());
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);

    auto starts = scope->subsystem<sim::ProcessStarts>().list();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].path, u"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(starts[0].command_line, u"cmd.exe /c timeout /t 60 /nobreak");
    EXPECT_EQ(starts[0].show, "hide");
    EXPECT_EQ(starts[0].thread, GetCurrentThreadId());

    EXPECT_TRUE(TerminateProcess(info.hProcess, 7));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(info.hThread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(TerminateProcess(info.hProcess, 8));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
}

TEST_F(Processes, AStartedProgramActsOnTheMachinesFiles) {
    sim::ProcessScope scope(options(true));
    PROCESS_INFORMATION info;
    // No application name: the program is found by the command line's first word.
    ASSERT_TRUE(start(nullptr,
                      u"cmd /c del /q oem1.inf \"C:\\Windows\\INF\\OEM1.PNF\" & exit /b 260", false,
                      info))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 260u);
    EXPECT_FALSE(fs::exists(inf() / "oem1.inf"));
    EXPECT_FALSE(fs::exists(inf() / "oem1.pnf"));
    EXPECT_TRUE(fs::exists(inf() / "oem2.inf"));
    auto starts = scope->subsystem<sim::ProcessStarts>().list();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].path, u"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(starts[0].show, "show");
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

TEST_F(Processes, AStartedProgramHasItsParentsElevation) {
    sim::ProcessScope scope(options(false));
    PROCESS_INFORMATION info;
    ASSERT_TRUE(
        start(u"C:\\Windows\\System32\\cmd.exe", u"cmd.exe /c del /q oem2.inf", true, info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(fs::exists(inf() / "oem2.inf"));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

TEST_F(Processes, WhatCannotBeStartedFailsWithThePlatformsCodes) {
    touch(machine_->drive_c() / "Windows" / "System32" / "drivers" / "ftdibus.sys");
    struct Case {
        const char16_t* application;
        const char16_t* command_line;
        DWORD error;
    } cases[] = {
        {u"C:\\Windows\\System32\\notepad.exe", u"notepad.exe", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\cmd.exe", u"cmd.exe /c exit", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\System32\\drivers\\ftdibus.sys", u"x", ERROR_BAD_EXE_FORMAT},
        {u"C:\\NoSuchDir\\cmd.exe", u"cmd.exe", ERROR_PATH_NOT_FOUND},
        {nullptr, u"notepad /c exit", ERROR_FILE_NOT_FOUND},
    };
    sim::ProcessScope scope(options(true));
    for (const auto& c : cases) {
        PROCESS_INFORMATION info;
        EXPECT_FALSE(start(c.application, c.command_line, true, info)) << utf8(c.command_line);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.command_line);
    }
    machine_->faults().process_start_fails = true;
    PROCESS_INFORMATION info;
    EXPECT_FALSE(start(u"C:\\Windows\\System32\\cmd.exe", u"cmd.exe /c exit", true, info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(scope->subsystem<sim::ProcessStarts>().list().empty());
    EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x12345678), nullptr));
    DWORD code;
    EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x12345678), &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Processes, AProgramThatOutlivesItsStarterKeepsNeitherItNorTheMachineBusy) {
    auto dir = tmp_.path() / "other";
    DWORD pid = 0;
    {
        auto machine = sim::devices::open_machine(dir);
        sim::ProcessScope scope(
            {.machine = machine, .elevated = true, .current_directory = machine->drive_c()});
        PROCESS_INFORMATION info;
        ASSERT_TRUE(
            start(u"C:\\Windows\\System32\\cmd.exe", u"cmd.exe /c timeout /t 60", true, info));
        pid = info.dwProcessId;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    // The starter has let go of everything while the child still runs: the next program may
    // have the machine.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
    EXPECT_NO_THROW(sim::devices::open_machine(dir));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}
