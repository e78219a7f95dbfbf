// The activity log: lines appended at the end in their colour, from the worker's side.
#include <richedit.h>

#include "app_fixture.h"
#include "sim/controls.h"
#include "sim/test_driver.h"

namespace {

class LogTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        log_ = control(IDC_RICHEDIT_LOG);
        ASSERT_NE(log_, nullptr);
    }
    // Called from the test's thread, which is not the dialog's: every step is a cross-thread
    // send, as from a run's worker.
    void log(const char16_t* text, COLORREF color) { dialog_object()->Log_Message(text, color); }
    sim::controls::RichEditRecord record() { return *sim::controls::rich_edit(log_); }

    HWND log_ = nullptr;
};

}  // namespace

TEST_F(LogTest, LinesAppendInCallOrderEachInItsColour) {
    log(u"Driver installation starts.\n", LOG_COLOR_TEXT);
    log(u"End of the driver installation! \n", LOG_COLOR_DONE);
    auto r = record();
    EXPECT_EQ(r.text, u"Driver installation starts.\nEnd of the driver installation! \n");
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_EQ(r.runs[0].color, 0x0A0A0Au);
    EXPECT_EQ(r.runs[0].text, u"Driver installation starts.\n");
    EXPECT_EQ(r.runs[1].color, 0x808000u);
    EXPECT_EQ(r.runs[1].text, u"End of the driver installation! \n");
}

TEST_F(LogTest, UsersTextAndSelectionArePassedOver) {
    ASSERT_TRUE(sim::controls::click_at_char(log_, 0));
    ASSERT_TRUE(sim::test::wait_until([&] { return sim::test::focused_window() == log_; }));
    ASSERT_TRUE(sim::test::type_text(u"typed"));
    ASSERT_TRUE(sim::test::wait_until([&] { return record().text == u"typed"; }));
    log(u"first\n", LOG_COLOR_TEXT);
    // The user selects part of the text; the next line still goes to the very end.
    ASSERT_TRUE(sim::controls::drag_select(log_, 1, 3));
    ASSERT_TRUE(sim::test::wait_until([&] { return record().selection_end == 3; }));
    log(u"second\n", LOG_COLOR_TEXT);
    auto r = record();
    EXPECT_EQ(r.text, u"typedfirst\nsecond\n");
    EXPECT_EQ(r.selection_start, r.selection_end);  // the user's selection is gone
    EXPECT_EQ(r.caret, static_cast<LONG>(r.text.size()));
    // The typed text keeps the control's automatic colour; only the lines are coloured.
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_EQ(r.runs[0].text, u"typed");
    EXPECT_EQ(r.runs[0].color, 0x000000u);
    EXPECT_EQ(r.runs[1].text, u"first\nsecond\n");
}

TEST_F(LogTest, TypingAfterAColouredLineKeepsTheDefaultColour) {
    // The person's caret is in the log when the line arrives, and stays behind it.
    ASSERT_TRUE(sim::controls::click_at_char(log_, 0));
    ASSERT_TRUE(sim::test::wait_until([&] { return sim::test::focused_window() == log_; }));
    log(u"End of the driver installation! \n", LOG_COLOR_DONE);
    ASSERT_TRUE(sim::test::type_text(u"typed"));
    ASSERT_TRUE(sim::test::wait_until([&] { return record().text.size() == 38; }));
    auto r = record();
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_EQ(r.runs[0].color, 0x808000u);
    EXPECT_EQ(r.runs[1].text, u"typed");
    EXPECT_EQ(r.runs[1].color, 0x000000u);
}

TEST_F(LogTest, TextIsInsertedLiterally) {
    log(u"100% [%s] %d\n", LOG_COLOR_TEXT);
    EXPECT_EQ(record().text, u"100% [%s] %d\n");
}

TEST_F(LogTest, EachCallScrollsExactlyOneLine) {
    for (int i = 0; i < 3; ++i)
        log(u"one\ntwo\nthree\n", LOG_COLOR_TEXT);
    EXPECT_EQ(record().first_visible_line, 3);
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
}
