// Message boxes: their window, their owner, their buttons and their modal loop.
#include "user_fixture.h"

namespace user_tests {
namespace {

using testing_support::wait_until;

class MessageBoxTest : public UserTest {};

TEST_F(MessageBoxTest, AWorkersBoxIsItsOwnWindowAndDisablesTheOwningDialogWhileShown) {
    auto t = setup_like_template();
    DialogScript script;
    script.on_command = [](HWND, WORD id) { return id == IDCANCEL; };
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);

    const std::u16string text = u"The driver installation is complete. Setup will now exit.";
    std::atomic<int> answer{-1};
    PlatformThread worker(
        [&] { answer = MessageBoxW(dlg, text.c_str(), u"Velmora", MB_OK | MB_ICONINFORMATION); });
    HWND box = sim::test::wait_for_message_box();
    ASSERT_NE(box, nullptr);
    WCHAR cls[16];
    GetClassNameW(box, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), worker.id());
    EXPECT_EQ(GetWindow(box, GW_OWNER), dlg);
    EXPECT_FALSE(IsWindowEnabled(dlg));
    EXPECT_NE(sim::test::find_control_by_text(box, text, u"Static"), nullptr);
    EXPECT_NE(sim::test::find_button(u"OK"), nullptr);
    EXPECT_EQ(sim::test::active_window(), box);

    // The dialog's thread keeps serving its window meanwhile, and its buttons take no clicks.
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1001), WM_GETTEXTLENGTH, 0, 0), 9);
    EXPECT_FALSE(sim::test::click(GetDlgItem(dlg, 1000)));

    auto records = sim::user::message_box_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, text);
    EXPECT_EQ(records[0].caption, u"Velmora");
    EXPECT_EQ(records[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(records[0].owner, dlg);
    EXPECT_EQ(records[0].thread, worker.id());

    ASSERT_TRUE(sim::test::answer_message_box(box));
    ASSERT_TRUE(worker.join());
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(IsWindowEnabled(dlg));
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(sim::user::message_box_records()[0].result, IDOK);
    EXPECT_TRUE(script.seen().empty());

    ASSERT_TRUE(sim::test::close_window(dlg));
    EXPECT_EQ(modal.result(), IDCANCEL);
    auto windows = sim::user::window_records();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].class_name, u"#32770");
    EXPECT_EQ(windows[1].caption, u"Velmora");
    EXPECT_EQ(windows[1].thread, worker.id());
}

struct BoxCase {
    const char* name;
    UINT type;
    std::vector<std::string> steps;  // key names, "close", or "answer N"
    int result;
};

class MessageBoxButtonsTest : public MessageBoxTest,
                              public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxButtonsTest, GivesTheIdOfWhatWasPressed) {
    std::atomic<int> answer{-1};
    PlatformThread shower(
        [&] { answer = MessageBoxW(nullptr, u"Go on?", nullptr, GetParam().type); });
    HWND box = sim::test::wait_for_message_box();
    ASSERT_NE(box, nullptr);
    WCHAR caption[16];
    GetWindowTextW(box, caption, 16);
    EXPECT_EQ(std::u16string(caption), u"Error");
    ASSERT_TRUE(wait_until([&] { return sim::test::active_window() == box; }));
    for (const auto& step : GetParam().steps) {
        if (step == "close") {
            sim::test::close_window(box);
        } else if (step.rfind("answer ", 0) == 0) {
            ASSERT_TRUE(sim::test::answer_message_box(box, std::stoi(step.substr(7))));
        } else {
            ASSERT_TRUE(sim::test::press_key(*sim::test::key_from_name(step)));
        }
    }
    ASSERT_TRUE(shower.join());
    EXPECT_EQ(answer.load(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MessageBoxButtonsTest,
    ::testing::Values(
        BoxCase{"OkWithEnter", MB_OK, {"ENTER"}, IDOK},
        BoxCase{"OkWithEscape", MB_OK | MB_ICONQUESTION, {"ESC"}, IDOK},
        BoxCase{"OkCancelWithEscape", MB_OKCANCEL, {"ESC"}, IDCANCEL},
        BoxCase{"OkCancelWithTheCloseBox", MB_OKCANCEL, {"close"}, IDCANCEL},
        BoxCase{"YesNoIgnoresEscapeAndTheCloseBox", MB_YESNO, {"ESC", "close", "answer 7"}, IDNO},
        BoxCase{"TheDefaultButtonTakesEnter", MB_YESNO | MB_DEFBUTTON2, {"ENTER"}, IDNO},
        BoxCase{"TabMovesAmongTheButtons", MB_YESNOCANCEL, {"TAB", "ENTER"}, IDNO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBoxTest, AnUnknownTypeShowsNothing) {
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0000000F), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(sim::user::message_box_records().empty());
}

}  // namespace
}  // namespace user_tests
