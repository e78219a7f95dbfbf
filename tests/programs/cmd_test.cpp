// The machine's command interpreter, run in this process over a machine.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/programs.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::utf16;

namespace {

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class Cmd : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = sim::devices::open_machine(tmp_.path() / "machine");
        for (const char* name : {"oem1.inf", "oem1.pnf", "oem2.inf", "oem2.pnf", "sub/oem9.inf"})
            touch(inf() / name);
        touch(drive_c() / "Windows" / "System32" / "ftdibus.sys");
        touch(drive_c() / "Program Files" / "a b.txt");
        touch(drive_c() / "Program Files" / "c.txt");
    }

    fs::path drive_c() const { return machine_->drive_c(); }
    fs::path inf() const { return drive_c() / "Windows" / "inf"; }

    // Runs a command line as the stand-in would, in a process of the given elevation.
    DWORD run(const std::string& line, bool elevated = true) {
        sim::ProcessScope scope({.machine = machine_,
                                 .elevated = elevated,
                                 .current_directory = drive_c() / "Program Files"});
        std::istringstream in;
        out_.str("");
        err_.str("");
        sim::ProgramIo io{in, out_, err_};
        const auto* cmd = sim::ProgramRegistry::system().find(u"CMD.EXE");
        EXPECT_NE(cmd, nullptr);
        return cmd ? cmd->main(utf16(line), io) : 0xFFFFFFFF;
    }

    TempDir tmp_;
    std::shared_ptr<sim::Machine> machine_;
    std::ostringstream out_, err_;
};

}  // namespace

TEST_F(Cmd, DelDeletesSeveralQuotedAndWildcardNames) {
    EXPECT_EQ(run(R"(cmd.exe /c del /f /q C:\Windows\inf\oem1.inf "C:\Windows\inf\oem1.pnf")"), 0u);
    EXPECT_FALSE(fs::exists(inf() / "oem1.inf"));
    EXPECT_FALSE(fs::exists(inf() / "oem1.pnf"));
    EXPECT_TRUE(fs::exists(inf() / "oem2.inf"));

    EXPECT_EQ(run(R"(C:\Windows\System32\cmd.exe /c erase/q "a b.txt",c.txt)"), 0u);
    EXPECT_FALSE(fs::exists(drive_c() / "Program Files" / "a b.txt"));
    EXPECT_FALSE(fs::exists(drive_c() / "Program Files" / "c.txt"));

    EXPECT_EQ(run(R"(cmd /c "del /q c:\windows\INF\OEM*.PNF")"), 0u);
    EXPECT_FALSE(fs::exists(inf() / "oem2.pnf"));
    EXPECT_TRUE(fs::exists(inf() / "oem2.inf"));
    EXPECT_TRUE(fs::exists(inf() / "sub" / "oem9.inf"));
    EXPECT_EQ(err_.str(), "");
}

TEST_F(Cmd, DelOfAFolderDeletesItsFilesButNeverAFolder) {
    EXPECT_EQ(run(R"(cmd.exe /c del /q C:\Windows\inf)"), 0u);
    EXPECT_TRUE(fs::is_directory(inf()));
    EXPECT_TRUE(fs::is_directory(inf() / "sub"));
    EXPECT_TRUE(fs::exists(inf() / "sub" / "oem9.inf"));
    EXPECT_FALSE(fs::exists(inf() / "oem1.inf"));
    // Without /q the whole folder is asked about, and no answer keeps it.
    touch(inf() / "oem5.inf");
    run(R"(cmd.exe /c del C:\Windows\inf\*.*)");
    EXPECT_NE(out_.str().find(R"(C:\Windows\inf\*.*, Are you sure (Y/N)?)"), std::string::npos);
    EXPECT_TRUE(fs::exists(inf() / "oem5.inf"));
}

TEST_F(Cmd, DelKeepsTheElevationRuleAndReportsWhatItCouldNotDo) {
    EXPECT_EQ(run(R"(cmd.exe /c del /q C:\Windows\System32\ftdibus.sys)", false), 0u);
    EXPECT_TRUE(fs::exists(drive_c() / "Windows" / "System32" / "ftdibus.sys"));
    EXPECT_EQ(err_.str(), "C:\\Windows\\System32\\ftdibus.sys\r\nAccess is denied.\r\n");

    EXPECT_EQ(run(R"(cmd.exe /c del C:\Windows\inf\none.inf)"), 0u);
    EXPECT_EQ(err_.str(), "Could Not Find C:\\Windows\\inf\\none.inf\r\n");
    EXPECT_EQ(run(R"(cmd.exe /c del C:\Windows\inf\none*.inf > nul 2>&1)"), 0u);
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(run("cmd.exe /c del"), 1u);
    EXPECT_EQ(run("cmd.exe /c del /z x"), 1u);
}

TEST_F(Cmd, DelDeletesReadOnlyFilesWithForceOnly) {
    auto read_only = [](const fs::path& file) {
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    for (const char* name : {"oem1.inf", "oem2.inf", "oem2.pnf"})
        read_only(inf() / name);
    EXPECT_EQ(run(R"(cmd.exe /c del /q C:\Windows\inf\oem1.inf)"), 0u);
    EXPECT_TRUE(fs::exists(inf() / "oem1.inf"));
    EXPECT_EQ(err_.str(), "C:\\Windows\\inf\\oem1.inf\r\nAccess is denied.\r\n");
    // Force does not lift the elevation rule.
    EXPECT_EQ(run(R"(cmd.exe /c del /f /q C:\Windows\inf\oem1.inf)", false), 0u);
    EXPECT_TRUE(fs::exists(inf() / "oem1.inf"));

    EXPECT_EQ(run(R"(cmd.exe /c del /f /q C:\Windows\inf\oem1.inf C:\Windows\inf\oem2.*)"), 0u);
    EXPECT_EQ(err_.str(), "");
    for (const char* name : {"oem1.inf", "oem2.inf", "oem2.pnf"})
        EXPECT_FALSE(fs::exists(inf() / name)) << name;
}

TEST_F(Cmd, CommandsJoinAndSetTheExitCode) {
    struct Case {
        const char* line;
        DWORD exit_code;
    } cases[] = {
        {"cmd.exe /c exit /b 3", 3},
        {"cmd.exe /c exit /b 300", 300},
        {"cmd.exe /c del /q none.txt & exit /b 4", 4},
        {"cmd.exe /c del /q none.txt || exit /b 5", 5},
        {"cmd.exe /c del /q none.txt && exit /b 6", 0},
        {"cmd.exe /c exit /b 7 & exit /b 8", 7},
        {"cmd.exe /c frobnicate", 9009},
        {"cmd.exe /c timeout /t 0 /nobreak", 0},
        {"cmd.exe /c timeout /t 0 > nul && exit /b 2", 2},
        {"cmd.exe /c timeout /t soon", 1},
        {"cmd.exe /c timeout /t 100000", 1},
        {"cmd.exe /q /d /c \"exit /b 9\"", 9},
        {"/c exit /b 10", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.exit_code) << c.line;
}

TEST_F(Cmd, VariablesExpandBeforeTheLineIsReadEvenInsideQuotes) {
    struct Case {
        const char* line;
        const char* gone;  // the file the line deletes, below drive_c; null: none
        const char* error;
    } cases[] = {
        {R"(cmd.exe /c del /q "%SystemRoot%\inf\oem1.inf")", "Windows/inf/oem1.inf", ""},
        {R"(cmd.exe /c del /q %windir%\inf\OEM1.PNF)", "Windows/inf/oem1.pnf", ""},
        {R"(cmd.exe /c del /q "%SYSTEMDRIVE%\Windows\inf\oem2.inf")", "Windows/inf/oem2.inf", ""},
        // An undefined name stays as written; its closing % may open the next reference.
        {R"(cmd.exe /c del /q "%NOPE%.txt")", "Program Files/%NOPE%.txt", ""},
        {R"(cmd.exe /c del /q %NOPE%%NOPE%.txt)", "Program Files/%NOPE%%NOPE%.txt", ""},
    };
    for (const auto& c : cases) {
        for (const char* name : {"oem1.inf", "oem1.pnf", "oem2.inf", "oem2.pnf"})
            touch(inf() / name);
        touch(drive_c() / "Program Files" / "%NOPE%.txt");
        touch(drive_c() / "Program Files" / "%NOPE%%NOPE%.txt");
        EXPECT_EQ(run(c.line), 0u) << c.line;
        if (c.gone) {
            EXPECT_FALSE(fs::exists(drive_c() / c.gone)) << c.line;
        }
        EXPECT_EQ(err_.str(), c.error) << c.line;
    }
}

TEST_F(Cmd, ALineLongerThan8191CharactersIsRefused) {
    // "del /q " and the name, padded with blanks to the length wanted.
    auto line = [](size_t length) {
        std::string command = R"(del /q C:\Windows\inf\oem1.inf)";
        command += std::string(length - command.size(), ' ');
        return "cmd.exe /c " + command;
    };
    EXPECT_EQ(run(line(8192)), 1u);
    EXPECT_EQ(err_.str(), "The command line is too long.\r\n");
    EXPECT_TRUE(fs::exists(inf() / "oem1.inf"));
    // The limit holds after expansion: a shorter line that grows past it is refused too.
    std::string grows = "cmd.exe /c del /q C:\\Windows\\inf\\oem1.inf";
    while (grows.size() < 5000)
        grows += " %ComSpec%";
    EXPECT_EQ(run(grows), 1u);
    EXPECT_TRUE(fs::exists(inf() / "oem1.inf"));
    EXPECT_EQ(run(line(8191)), 0u);
    EXPECT_EQ(err_.str(), "");
    EXPECT_FALSE(fs::exists(inf() / "oem1.inf"));
}
