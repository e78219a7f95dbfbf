// Whole runs of the entry tests' small program, in-process: the scripted user, the record, the
// machine and elevation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/entry.h"
#include "sim/process.h"
#include "sim/resources.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using json = nlohmann::ordered_json;

const char* const kEmptyMachine = R"({"user": {"admin": true}, "devices": [], "faults": {}})";

struct RunResult {
    int exit_code = -1;
    json record;  // null when none was written
    std::vector<std::string> messages;

    bool said(const std::string& part) const {
        for (const auto& message : messages) {
            if (message.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string all_messages() const {
        std::string text;
        for (const auto& message : messages)
            text += message + "\n";
        return text;
    }
};

class EntryRun : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.path() / "machine";
        record_ = dir_.path() / "record.json";
        write_machine(kEmptyMachine);
    }

    void write_machine(const std::string& text) {
        fs::create_directories(machine_);
        std::ofstream(machine_ / "machine.json") << text;
    }

    RunResult run(const std::string& steps, sim::RunSettings settings = {},
                  sim::ProgramOptions options = {}) {
        if (!options.machine)
            options.machine = machine_;
        if (!steps.empty())
            options.user = sim::parse_steps(steps);
        // A record of the caller's own is left as it is.
        if (!options.record) {
            options.record = record_;
            fs::remove(record_);
        }
        RunResult result;
        std::mutex mutex;
        settings.message = [&](const std::string& text) {
            std::lock_guard lock(mutex);
            result.messages.push_back(text);
        };
        settings.exit_when_stuck = false;
        result.exit_code = sim::run_program(options, dir_.path() / "Velmora", settings);
        if (fs::is_regular_file(*options.record))
            result.record = json::parse(read_text(*options.record));
        return result;
    }

    static std::vector<int> positions(const json& record) {
        std::vector<int> out;
        for (const auto& position : record.at("progress").at("positions"))
            out.push_back(position.at("pos"));
        return out;
    }
    static bool has_window(const json& record, const std::string& caption) {
        for (const auto& window : record.at("windows")) {
            if (window.at("caption") == caption)
                return true;
        }
        return false;
    }
    static std::vector<std::string> trace(const json& record) {
        std::vector<std::string> out;
        for (const auto& line : record.at("debug_output"))
            out.push_back(line.at("text"));
        return out;
    }

    testing_support::TempDir dir_;
    fs::path machine_;
    fs::path record_;
};

TEST_F(EntryRun, ClosedAtOnceTheRecordShowsTheDialogAsItOpened) {
    sim::ProgramOptions options;
    options.debug_output = dir_.path() / "debug.txt";
    auto run = this->run("close", {}, options);
    ASSERT_EQ(run.exit_code, 0) << run.all_messages();
    const json& record = run.record;
    ASSERT_TRUE(record.is_object());

    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"dialog_result", "log", "log_text", "progress",
                                              "message_boxes", "debug_output", "system_menu",
                                              "processes", "buttons", "windows", "libraries",
                                              "driver_updates", "handles", "pauses_ms",
                                              "exit_code"}));
    EXPECT_EQ(record["dialog_result"], 2);
    EXPECT_EQ(record["pauses_ms"], 0);
    EXPECT_EQ(record["exit_code"], 0);
    EXPECT_EQ(record["log"], json::array());
    EXPECT_EQ(record["log_text"], "");
    EXPECT_EQ(record["progress"]["range"], json::array({0, 100}));
    EXPECT_EQ(positions(record), std::vector<int>{0});
    EXPECT_EQ(record["buttons"], json::parse(R"({"1000": {"enabled": true},
                                                 "1001": {"enabled": true}})"));
    const json& menu = record["system_menu"];
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2], "");
    EXPECT_EQ(menu.back(), "About Entry Test...");
    ASSERT_FALSE(record["windows"].empty());
    EXPECT_EQ(record["windows"][0]["class"], "#32770");
    EXPECT_EQ(record["windows"][0]["caption"], "Entry Test");
    EXPECT_EQ(record["windows"][0]["thread"], "main");
    EXPECT_EQ(record["message_boxes"], json::array());
    EXPECT_EQ(record["processes"], json::array());

    bool rich_edit_loaded = false;
    for (const auto& library : record["libraries"]) {
        if (library["op"] == "load" &&
            library["path"].get<std::string>().find("riched20.dll") != std::string::npos)
            rich_edit_loaded = library["thread"] == "main";
    }
    EXPECT_TRUE(rich_edit_loaded) << record["libraries"].dump();

    // The manifest asks for the highest level and the user is an administrator.
    EXPECT_EQ(trace(record), std::vector<std::string>{"elevated\n"});
    EXPECT_EQ(read_text(dir_.path() / "debug.txt"), "elevated\n");
    EXPECT_TRUE(fs::exists(machine_ / "machine.json"));
}

TEST_F(EntryRun, KeysThatEndTheDialog) {
    for (const char* steps : {"key ESC", "key ALT+F4", "sysmenu 0xF060"}) {
        auto run = this->run(steps);
        ASSERT_EQ(run.exit_code, 0) << steps << ": " << run.all_messages();
        EXPECT_EQ(run.record["dialog_result"], 2) << steps;
        EXPECT_EQ(run.record["log"], json::array()) << steps;
    }
}

TEST_F(EntryRun, AWorkerRunIsRecorded) {
    // Enter presses the focused Go button, as "click Go" would.
    for (const char* steps : {"click Go; ok", "key ENTER; box; ok"}) {
        auto run = this->run(steps);
        ASSERT_EQ(run.exit_code, 0) << steps << ": " << run.all_messages();
        const json& record = run.record;
        EXPECT_EQ(record["dialog_result"], 2);
        EXPECT_EQ(record["log"].size(), 2u);
        EXPECT_EQ(record["log"][0]["text"], "Going.\n");
        EXPECT_EQ(record["log"][0]["color"], "0x0A0A0A");
        EXPECT_EQ(record["log"][1]["text"], "Done.\n");
        EXPECT_EQ(record["log"][1]["color"], "0x808000");
        EXPECT_LE(record["log"][0]["t_ms"], record["log"][1]["t_ms"]);
        EXPECT_EQ(record["log_text"], "Going.\nDone.\n");
        EXPECT_EQ(positions(record), (std::vector<int>{0, 50}));
        EXPECT_EQ(record["buttons"]["1000"]["enabled"], false);
        EXPECT_EQ(record["buttons"]["1001"]["enabled"], false);

        ASSERT_EQ(record["message_boxes"].size(), 1u);
        const json& box = record["message_boxes"][0];
        EXPECT_EQ(box["text"], "The test run is complete.");
        EXPECT_EQ(box["caption"], "Velmora");
        EXPECT_EQ(box["type"], MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(box["owner"], "dialog");
        EXPECT_EQ(box["thread"], "worker");

        EXPECT_EQ(trace(record), (std::vector<std::string>{"elevated\n", "worker\n"}));
        EXPECT_EQ(record["debug_output"][1]["thread"], "worker");
    }
}

TEST_F(EntryRun, TheAboutBoxFromTheSystemMenu) {
    auto run = this->run("sysmenu 0x10; key ESC; close");
    ASSERT_EQ(run.exit_code, 0) << run.all_messages();
    EXPECT_TRUE(has_window(run.record, "About Entry Test"));
    EXPECT_EQ(run.record["dialog_result"], 2);

    // A command the dialog does not know opens nothing, and the next step still finds the dialog.
    run = this->run("sysmenu 0x20; close");
    ASSERT_EQ(run.exit_code, 0) << run.all_messages();
    EXPECT_FALSE(has_window(run.record, "About Entry Test"));
}

TEST_F(EntryRun, AStepThatCannotBeDoneFailsTheRun) {
    struct Case {
        const char* steps;
        const char* message;
    };
    const Case cases[] = {
        {"click Nowhere", "step 1 \"click Nowhere\": no push button \"Nowhere\" is shown"},
        // The second click finds Go disabled; the message box of the run is ended for it.
        {"click Go; click Go", "step 2 \"click Go\": the button \"Go\" is disabled"},
        {"box", "step 1 \"box\": no message box is shown"},
        {"close; close", "step 2 \"close\": the program has ended"},
        {"plug USB\\VID_0000&PID_0000\\NONE",
         "step 1 \"plug USB\\VID_0000&PID_0000\\NONE\": the machine has no device"},
    };
    sim::RunSettings settings;
    settings.step_limit = std::chrono::seconds(2);
    for (const Case& c : cases) {
        auto run = this->run(c.steps, settings);
        EXPECT_EQ(run.exit_code, sim::kExitStepFailed) << c.steps;
        EXPECT_TRUE(run.said(c.message)) << c.steps << "\n" << run.all_messages();
        ASSERT_TRUE(run.record.is_object()) << c.steps;
        EXPECT_EQ(run.record["exit_code"], sim::kExitStepFailed) << c.steps;
        EXPECT_EQ(run.record["dialog_result"], 2) << c.steps;
    }
}

TEST_F(EntryRun, AProgramThatDoesNotEndAfterTheLastStepIsEnded) {
    sim::RunSettings settings;
    settings.end_limit = std::chrono::milliseconds(300);
    auto run = this->run("wait 0", settings);
    EXPECT_EQ(run.exit_code, sim::kExitStepFailed);
    EXPECT_TRUE(run.said("the program did not end within 0.3 s of the last step"))
        << run.all_messages();
    ASSERT_TRUE(run.record.is_object());
    EXPECT_EQ(run.record["exit_code"], sim::kExitStepFailed);
    EXPECT_EQ(run.record["dialog_result"], 2);
}

TEST_F(EntryRun, AMalformedMachineStopsBeforeTheProgramStarts) {
    struct Case {
        const char* machine;
        const char* message;
    };
    const Case cases[] = {
        {R"({"user": {"admin": "yes"}})", "user.admin"},
        {R"({"devices": [{"instance_id": 5}]})", "instance_id"},
        {R"({"user": )", "JSON syntax error"},
    };
    for (const Case& c : cases) {
        write_machine(c.machine);
        auto run = this->run("close");
        EXPECT_EQ(run.exit_code, sim::kExitUsage) << c.machine;
        EXPECT_TRUE(run.said("machine.json")) << run.all_messages();
        EXPECT_TRUE(run.said(c.message)) << run.all_messages();
        EXPECT_EQ(read_text(machine_ / "machine.json"), c.machine);
        EXPECT_TRUE(run.record.is_null()) << c.machine;
    }
}

TEST_F(EntryRun, ElevationFollowsTheManifestAndTheUser) {
    auto manifest = [](const char* level) {
        std::string text = std::string(R"(<assembly><trustInfo><security><requestedPrivileges>)") +
                           R"(<requestedExecutionLevel level=")" + level +
                           R"(" uiAccess="false"/></requestedPrivileges></security></trustInfo>)" +
                           "</assembly>";
        return std::vector<BYTE>(text.begin(), text.end());
    };
    struct Case {
        const char* level;  // null: no manifest; "": the program's own
        bool admin;
        const char* trace;
    };
    const Case cases[] = {
        {"", true, "elevated\n"},
        {"", false, "not elevated\n"},
        {"requireAdministrator", true, "elevated\n"},
        {"asInvoker", true, "not elevated\n"},
        {nullptr, true, "not elevated\n"},
    };
    for (const Case& c : cases) {
        write_machine(std::string(R"({"user": {"admin": )") + (c.admin ? "true" : "false") + "}}");
        sim::RunSettings settings;
        settings.on_boot = [&](sim::Process& process) {
            auto& resources = process.subsystem<sim::ProgramResources>();
            const sim::ResourceId manifest_type(WORD{24});
            const sim::ResourceId manifest_id(WORD{1});
            if (!c.level)
                resources.remove(manifest_type, manifest_id, sim::kUserDefaultLanguage);
            else if (*c.level)
                resources.add(manifest_type, manifest_id, sim::kUserDefaultLanguage,
                              manifest(c.level));
        };
        auto run = this->run("close", settings);
        ASSERT_EQ(run.exit_code, 0) << run.all_messages();
        EXPECT_EQ(trace(run.record), std::vector<std::string>{c.trace})
            << (c.level ? c.level : "(none)") << " admin " << c.admin;
    }
}

TEST_F(EntryRun, WithoutMachineTheUsersOwnIsMadeOnFirstUse) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string saved_value = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    sim::ProgramOptions options;
    options.user = sim::parse_steps("close");
    sim::RunSettings settings;
    settings.message = [](const std::string& text) { ADD_FAILURE() << text; };
    int exit_code = sim::run_program(options, dir_.path() / "Velmora", settings);
    if (saved)
        ::setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(fs::exists(dir_.path() / "data" / "velmora" / "machine" / "machine.json"));
}

}  // namespace

TEST_F(EntryRun, OutputsThatCannotBeWrittenFailTheRun) {
    struct Case {
        const char* name;
        fs::path record;        // empty: the fixture's
        fs::path debug_output;  // empty: none
        int exit_code;
        const char* message;
    };
    const fs::path folder = dir_.path() / "folder";
    fs::create_directories(folder);
    std::ofstream(folder / "kept.txt") << "kept";
    const Case cases[] = {
        // Found before the program starts: nothing is run or written.
        {"record in a folder that cannot be made",
         "/proc/x/y",
         {},
         sim::kExitUsage,
         "cannot write the record \"/proc/x/y\""},
        {"record is a folder", folder, {}, sim::kExitUsage, "it is a directory"},
        {"debugger output is a folder",
         {},
         folder,
         sim::kExitUsage,
         "cannot write the debugger output"},
        // Found at the end: the run's exit code says so.
        {"record on a full disk",
         "/dev/full",
         {},
         sim::kExitOutputFailed,
         "cannot write the record \"/dev/full\""},
        {"debugger output on a full disk",
         {},
         "/dev/full",
         sim::kExitOutputFailed,
         "cannot write the debugger output \"/dev/full\""},
    };
    for (const Case& c : cases) {
        sim::ProgramOptions options;
        if (!c.record.empty())
            options.record = c.record;
        if (!c.debug_output.empty())
            options.debug_output = c.debug_output;
        auto run = this->run("close", {}, options);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_TRUE(run.said(c.message)) << c.name << "\n" << run.all_messages();
        if (c.exit_code == sim::kExitUsage) {
            EXPECT_EQ(read_text(machine_ / "machine.json"), kEmptyMachine) << c.name;
            EXPECT_FALSE(fs::exists(machine_ / "drive_c")) << c.name;
            EXPECT_TRUE(run.record.is_null()) << c.name;
        } else if (c.record.empty()) {
            ASSERT_TRUE(run.record.is_object()) << c.name;
            EXPECT_EQ(run.record["exit_code"], c.exit_code) << c.name;
        }
    }
    EXPECT_EQ(read_text(folder / "kept.txt"), "kept");
}
