// The RichEdit20W control under the log's seven steps, the user's mouse and keyboard, and the
// text messages.
#include <gtest/gtest.h>

#include <atomic>

#include "controls_fixture.h"

using namespace controls_test;
using testing_support::utf8;

static_assert(sizeof(CHARFORMATW) == 92, "the 92-byte character format");
static_assert(sizeof(CHARRANGE) == 8, "two 32-bit positions");

namespace {

class RichEditTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        log_ = create_log(parent_);
        ASSERT_NE(log_, nullptr);
    }
    LONG length() { return static_cast<LONG>(sim::controls::rich_edit(log_)->text.size()); }
    void type(const std::u16string& text) {
        for (char16_t c : text)
            PostMessageW(log_, WM_CHAR, c, 1);
    }

    HWND log_ = nullptr;
};

TEST_F(RichEditTest, TwoCallsGiveTwoLinesEachInItsColour) {
    log_message(log_, u"Driver installation starts.\n", kText);
    log_message(log_, u"End of the driver installation! \n", kDone);
    EXPECT_EQ(runs_of(log_),
              "0A0A0A:Driver installation starts.\n|808000:End of the driver installation! \n|");
    EXPECT_EQ(SendMessageW(log_, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(log_, EM_LINEINDEX, 1, 0), 28);
}

TEST_F(RichEditTest, OnlyTheInsertedTextTakesTheColour) {
    log_message(log_, u"a\n", kText);
    log_message(log_, u"b\n", kText);
    log_message(log_, u"done\n", kDone);
    EXPECT_EQ(runs_of(log_), "0A0A0A:a\nb\n|808000:done\n|");
    // The insertion point is back to the format it had before the line.
    CHARFORMATW cf{};
    cf.cbSize = sizeof(cf);
    const LRESULT mask =
        SendMessageW(log_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    EXPECT_TRUE(mask & CFM_COLOR);
    EXPECT_TRUE(cf.dwEffects & CFE_AUTOCOLOR);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
}

TEST_F(RichEditTest, PercentSignsAreInsertedLiterally) {
    log_message(log_, u"[USB\\VID_0403&PID_6011%d%s%%] 's driver has been installed. \n", kText);
    EXPECT_EQ(text_of(log_), "[USB\\VID_0403&PID_6011%d%s%%] 's driver has been installed. \n");
}

TEST_F(RichEditTest, AUserSelectionDoesNotDecideWhereTheLineGoes) {
    log_message(log_, u"first line\n", kText);
    log_message(log_, u"second line\n", kText);
    struct Placement {
        const char* what;
        LONG from, to;
    };
    for (const Placement& p : {Placement{"caret", 3, 3}, Placement{"selection", 2, 14}}) {
        SCOPED_TRACE(p.what);
        const LONG before = length();
        if (p.from == p.to) {
            ASSERT_TRUE(sim::controls::click_at_char(log_, p.from));
        } else {
            ASSERT_TRUE(sim::controls::drag_select(log_, p.from, p.to));
        }
        ASSERT_TRUE(pump_until([&] {
            auto r = sim::controls::rich_edit(log_);
            return r->selection_start == p.from && r->selection_end == p.to;
        }));
        log_message(log_, u"appended\n", kDone);
        auto r = sim::controls::rich_edit(log_);
        EXPECT_EQ(utf8(r->text.substr(before)), "appended\n");
        EXPECT_EQ(r->selection_start, length());
        EXPECT_EQ(r->selection_end, length());
    }
    EXPECT_EQ(text_of(log_), "first line\nsecond line\nappended\nappended\n");
}

TEST_F(RichEditTest, TypedTextStaysAndTheNextLineFollowsIt) {
    log_message(log_, u"first\n", kText);
    ASSERT_TRUE(sim::controls::click_at_char(log_, 6));
    type(u"note\r");
    ASSERT_TRUE(pump_until([&] { return text_of(log_) == "first\nnote\n"; }));
    log_message(log_, u"second\n", kText);
    EXPECT_EQ(text_of(log_), "first\nnote\nsecond\n");
    // The click on the empty last line gave the typed text the default format.
    EXPECT_EQ(runs_of(log_), "0A0A0A:first\n|000000:note\n|0A0A0A:second\n|");
}

TEST_F(RichEditTest, TypingInTheMiddleAndBackspace) {
    log_message(log_, u"abc\n", kText);
    ASSERT_TRUE(sim::controls::click_at_char(log_, 1));
    type(u"XY\b");
    ASSERT_TRUE(pump_until([&] { return text_of(log_) == "aXbc\n"; }));
    EXPECT_EQ(sim::controls::rich_edit(log_)->caret, 2);
}

TEST_F(RichEditTest, EachCallScrollsExactlyOneLine) {
    const WCHAR* texts[] = {
        u"one line\n",
        u"two\nlines\n",
        u"no break at the end",
        u"\n",
        u"many\n\n\n\n\n\n\n\n\n",
        u"x\n",
        u"y\n",
        u"z\n",
    };
    LONG expected = 0;
    for (const WCHAR* text : texts) {
        log_message(log_, text, kText);
        ++expected;
        EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), expected) << utf8(text);
    }
}

TEST_F(RichEditTest, ExSetSelPutsTheCaretAtTheGreaterEndAndIntoView) {
    SendMessageW(log_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"first line\nsecond"));
    struct Case {
        LONG cp_min, cp_max;
        LRESULT caret;
        LONG caret_line_start;  // EM_LINEINDEX -1: the caret's line
    };
    for (const Case& c :
         {Case{13, 2, 13, 11}, Case{2, 13, 13, 11}, Case{0, -1, 17, 11}, Case{-1, -1, 17, 11}}) {
        SCOPED_TRACE(testing::Message() << "{" << c.cp_min << ", " << c.cp_max << "}");
        SendMessageW(log_, EM_SETSEL, 1, 3);
        CHARRANGE range{c.cp_min, c.cp_max};
        EXPECT_EQ(SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)), c.caret);
        EXPECT_EQ(SendMessageW(log_, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), c.caret_line_start);
    }
    // EM_SETSEL keeps its end as the active one.
    SendMessageW(log_, EM_SETSEL, 13, 2);
    EXPECT_EQ(SendMessageW(log_, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 0);
    // A negative start with an end of 0 or more only takes the selection away.
    SendMessageW(log_, EM_SETSEL, 1, 3);
    CHARRANGE deselect{-1, 5};
    EXPECT_EQ(SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&deselect)), 3);
    CHARRANGE got{};
    SendMessageW(log_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.cpMin, 3);
    EXPECT_EQ(got.cpMax, 3);

    // Forty lines: the view at the top, then the caret to the end brings the end into view.
    std::u16string lines;
    for (int i = 0; i < 40; ++i)
        lines += u"line\n";
    SendMessageW(log_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lines.c_str()));
    CHARRANGE end{-1, -1};
    SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    const LRESULT first = SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_EQ(first, 40 - 12 + 1);  // the caret's line, 40, at the bottom of twelve
    // EM_SETSEL moves the caret without scrolling.
    SendMessageW(log_, EM_SETSEL, 0, 0);
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), first);
}

TEST_F(RichEditTest, LineLengthOfMinusOneCountsTheUnselectedCharactersOfTheSelectedLines) {
    SendMessageW(log_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"ab\ncdef\n\ngh"));
    struct Case {
        LONG start, end;
        LRESULT length;
    };
    for (const Case& c : {Case{4, 4, 0}, Case{4, 6, 2}, Case{4, 10, 2}, Case{0, 3, 0},
                          Case{0, 11, 0}, Case{8, 8, 0}}) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        SendMessageW(log_, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(SendMessageW(log_, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), c.length);
    }
    // A position: its line's length; past the end of the text, 0.
    EXPECT_EQ(SendMessageW(log_, EM_LINELENGTH, 4, 0), 4);
    EXPECT_EQ(SendMessageW(log_, EM_LINELENGTH, 11, 0), 2);
    EXPECT_EQ(SendMessageW(log_, EM_LINELENGTH, 12, 0), 0);
}

TEST_F(RichEditTest, ChangesAreReportedWhenTheEventMaskAsksForThem) {
    // The parent counts EN_CHANGE from the log.
    static int changes;
    SetWindowLongPtrW(
        parent_, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COMMAND && HIWORD(wp) == EN_CHANGE && LOWORD(wp) == kLogId)
                ++changes;
            return DefWindowProcW(w, m, wp, lp);
        }));
    auto count = [&](auto action) {
        changes = 0;
        action();
        return changes;
    };
    auto replace = [&] { SendMessageW(log_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x")); };
    auto type_char = [&] { SendMessageW(log_, WM_CHAR, u'y', 1); };
    EXPECT_EQ(count(replace), 0);  // the default mask: nothing
    EXPECT_EQ(SendMessageW(log_, EM_SETEVENTMASK, 0, ENM_CHANGE), 0);
    EXPECT_EQ(count(replace), 1);
    EXPECT_EQ(count(type_char), 1);
    EXPECT_EQ(count([&] { SendMessageW(log_, EM_UNDO, 0, 0); }), 1);
    EXPECT_EQ(count([&] { SendMessageW(log_, EM_SETSEL, 0, 1); }), 0);
    // A multiline control does not report WM_SETTEXT.
    EXPECT_EQ(count([&] { SetWindowTextW(log_, u"set"); }), 0);
    SendMessageW(log_, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(count(type_char), 0);
    SendMessageW(log_, EM_SETREADONLY, FALSE, 0);
    SendMessageW(log_, EM_SETEVENTMASK, 0, 0);
    EXPECT_EQ(count(type_char), 0);
}

TEST_F(RichEditTest, LineScrollIsBoundedByTheText) {
    log_message(log_, u"a\nb\n", kText);  // three lines, the last empty
    EXPECT_EQ(SendMessageW(log_, EM_LINESCROLL, 0, 50), TRUE);
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    SendMessageW(log_, EM_LINESCROLL, 0, -50);
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(RichEditTest, TextMessagesGiveBreaksAsCrLf) {
    SendMessageW(log_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"a\nb\r\n"));
    EXPECT_EQ(SendMessageW(log_, WM_GETTEXTLENGTH, 0, 0), 6);
    WCHAR buffer[16] = {};
    EXPECT_EQ(SendMessageW(log_, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buffer)), 6);
    EXPECT_EQ(utf8(buffer), "a\r\nb\r\n");
    EXPECT_EQ(SendMessageW(log_, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 2);
    EXPECT_EQ(utf8(buffer), "a\r");
    // Character positions count a break once.
    TEXTRANGEW range{{1, -1}, buffer};
    EXPECT_EQ(SendMessageW(log_, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 3);
    EXPECT_EQ(utf8(buffer), "\rb\r");
}

TEST_F(RichEditTest, DialogCodeLeavesTabEnterAndEscToTheDialog) {
    EXPECT_EQ(SendMessageW(log_, WM_GETDLGCODE, 0, 0),
              DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL);
}

TEST_F(RichEditTest, ReadOnlyRefusesTypingButNotTheProgram) {
    log_message(log_, u"log\n", kText);
    EXPECT_TRUE(SendMessageW(log_, EM_SETREADONLY, TRUE, 0));
    EXPECT_TRUE(GetWindowLongW(log_, GWL_STYLE) & ES_READONLY);
    type(u"x");
    PostMessageW(log_, EM_SETREADONLY, FALSE, 0);
    type(u"y");  // reaches the control after the refused "x"
    ASSERT_TRUE(pump_until([&] { return text_of(log_) == "log\ny"; }));
    SendMessageW(log_, EM_SETREADONLY, TRUE, 0);
    log_message(log_, u"\nmore\n", kText);
    EXPECT_EQ(text_of(log_), "log\ny\nmore\n");
    EXPECT_TRUE(sim::controls::rich_edit(log_)->read_only);
}

TEST_F(RichEditTest, BadCharFormatSizesAreRefused) {
    CHARFORMATW cf{};
    cf.cbSize = 60;
    cf.dwMask = CFM_COLOR;
    EXPECT_EQ(SendMessageW(log_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)),
              0);
    EXPECT_EQ(SendMessageW(log_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)),
              0);
    CHARFORMAT2W cf2{};
    cf2.cbSize = sizeof(cf2);
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(log_, EM_GETCHARFORMAT, SCF_DEFAULT,
                                              reinterpret_cast<LPARAM>(&cf2))),
              static_cast<DWORD>(CFM_ALL));
    EXPECT_EQ(cf2.wWeight, 400);
}

TEST_F(RichEditTest, ContentOutlivesTheWindow) {
    log_message(log_, u"kept\n", kText);
    DestroyWindow(parent_);
    parent_ = nullptr;
    auto record = sim::controls::control(log_);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->alive);
    ASSERT_TRUE(record->rich_edit);
    EXPECT_EQ(utf8(record->rich_edit->text), "kept\n");
    EXPECT_EQ(record->control_id, kLogId);
}

// The log written from a worker thread while the window's thread runs its message loop and the
// user clicks and types in the pane.
TEST(RichEditThreads, TheSevenStepsFromAnotherThread) {
    sim::ProcessScope process{sim::ProcessOptions{}};
    ASSERT_NE(LoadLibraryW(u"riched20.dll"), nullptr);
    const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&icc));

    struct Shared {
        std::atomic<HWND> log{nullptr};
        std::atomic<HWND> bar{nullptr};
    } shared;
    DWORD ui_thread_id = 0;
    HANDLE ui = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            HWND parent = create_parent();
            HWND bar = create_progress(parent);
            SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            s->bar = bar;
            s->log = create_log(parent);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!msg.hwnd && msg.message == WM_APP)
                    break;  // the test is done
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            DestroyWindow(parent);
            return 0;
        },
        &shared, 0, &ui_thread_id);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(testing_support::wait_until([&] { return shared.log.load() != nullptr; }));
    HWND log = shared.log;

    SendMessageW(shared.bar, PBM_SETPOS, 10, 0);
    log_message(log, u"Driver installation starts.\n", kText);
    sim::controls::drag_select(log, 0, 6);
    PostMessageW(log, WM_CHAR, u'!', 1);  // typed over the selection
    // Sent messages come before posted input: the user's edit is done before the next line.
    ASSERT_TRUE(testing_support::wait_until([&] { return text_of(log).rfind("!", 0) == 0; }));
    log_message(log, u"[FTDIBUS\\COMPORT&VID_0403&PID_6011] 's driver has been installed. \n",
                kText);
    SendMessageW(shared.bar, PBM_SETPOS, 20, 0);
    for (int i = 0; i < 20; ++i)
        log_message(log, u"two\nlines\n", kText);
    log_message(log, u"End of the driver installation! \n", kDone);
    SendMessageW(shared.bar, PBM_SETPOS, 100, 0);

    auto record = sim::controls::rich_edit(log);
    ASSERT_TRUE(record);
    // One line per call, less the one the user's typing on the first line scrolled back, until
    // the end passes the view's twelve lines: from then on each call's first step brings the
    // caret's line back into view before the line is added.
    EXPECT_EQ(record->first_visible_line, 32);
    EXPECT_EQ(record->selection_start, static_cast<LONG>(record->text.size()));
    EXPECT_EQ(record->selection_end, static_cast<LONG>(record->text.size()));
    ASSERT_FALSE(record->runs.empty());
    EXPECT_EQ(record->runs.back().color, kDone);
    EXPECT_EQ(utf8(record->runs.back().text), "End of the driver installation! \n");
    // The user's edit landed before the second line, which came after all the text.
    EXPECT_EQ(utf8(record->text.substr(0, 52)),
              "! installation starts.\n[FTDIBUS\\COMPORT&VID_0403&PID");
    auto bar = sim::controls::progress_bar(shared.bar);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->positions.size(), 3u);
    EXPECT_EQ(bar->positions[2].pos, 100);

    PostThreadMessageW(ui_thread_id, WM_APP, 0, 0);
    EXPECT_EQ(WaitForSingleObject(ui, 20000), WAIT_OBJECT_0);
    CloseHandle(ui);
}

}  // namespace
