// The executable where a run goes wrong: a scripted user that gives up, a removal whose names
// outgrow one command line, bus devices whose children stay behind, a command line that cannot
// be understood.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.path() / "machine";
        folder_ = dir_.path() / "package";
        e2e::copy_package(folder_);
    }
    fs::path inf_dir() const { return machine_ / "drive_c/Windows/inf"; }
    json devices() const {
        return json::parse(e2e::read_text(machine_ / "machine.json")).at("devices");
    }

    testing_support::TempDir dir_;
    fs::path machine_;
    fs::path folder_;
};

}  // namespace

TEST_F(ReliabilityTest, AUserWhoGivesUpEndsTheProcessAfterTheRecordAndTheMachine) {
    // Thirty seconds of pauses: the second click finds Install disabled long before the run ends.
    e2e::write_machine(machine_, testing_support::ftdi_bus_machine(300));
    auto result = e2e::run_velmora(machine_, "click Install; click Install", folder_);
    EXPECT_EQ(result.exit_code, 3) << result.error_output;
    EXPECT_NE(result.error_output.find("step 2 \"click Install\": the button \"Install\" is "
                                       "disabled"),
              std::string::npos)
        << result.error_output;
    // The record is the run's as it stood: started, not finished.
    ASSERT_TRUE(result.record.is_object()) << result.error_output;
    EXPECT_EQ(result.record.at("exit_code"), 3);
    EXPECT_TRUE(result.record.at("dialog_result").is_null());
    EXPECT_TRUE(result.record.at("message_boxes").empty());
    EXPECT_EQ(e2e::log_text(result.record).rfind("Driver installation starts.\n", 0), 0u);
    // The machine agrees with its files: every driver it names has its OEM copy, and it opens
    // again.
    auto list = devices();
    ASSERT_EQ(list.size(), 300u);
    for (const auto& device : list) {
        if (device.at("driver").is_string()) {
            EXPECT_TRUE(fs::exists(inf_dir() / device.at("driver").get<std::string>()));
        }
    }
    EXPECT_EQ(e2e::run_velmora(machine_, "close", folder_).exit_code, 0);
}

TEST_F(ReliabilityTest, OemCopiesBeyondOneCommandLineAreRemovedByAsManyProcesses) {
    e2e::write_machine(machine_, R"({"devices": [], "faults": {}})");
    // 360 copies of the two FTDI INF files (more than one command line holds) and one of another
    // vendor's.
    for (int n = 1; n <= 360; n++) {
        std::ofstream(inf_dir() / ("oem" + std::to_string(n) + ".inf")) << "[Version]\n";
        std::ofstream(inf_dir() / ("oem" + std::to_string(n) + ".pnf"))
            << "original_name=" << (n % 2 ? "ftdibus.inf" : "ftdiport.inf") << "\n";
    }
    std::ofstream(inf_dir() / "oem361.inf") << "[Version]\n";
    std::ofstream(inf_dir() / "oem361.pnf") << "original_name=e1d68x64.inf\n";

    auto result = e2e::run_velmora(machine_, "click Uninstall; ok", folder_);
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& processes = result.record.at("processes");
    ASSERT_GE(processes.size(), 2u);
    for (const auto& process : processes) {
        EXPECT_EQ(process.at("path"), "C:\\Windows\\System32\\cmd.exe");
        EXPECT_EQ(process.at("show"), "hide");
        EXPECT_LE(process.at("command_line").get<std::string>().size(), 8191u);
    }
    // Each deletes its many names on its own, for as long as it takes.
    ASSERT_TRUE(testing_support::wait_while_progressing([&] {
        size_t left = 0;
        for (int n = 1; n <= 360; n++)
            left += fs::exists(inf_dir() / ("oem" + std::to_string(n) + ".pnf"));
        return left;
    }));
    for (int n = 1; n <= 360; n++)
        EXPECT_FALSE(fs::exists(inf_dir() / ("oem" + std::to_string(n) + ".inf"))) << n;
    EXPECT_TRUE(fs::exists(inf_dir() / "oem361.inf"));
    EXPECT_TRUE(fs::exists(inf_dir() / "oem361.pnf"));
}

TEST_F(ReliabilityTest, ASecondBusDeviceAfterTheFirstIsStillRemoved) {
    // Two installed adapters whose children the port pass does not match: removing the first
    // leaves its child behind, and the scan goes on to the second.
    auto adapter = [](const std::string& serial) {
        return R"({"instance_id": "USB\\VID_0403&PID_6010\\)" + serial +
               R"(", "hardware_ids": ["USB\\VID_0403&PID_6010"], "class": "USB",
                   "driver": "oem1.inf", "children": [
                     {"instance_id": "FTDIBUS\\VID_0403+PID_6010+)" +
               serial + R"(\\0000", "hardware_ids": ["FTDIBUS\\VID_0403&PID_6010&MI_00"],
                      "class": "USB", "driver": "oem1.inf"}]})";
    };
    e2e::write_machine(
        machine_, R"({"devices": [)" + adapter("A") + "," + adapter("B") + R"(], "faults": {}})");
    auto result = e2e::run_velmora(machine_, "click Uninstall; ok", folder_);
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(e2e::log_text(result.record),
              "Drivers will start deleting \nUSB\\VID_0403&PID_6010 deleted \n"
              "USB\\VID_0403&PID_6010 deleted \n");
    // The adapters are back without drivers; their children stay behind as phantoms.
    auto list = devices();
    ASSERT_EQ(list.size(), 2u);
    for (const auto& device : list) {
        EXPECT_TRUE(device.at("driver").is_null()) << device.dump();
        ASSERT_EQ(device.at("children").size(), 1u);
        EXPECT_EQ(device.at("children")[0].at("left_behind"), true);
        EXPECT_EQ(device.at("children")[0].at("driver"), "oem1.inf");
    }
}

TEST_F(ReliabilityTest, ACommandLineThatCannotBeUnderstoodStopsBeforeTheRun) {
    // No record and no machine: the run never began.
    for (const char* steps : {"click", "wait soon", "frobnicate"}) {
        auto result = e2e::run_velmora(machine_, steps, folder_);
        EXPECT_EQ(result.exit_code, 2) << steps;
        EXPECT_TRUE(result.record.is_null()) << steps;
        EXPECT_FALSE(fs::exists(machine_)) << steps;
    }
}
