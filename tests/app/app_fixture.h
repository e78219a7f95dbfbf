// Runs the program in-process on a thread of its own, over a machine in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "OrvellInstallDlg.h"
#include "sim/entry.h"
#include "test_support.h"

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program; without steps it waits for the test to act as its user.
    void start(const std::string& machine_json = R"({"devices": []})",
               const std::string& steps = "");
    // Ends the dialog with its close box and waits for the program to end.
    int close_and_wait();
    int wait_for_end();
    void end_by_force();

    HWND dialog() const { return dialog_; }
    COrvellInstallDlg* dialog_object() const;
    HWND control(int id) const;

    testing_support::TempDir dir_;
    std::filesystem::path machine_;
    std::filesystem::path folder_;
    HWND dialog_ = nullptr;
    std::thread program_;
    int exit_code_ = -1;
    bool ended_ = true;
    std::atomic<bool> done_{true};
};
