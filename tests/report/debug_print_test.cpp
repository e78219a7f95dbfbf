// The debug trace: one whole line per call, at most 255 characters.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Debug_Print.h"
#include "sim/process.h"
#include "test_support.h"

namespace {

std::u16string last_line(sim::Process& process) {
    auto lines = process.debug_output().lines();
    return lines.empty() ? std::u16string() : lines.back().text;
}

}  // namespace

TEST(DebugPrint, HandsOverOneWholeLinePerCall) {
    sim::ProcessScope scope({});
    Debug_Print(u"%s Enter \n", u"COrvellInstallDlg::OnBnClicked_Install");
    Debug_Print(u"Install_PCI   \nHW_Id=%s \nInf_Path=%s\n", u"USB\\VID_0403&PID_6011",
                u"Z:\\pkg\\ftdibus.inf");
    auto lines = scope->debug_output().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, u"COrvellInstallDlg::OnBnClicked_Install Enter \n");
    EXPECT_EQ(lines[1].text,
              u"Install_PCI   \nHW_Id=USB\\VID_0403&PID_6011 \nInf_Path=Z:\\pkg\\ftdibus.inf\n");
    EXPECT_EQ(lines[0].thread, GetCurrentThreadId());
}

TEST(DebugPrint, LineOfExactly255CharactersIsWhole) {
    sim::ProcessScope scope({});
    std::u16string name(255 - 7, u'n');  // " Exit \n" adds 7 characters
    Debug_Print(u"%s Exit \n", name.c_str());
    EXPECT_EQ(last_line(scope.process()).size(), 255u);
    EXPECT_EQ(last_line(scope.process()), name + u" Exit \n");
}

TEST(DebugPrint, LongerLineIsCutTo255) {
    sim::ProcessScope scope({});
    std::u16string path(259, u'p');
    Debug_Print(u"%s HardwareId=%s FullInfPath=%s \n", u"SetupDrv", u"USB\\VID_0403&PID_6011",
                path.c_str());
    std::u16string expected = u"SetupDrv HardwareId=USB\\VID_0403&PID_6011 FullInfPath=" + path;
    EXPECT_EQ(last_line(scope.process()), expected.substr(0, 255));
    // The trace goes on after a cut line.
    Debug_Print(u"%s Exit \n", u"SetupDrv");
    EXPECT_EQ(last_line(scope.process()), u"SetupDrv Exit \n");
}

TEST(DebugPrint, AppendedToTheDebugOutputFileAsUtf8) {
    testing_support::TempDir dir;
    auto file = dir.path() / "debug.txt";
    {
        std::ofstream(file) << "earlier\n";
        sim::ProcessScope scope({.debug_output_file = file});
        Debug_Print(u"%s p=%s \n", u"COrvellInstallDlg::Driver_Install", u"USB\\VID_0403&PID_6010");
        Debug_Print(u"%s\n", u"\uC815\uBCF4");
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "earlier\nCOrvellInstallDlg::Driver_Install p=USB\\VID_0403&PID_6010 \n"
              "\xEC\xA0\x95\xEB\xB3\xB4\n");
}
