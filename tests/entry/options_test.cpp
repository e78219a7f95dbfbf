// The entry point's command line and the scripted user's steps.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/entry.h"

namespace {

using sim::UserStep;
using Kind = UserStep::Kind;

sim::ProgramOptions parse(std::vector<std::string> arguments) {
    std::vector<const char*> argv{"Velmora"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    return sim::parse_options(static_cast<int>(argv.size()), argv.data());
}

std::string usage_error(std::vector<std::string> arguments) {
    try {
        parse(std::move(arguments));
    } catch (const sim::UsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

UserStep step(Kind kind, std::u16string text = {}, unsigned number = 0) {
    return UserStep{kind, std::move(text), number, {}};
}

TEST(ProgramOptions, GoodCommandLines) {
    auto options = parse(
        {"--machine", "m", "--user", "close", "--record", "r.json", "--debug-output", "d.txt"});
    EXPECT_EQ(options.machine, std::filesystem::path("m"));
    ASSERT_TRUE(options.user);
    EXPECT_EQ(*options.user, std::vector<UserStep>{step(Kind::close)});
    EXPECT_EQ(options.record, std::filesystem::path("r.json"));
    EXPECT_EQ(options.debug_output, std::filesystem::path("d.txt"));

    // --opt=value, any order; a value may hold '=' and blanks.
    options = parse({"--record=out dir/r=1.json", "--machine=/tmp/a b"});
    EXPECT_EQ(options.machine, std::filesystem::path("/tmp/a b"));
    EXPECT_EQ(options.record, std::filesystem::path("out dir/r=1.json"));
    EXPECT_FALSE(options.user);
    EXPECT_FALSE(options.debug_output);

    options = parse({});
    EXPECT_FALSE(options.machine);
    EXPECT_FALSE(options.user);
    EXPECT_FALSE(options.record);
    EXPECT_FALSE(options.help);

    // --help anywhere asks for the usage alone, whatever else is given.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--machine", "m", "--help"}, {"--user", "jump", "-h"}}) {
        EXPECT_TRUE(parse(arguments).help) << arguments.back();
    }
}

TEST(ProgramOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--machin", "m"}, "unknown option \"--machin\""},
        {{"-m", "m"}, "unknown option \"-m\""},
        {{"--helps"}, "unknown option \"--helps\""},
        {{"--machine=m", "extra"}, "unexpected argument \"extra\""},
        {{"--machine"}, "--machine: missing DIR"},
        {{"--record"}, "--record: missing FILE"},
        {{"--machine", "--record", "r.json"}, "--machine: missing DIR"},
        {{"--machine="}, "--machine: empty DIR"},
        {{"--debug-output", ""}, "--debug-output: empty FILE"},
        {{"--machine", "a", "--machine", "b"}, "--machine: given more than once"},
        {{"--user", ""}, "--user: no steps given"},
        {{"--user", " ; ;"}, "--user: no steps given"},
        {{"--user", "close; clik Install"},
         "--user: step 2 \"clik Install\": unknown step \"clik\""},
    };
    for (const Case& c : cases) {
        std::string message = usage_error(c.arguments);
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "arguments: " << testing::PrintToString(c.arguments) << "\nmessage: " << message;
    }
}

TEST(UserSteps, GoodSteps) {
    struct Case {
        const char* steps;
        std::vector<UserStep> expected;
    };
    const Case cases[] = {
        {"close", {step(Kind::close)}},
        {"  click   Install  ;ok;box ; close ;",
         {step(Kind::click, u"Install"), step(Kind::ok), step(Kind::box), step(Kind::close)}},
        {"click &Uninstall", {step(Kind::click, u"&Uninstall")}},
        {"key ESC; key enter; key Tab; key alt+f4",
         {step(Kind::key, u"ESC"), step(Kind::key, u"ENTER"), step(Kind::key, u"TAB"),
          step(Kind::key, u"ALT+F4")}},
        {"sysmenu 0x10; sysmenu 0X1f; sysmenu 16; sysmenu 0xF060",
         {step(Kind::sysmenu, {}, 0x10), step(Kind::sysmenu, {}, 0x1F), step(Kind::sysmenu, {}, 16),
          step(Kind::sysmenu, {}, 0xF060)}},
        {"type hello world; wait 0; wait 250",
         {step(Kind::type, u"hello world"), step(Kind::wait, {}, 0), step(Kind::wait, {}, 250)}},
        {"type 정보", {step(Kind::type, u"정보")}},
        {"plug USB\\VID_0403&PID_6011\\FT4A01; unplug USB\\VID_0403&PID_6011\\FT4A01",
         {step(Kind::plug, u"USB\\VID_0403&PID_6011\\FT4A01"),
          step(Kind::unplug, u"USB\\VID_0403&PID_6011\\FT4A01")}},
        {"CLOSE", {step(Kind::close)}},
    };
    for (const Case& c : cases) {
        auto steps = sim::parse_steps(c.steps);
        EXPECT_EQ(steps, c.expected) << c.steps;
    }
    EXPECT_EQ(sim::parse_steps("  click   Install  ;ok")[0].source, "click   Install");
}

TEST(UserSteps, MalformedStepsNameTheStepAndTheProblem) {
    struct Case {
        const char* steps;
        const char* message;
    };
    const Case cases[] = {
        {"press Install", "step 1 \"press Install\": unknown step \"press\""},
        {"click", "step 1 \"click\": missing TEXT"},
        {"ok; click  ", "step 2 \"click\": missing TEXT"},
        {"type", "missing TEXT"},
        {"plug", "missing INSTANCE_ID"},
        {"unplug", "missing INSTANCE_ID"},
        {"key", "missing NAME"},
        {"key SPACE", "unknown key \"SPACE\" (keys: ENTER, ESC, TAB, ALT+F4)"},
        {"close now", "\"close\" takes no argument"},
        {"ok 1", "\"ok\" takes no argument"},
        {"box x", "\"box\" takes no argument"},
        {"sysmenu", "missing ID"},
        {"sysmenu ten", "the command \"ten\" is not a number"},
        {"sysmenu 0x", "the command \"0x\" is not a number"},
        {"sysmenu -1", "is not a number"},
        {"sysmenu 0x10000", "is not a number from 0 to 0xFFFF"},
        {"sysmenu 0x1G", "is not a number"},
        {"wait", "missing MS"},
        {"wait 1.5", "the time \"1.5\" is not a whole number of milliseconds"},
        {"wait 0x10", "is not a whole number"},
        {"wait 99999999999", "is not a whole number"},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            sim::parse_steps(c.steps);
            message = "(accepted)";
        } catch (const sim::UsageError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "steps: " << c.steps << "\nmessage: " << message;
        EXPECT_EQ(message.rfind("--user: ", 0), 0u) << message;
    }
}

TEST(ProgramOptions, ElevationFollowsTheManifestAndTheUser) {
    struct Case {
        std::optional<std::string> level;
        bool admin;
        bool elevated;
    };
    const Case cases[] = {
        {"highestAvailable", true, true},     {"highestAvailable", false, false},
        {"requireAdministrator", true, true}, {"requireAdministrator", false, false},
        {"asInvoker", true, false},           {std::nullopt, true, false},
        {"HighestAvailable", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::starts_elevated(c.level, c.admin), c.elevated)
            << c.level.value_or("(no manifest)") << " admin " << c.admin;
}

TEST(ProgramOptions, TheUsersOwnMachineFollowsXdgDataHome) {
    std::string saved_data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    bool had_data = std::getenv("XDG_DATA_HOME") != nullptr;
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";

    ::setenv("XDG_DATA_HOME", "/data/ann", 1);
    EXPECT_EQ(sim::default_machine_directory(), std::filesystem::path("/data/ann/velmora/machine"));
    // A relative XDG_DATA_HOME does not count.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(sim::default_machine_directory(),
              std::filesystem::path("/home/ann/.local/share/velmora/machine"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(sim::default_machine_directory(),
              std::filesystem::path("/home/ann/.local/share/velmora/machine"));

    ::setenv("HOME", saved_home.c_str(), 1);
    if (had_data)
        ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
}

}  // namespace
