// The clean-up of the uninstall run: which OEM copies the removal names, and how it starts.
#include <gtest/gtest.h>

#include <fstream>

#include "probe.h"
#include "sim/programs.h"

TEST(RemoveOemInf, IdentifiesTheFtdiCopiesByTheirOriginalNames) {
    struct Copy {
        const char* name;           // in the INF folder, in the order the folder lists them
        const char* original_name;  // in its .pnf; null for a copy without one
        bool removed;
    };
    const Copy copies[] = {
        {"oem", "ftdibus.inf", false},  // no digits
        {"oem0", "e1d68x64.inf", false},  {"oem1", "ftdibus.inf", true},
        {"oem10", "FtdiBus.Inf", true},   {"oem2", "FTDIPORT.INF", true},
        {"oem3a", "ftdiport.inf", false},  // not only digits
        {"oem4", nullptr, false},         {"oem5", "xftdibus.inf", false},
        {"oemx", "ftdiport.inf", false},
    };
    // A Windows directory with a blank in it: the program's path is quoted, and the copies are
    // named in the INF folder, where the command runs.
    MachineFixture fixture(R"({"devices": [], "faults": {"windows_directory": "C:\\Win Dir"}})");
    const auto inf = fixture.host(u"C:\\Win Dir\\inf");
    std::filesystem::create_directories(inf);
    std::string expected = "\"C:\\Win Dir\\System32\\cmd.exe\" /c del /f /q";
    for (const auto& copy : copies) {
        std::ofstream(inf / (std::string(copy.name) + ".inf")) << "[Version]\n";
        if (copy.original_name)
            std::ofstream(inf / (std::string(copy.name) + ".pnf"))
                << "original_name=" << copy.original_name << "\nsource=Z:\\pkg\n";
        if (copy.removed) {
            for (const char* extension : {".inf", ".pnf"})
                expected += std::string(" \"") + copy.name + extension + "\"";
        }
    }

    Remove_OemInf();

    auto starts = fixture.process().subsystem<sim::ProcessStarts>().list();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(testing_support::utf8(starts[0].path), "C:\\Win Dir\\System32\\cmd.exe");
    EXPECT_EQ(testing_support::utf8(starts[0].command_line), expected);
    EXPECT_EQ(starts[0].show, "hide");
    for (const auto& copy : copies) {
        const auto file = inf / (std::string(copy.name) + ".inf");
        if (copy.removed) {
            EXPECT_TRUE(testing_support::wait_until([&] { return !std::filesystem::exists(file); }))
                << copy.name;
        }
    }
    for (const auto& copy : copies) {
        EXPECT_EQ(std::filesystem::exists(inf / (std::string(copy.name) + ".inf")), !copy.removed)
            << copy.name;
    }
}
