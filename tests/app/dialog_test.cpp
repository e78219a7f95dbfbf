// The main dialog: minimised painting, the About command and a dialog that cannot be created.
#include <afxwin.h>

#include "app_fixture.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/test_driver.h"
#include "sim/user.h"

namespace {

std::vector<sim::user::IconDrawRecord> draws_on(HWND window) {
    std::vector<sim::user::IconDrawRecord> out;
    for (const auto& draw : sim::user::icon_draws()) {
        if (draw.hwnd == window)
            out.push_back(draw);
    }
    return out;
}

}  // namespace

TEST_F(ProgramTest, MinimisedDialogPaintsItsIconCentred) {
    sim::test::set_minimized_client_size(160, 28);
    start();
    ASSERT_TRUE(sim::test::choose_system_command(dialog(), SC_MINIMIZE));
    ASSERT_TRUE(sim::test::wait_until([&] { return !draws_on(dialog()).empty(); }));
    auto first = draws_on(dialog()).front();
    // (160 - 32 + 1) / 2 and (28 - 32 + 1) / 2, truncated towards zero.
    EXPECT_EQ(first.x, 64);
    EXPECT_EQ(first.y, -1);
    EXPECT_EQ(first.icon_name, u"#128");
    EXPECT_TRUE(first.background_erased);  // the icon's background is erased before the draw

    // Restored, then minimised again with an empty client area.
    ASSERT_TRUE(sim::test::choose_system_command(dialog(), SC_RESTORE));
    ASSERT_TRUE(sim::test::wait_until([&] { return !IsIconic(dialog()); }));
    sim::test::set_minimized_client_size(0, 0);
    size_t before = draws_on(dialog()).size();
    ASSERT_TRUE(sim::test::choose_system_command(dialog(), SC_MINIMIZE));
    ASSERT_TRUE(sim::test::wait_until([&] { return draws_on(dialog()).size() > before; }));
    auto second = draws_on(dialog()).back();
    EXPECT_EQ(second.x, -15);
    EXPECT_EQ(second.y, -15);
    EXPECT_TRUE(second.background_erased);
    sim::test::set_minimized_client_size(160, 28);
    EXPECT_EQ(close_and_wait(), 0);
}

TEST_F(ProgramTest, OnlyTheLowFourBitsOfASystemCommandAreIgnoredForTheAboutBox) {
    start();
    // Handled in order: a command that opened a box of its own would leave two About boxes.
    for (UINT command : {0x10010u, 0x20u, 0x1Fu})
        ASSERT_TRUE(sim::test::choose_system_command(dialog(), command));
    HWND about = sim::test::wait_for_window(u"#32770", u"OrvellInstall 정보");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(sim::test::choose_system_command(about, SC_CLOSE));
    ASSERT_TRUE(sim::test::wait_until([&] { return !IsWindow(about); }));
    int about_boxes = 0;
    for (const auto& window : sim::user::window_records())
        about_boxes += window.caption == u"OrvellInstall 정보";
    EXPECT_EQ(about_boxes, 1);
    EXPECT_EQ(close_and_wait(), 0);
}

TEST(DialogCreation, WithoutTheRichEditLibraryDoModalFailsAndShowsNothing) {
    testing_support::TempDir dir;
    auto machine = sim::devices::open_machine(dir.path() / "machine");
    sim::ProcessScope scope({.machine = machine, .elevated = true});
    // The application's InitInstance has not run: RichEdit20W is not registered.
    COrvellInstallDlg dlg;
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(sim::user::window_records().empty());
    EXPECT_TRUE(sim::user::message_box_records().empty());
}
