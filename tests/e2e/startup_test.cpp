// Start-up, the main dialog, its system menu and the About box, driven as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "e2e_support.h"
#include "test_support.h"

namespace {

const char* const kEmptyMachine = R"({"user": {"admin": true}, "devices": [], "faults": {}})";

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.path() / "machine";
        folder_ = dir_.path() / "package";
        e2e::write_machine(machine_, kEmptyMachine);
        std::filesystem::create_directories(folder_);
    }
    e2e::Run run(const std::string& steps) { return e2e::run_velmora(machine_, steps, folder_); }

    bool about_box_shown(const nlohmann::json& record) {
        for (const auto& window : record.at("windows")) {
            if (window.at("caption") == "OrvellInstall 정보")
                return true;
        }
        return false;
    }

    testing_support::TempDir dir_;
    std::filesystem::path machine_;
    std::filesystem::path folder_;
};

}  // namespace

TEST_F(StartupTest, ClosedAtOnceTheDialogIsAsItOpened) {
    auto result = run("close");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    const auto& record = result.record;
    EXPECT_EQ(record.at("dialog_result"), 2);
    EXPECT_EQ(record.at("progress").at("range"), nlohmann::json::array({0, 100}));
    EXPECT_EQ(e2e::positions(record), std::vector<int>{0});
    EXPECT_TRUE(record.at("log").empty());
    EXPECT_EQ(record.at("log_text"), "");
    EXPECT_EQ(record.at("buttons").at("1000").at("enabled"), true);
    EXPECT_EQ(record.at("buttons").at("1001").at("enabled"), true);
    const auto& menu = record.at("system_menu");
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2], "");
    EXPECT_EQ(menu.back(), "OrvellInstall 정보(&A)...");
    ASSERT_FALSE(record.at("windows").empty());
    EXPECT_EQ(record.at("windows")[0].at("caption"), "Velmora");
    EXPECT_EQ(record.at("windows")[0].at("thread"), "main");
}

TEST_F(StartupTest, AboutBoxFromTheSystemMenu) {
    struct Case {
        const char* id;
        bool about;
    };
    // Only the low four bits of the command are ignored.
    for (const Case& c : {Case{"0x10", true}, Case{"0x1F", true}, Case{"0x20", false}}) {
        std::string steps =
            std::string("sysmenu ") + c.id + (c.about ? "; key ESC" : "") + "; close";
        auto result = run(steps);
        ASSERT_EQ(result.exit_code, 0) << c.id << ": " << result.error_output;
        EXPECT_EQ(about_box_shown(result.record), c.about) << c.id;
        EXPECT_EQ(result.record.at("dialog_result"), 2) << c.id;
    }
}

TEST_F(StartupTest, EscEndsTheDialogWithCancel) {
    auto result = run("key ESC");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(result.record.at("dialog_result"), 2);
    EXPECT_TRUE(result.record.at("log").empty());
}

TEST_F(StartupTest, EnterRightAfterStartPressesInstall) {
    // The focus starts on Install; with no adapter the run ends with its box at once.
    auto result = run("key ENTER; ok");
    ASSERT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(e2e::log_text(result.record),
              "Driver installation starts.\nEnd of the driver installation! \n");
    EXPECT_EQ(result.record.at("dialog_result"), 2);
}

TEST_F(StartupTest, MalformedMachineStopsBeforeTheProgramStartsAndLeavesItAsItWas) {
    std::string deep_children = R"({"devices": [)";
    for (int i = 0; i < 20000; ++i)
        deep_children += R"({"instance_id": "D\\)" + std::to_string(i) + R"(", "children": [)";
    for (int i = 0; i < 20000; ++i)
        deep_children += "]}";
    deep_children += "]}";
    struct Case {
        std::string text;
        const char* words;  // the key and the problem, as the message gives them
    } cases[] = {
        {R"({"user": {"admin": "yes"}})", "user.admin: expected a boolean"},
        {R"({"faults": {"remove_error": 1e400}})", "faults.remove_error: number out of range"},
        {"{\"devices\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "nested more than 100 levels deep"},
        {deep_children, "nested more than 100 levels deep"},
        {R"({"devices": [{"instance_id": "A"}, {"instance_id": "A"}]})",
         "devices[1] (A).instance_id: the same instance id as devices[0]"},
    };
    for (const auto& c : cases) {
        // Only the file: no drive_c/ yet.
        auto dir = dir_.path() / "refused";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "machine.json") << c.text;
        auto result = e2e::run_velmora(dir, "close", folder_);
        EXPECT_EQ(result.exit_code, 2) << c.words << ": " << result.error_output;
        EXPECT_NE(result.error_output.find((dir / "machine.json").string() + ": "),
                  std::string::npos)
            << result.error_output;
        EXPECT_NE(result.error_output.find(c.words), std::string::npos) << result.error_output;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"machine.json"}) << c.words;
    }
}

TEST_F(StartupTest, HelpPrintsTheUsageAndRunsNothing) {
    auto result = e2e::run_velmora(dir_.path() / "new-machine", "", folder_, {"--help"});
    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_EQ(result.error_output, "");
    EXPECT_TRUE(result.record.is_null());
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "new-machine"));
}

// The launcher warns before the dialog opens when the current folder holds no INF of the
// driver package; the program itself runs as it always does.
TEST_F(StartupTest, AFolderWithoutTheDriverPackageIsNamedBeforeTheDialogOpens) {
    const std::string warning =
        "the driver package is not in the current folder: " + folder_.string() +
        " holds neither ftdibus.inf nor ftdiport.inf";
    struct Case {
        const char* file;  // null: an empty folder
        bool warned;
    };
    const Case cases[] = {{nullptr, true},
                          {"FTDIBUS.INF", false},
                          {"ftdiport.inf", false},
                          {"ftdibus.inf.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(empty)");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        if (c.file)
            std::ofstream(folder_ / c.file) << "[Version]\n";
        auto result = run("close");
        ASSERT_EQ(result.exit_code, 0) << result.error_output;
        EXPECT_EQ(result.error_output.find(warning) != std::string::npos, c.warned)
            << result.error_output;
        EXPECT_EQ(result.record.at("dialog_result"), 2);
    }
}

// Without a scripted user the dialog waits for a person, and the launcher says how that ends.
TEST_F(StartupTest, APersonsRunSaysHowItEnds) {
    pid_t pid = e2e::start_velmora(machine_, "", folder_);
    const auto errors = machine_.parent_path() / "stderr.txt";
    EXPECT_TRUE(testing_support::wait_until([&] {
        return e2e::read_text(errors).find("end it with Ctrl+C, which writes no record") !=
               std::string::npos;
    }));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
