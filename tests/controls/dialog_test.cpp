// The log pane in a modal dialog: the user types into it, and Tab, Enter and Esc still belong to
// the dialog.
#include <gtest/gtest.h>

#include <atomic>

#include "controls_fixture.h"
#include "user_fixture.h"
#include "sim/test_driver.h"

using namespace controls_test;

namespace {

constexpr int kInstallId = 1000;

INT_PTR CALLBACK end_on_command(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;  // the focus goes to the first tab stop: the log
    if (message == WM_COMMAND) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;
    INT_PTR result;
};

class LogInDialogTest : public ::testing::TestWithParam<KeyCase> {
protected:
    sim::ProcessScope process_{sim::ProcessOptions{}};
};

TEST_P(LogInDialogTest, TypingStaysInThePaneAndKeysGoToTheDialog) {
    ASSERT_NE(LoadLibraryW(u"riched20.dll"), nullptr);
    user_tests::DialogTemplateBuilder t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0,
                                        305, 160, u"Velmora");
    t.item(RICHEDIT_CLASSW, u"", kLogId, kLogStyle, 7, 7, 291, 122);
    t.item(user_tests::kButton, u"Install", kInstallId,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 139, 50, 14);

    std::atomic<INT_PTR> result{-2};
    user_tests::PlatformThread dialog_thread(
        [&] { result = DialogBoxIndirectParamW(nullptr, t.get(), nullptr, end_on_command, 0); });
    HWND dialog = sim::test::wait_for_window(u"#32770", u"Velmora");
    ASSERT_NE(dialog, nullptr);
    // The user starts once the dialog is up: shown, active, the focus in the pane.
    HWND log = nullptr;
    ASSERT_TRUE(sim::test::wait_until([&] {
        log = GetDlgItem(dialog, kLogId);
        return log && IsWindowVisible(dialog) && sim::test::active_window() == dialog &&
               sim::test::focused_window() == log;
    }));

    ASSERT_TRUE(sim::test::type_text(u"hi"));
    ASSERT_TRUE(sim::test::wait_until([&] { return text_of(log) == "hi"; }));
    for (const auto& name : GetParam().keys) {
        auto key = sim::test::key_from_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        ASSERT_TRUE(sim::test::press_key(*key));
    }
    ASSERT_TRUE(dialog_thread.join());
    EXPECT_EQ(result.load(), GetParam().result);
    auto record = sim::controls::rich_edit(log);
    ASSERT_TRUE(record);
    EXPECT_EQ(testing_support::utf8(record->text), "hi");  // no key reached the pane
    EXPECT_FALSE(sim::controls::control(log)->alive);
}

INSTANTIATE_TEST_SUITE_P(Keys, LogInDialogTest,
                         ::testing::Values(KeyCase{"EnterGivesIdOk", {"ENTER"}, IDOK},
                                           KeyCase{"EscapeCancels", {"ESC"}, IDCANCEL},
                                           KeyCase{
                                               "TabLeavesThePane", {"TAB", "ENTER"}, kInstallId}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
