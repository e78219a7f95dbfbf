// The rich edit control's text model: breaks, selection rules, formats, typing, lines, scrolling.
#include "rich_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "test_support.h"

using sim::controls::CharFormat;
using sim::controls::RichText;
using testing_support::utf8;

namespace {

CharFormat colored(COLORREF color) {
    CharFormat f;
    f.effects = 0;
    f.color = color;
    return f;
}

// The text's colour runs as "color:text|..." for compact comparisons.
std::string runs_of(const RichText& t) {
    std::string out;
    for (const auto& run : t.color_runs()) {
        char color[16];
        std::snprintf(color, sizeof color, "%06X", static_cast<unsigned>(run.color));
        out += std::string(color) + ":" + utf8(run.text) + "|";
    }
    return out;
}

TEST(RichText, LineBreaksAreOnePositionAndReadBackAsCrLf) {
    RichText t;
    t.replace_selection(u"a\nb\r\nc\rd", 0, false);
    EXPECT_EQ(t.length(), 7);
    EXPECT_EQ(t.line_count(), 4);
    EXPECT_EQ(utf8(t.text_crlf()), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(utf8(t.text_lf()), "a\nb\nc\nd");
    EXPECT_EQ(t.line_index(2), 4);
    EXPECT_EQ(t.line_index(4), -1);
    EXPECT_EQ(t.line_from_char(3), 1);
    EXPECT_EQ(t.line_length(3), 1);
}

TEST(RichText, TextEndingInABreakHasAnEmptyLastLine) {
    RichText t;
    EXPECT_EQ(t.line_count(), 1);
    t.replace_selection(u"one\n", 0, false);
    EXPECT_EQ(t.line_count(), 2);
    EXPECT_EQ(t.line_index(1), 4);
    EXPECT_EQ(t.line_length(1), 0);
}

TEST(RichText, SelectRangeRules) {
    struct Case {
        LONG cp_min, cp_max;
        LONG start, end, caret;
        LONG caret_at_greater;  // EM_EXSETSEL's caret
    };
    // "hello world": 11 characters, [1, 3) selected before each case.
    const Case cases[] = {
        {2, 5, 2, 5, 5, 5},       {5, 2, 2, 5, 2, 5},     {0, -1, 0, 11, 11, 11},
        {-1, -1, 11, 11, 11, 11}, {-1, 4, 3, 3, 3, 3},    {-1, 0, 3, 3, 3, 3},
        {3, 3, 3, 3, 3, 3},       {3, 99, 3, 11, 11, 11}, {99, 99, 11, 11, 11, 11},
        {-7, -7, 11, 11, 11, 11}, {4, -1, 4, 11, 11, 11}, {99, 2, 2, 11, 2, 11},
    };
    for (const auto& c : cases) {
        for (auto at : {RichText::CaretAt::kEnd, RichText::CaretAt::kGreater}) {
            RichText t;
            t.set_text(u"hello world", 0);
            t.select(1, 3);
            const LONG caret = t.select_range(c.cp_min, c.cp_max, at);
            const LONG expected = at == RichText::CaretAt::kEnd ? c.caret : c.caret_at_greater;
            SCOPED_TRACE(testing::Message() << "{" << c.cp_min << ", " << c.cp_max << "}"
                                            << (at == RichText::CaretAt::kEnd ? "" : " greater"));
            EXPECT_EQ(t.selection_start(), c.start);
            EXPECT_EQ(t.selection_end(), c.end);
            EXPECT_EQ(t.caret(), expected);
            EXPECT_EQ(caret, expected);
        }
    }
}

TEST(RichText, DefaultFormatIsAutomaticWindowTextColour) {
    RichText t;
    EXPECT_TRUE(t.insertion_format().effects & CFE_AUTOCOLOR);
    EXPECT_EQ(t.insertion_format().shown_color(), 0x000000u);
    t.replace_selection(u"x", 0, false);
    EXPECT_EQ(runs_of(t), "000000:x|");
}

TEST(RichText, InsertionFormatColoursOnlyTheInsertedText) {
    RichText t;
    t.replace_selection(u"before\n", 0, false);
    t.select_range(-1, -1);
    const CharFormat saved = t.insertion_format();
    t.format_selection(CFM_COLOR, colored(0x808000));
    t.replace_selection(u"teal\n", 1, false);
    t.format_selection(CFM_ALL, saved);
    t.type(u'z', 2, 100);
    EXPECT_EQ(runs_of(t), "000000:before\n|808000:teal\n|000000:z|");
}

TEST(RichText, ColourMaskLeavesOtherAttributesAlone) {
    RichText t;
    CharFormat bold_request = colored(0x0A0A0A);
    bold_request.effects = CFE_BOLD;  // not under the mask: no bold
    t.format_selection(CFM_COLOR, bold_request);
    EXPECT_EQ(t.insertion_format().effects, 0u);
    EXPECT_EQ(t.insertion_format().color, 0x0A0A0Au);
    EXPECT_EQ(t.insertion_format().height, CharFormat{}.height);
    EXPECT_EQ(t.insertion_format().face, CharFormat{}.face);
}

TEST(RichText, SelectionFormatReportsOnlyCommonAttributes) {
    RichText t;
    t.replace_selection(u"ab", 0, false);
    t.select(1, 2);
    t.format_selection(CFM_COLOR, colored(0x0000FF));
    t.select(0, 2);
    DWORD mask = 0;
    CharFormat f = t.selection_format(&mask);
    EXPECT_FALSE(mask & CFM_COLOR);
    EXPECT_TRUE(mask & CFM_SIZE);
    EXPECT_TRUE(f.effects & CFE_AUTOCOLOR);  // the first character's
    t.select(1, 2);
    f = t.selection_format(&mask);
    EXPECT_TRUE(mask & CFM_COLOR);
    EXPECT_EQ(f.color, 0x0000FFu);
}

TEST(RichText, CaretTakesTheFormatOfTheTextBeforeIt) {
    RichText t;
    t.format_selection(CFM_COLOR, colored(0x0A0A0A));
    t.replace_selection(u"dark", 0, false);
    t.format_selection(CFM_ALL, CharFormat{});
    // A click at the end takes the colour of the text before the caret.
    t.select(4, 4, true);
    EXPECT_EQ(t.insertion_format().shown_color(), 0x0A0A0Au);
    t.type(u'!', 1, 100);
    EXPECT_EQ(runs_of(t), "0A0A0A:dark!|");
}

TEST(RichText, ReplacingASelectionTakesItsFormat) {
    RichText t;
    t.format_selection(CFM_COLOR, colored(0x0000FF));
    t.replace_selection(u"red", 0, false);
    t.select(0, 3);
    t.replace_selection(u"R", 1, false);
    EXPECT_EQ(runs_of(t), "0000FF:R|");
    EXPECT_EQ(t.caret(), 1);
}

TEST(RichText, TypingAndErasing) {
    RichText t;
    for (char16_t c : std::u16string(u"abc"))
        t.type(c, 0, 100);
    t.type(u'\n', 0, 100);
    EXPECT_EQ(utf8(t.text_lf()), "abc\n");
    EXPECT_TRUE(t.erase_backward(0));
    t.select(1, 1);
    EXPECT_TRUE(t.erase_forward(0));
    EXPECT_EQ(utf8(t.text_lf()), "ac");
    t.select(0, 0);
    EXPECT_FALSE(t.erase_backward(0));
    t.select(0, 2);
    EXPECT_TRUE(t.erase_backward(0));
    EXPECT_EQ(t.length(), 0);
}

TEST(RichText, TypingStopsAtTheLimit) {
    RichText t;
    EXPECT_TRUE(t.type(u'a', 0, 2));
    EXPECT_TRUE(t.type(u'b', 0, 2));
    EXPECT_FALSE(t.type(u'c', 0, 2));
    t.select(0, 1);
    EXPECT_TRUE(t.type(u'c', 0, 2));  // replaces one
    EXPECT_EQ(utf8(t.text_lf()), "cb");
}

TEST(RichText, UndoRevertsTheLastUndoableChangeOnly) {
    RichText t;
    t.replace_selection(u"log\n", 0, false);
    EXPECT_FALSE(t.can_undo());
    for (char16_t c : std::u16string(u"typed"))
        t.type(c, 0, 100);
    ASSERT_TRUE(t.can_undo());
    EXPECT_TRUE(t.undo(0));
    EXPECT_EQ(utf8(t.text_lf()), "log\n");
    EXPECT_FALSE(t.can_undo());
    t.type(u'x', 0, 100);
    t.replace_selection(u"more\n", 0, false);  // cannot be undone, and ends the undo step
    EXPECT_FALSE(t.can_undo());
}

// "red\n" in red, "green\n" in green, "blue" in blue.
RichText three_colours() {
    RichText t;
    for (auto [text, color] : {std::pair{u"red\n", 0x0000FFu}, std::pair{u"green\n", 0x00FF00u},
                               std::pair{u"blue", 0xFF0000u}}) {
        t.format_selection(CFM_COLOR, colored(color));
        t.replace_selection(text, 0, false);
    }
    return t;
}

// Where each line starts, as "0,4,10".
std::string line_starts(const RichText& t) {
    std::string out;
    for (LONG line = 0; line < t.line_count(); ++line)
        out += (line ? "," : "") + std::to_string(t.line_index(line));
    return out;
}

TEST(RichText, CaretAtTheStartOfALineTakesTheFormatOfThatLine) {
    struct Case {
        LONG cp;
        COLORREF color;
    };
    // "red\n" in red, "green\n" in green, "blue" in blue, then an empty last line.
    const Case cases[] = {
        {0, 0x0000FF},  {2, 0x0000FF},  {4, 0x00FF00},   // after red's break: green
        {9, 0x00FF00},  {10, 0xFF0000}, {14, 0xFF0000},  // the end of "blue"
        {15, 0x000000},                                  // the empty last line: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        RichText t = three_colours();
        t.replace_selection(u"\n", 1, false);
        t.select(c.cp, c.cp, true);
        EXPECT_EQ(t.insertion_format().shown_color(), c.color);
    }
    // A line that ends in a break leaves the insertion point on the next line: the default.
    RichText t;
    t.format_selection(CFM_COLOR, colored(0x808000));
    t.replace_selection(u"teal\n", 0, false);
    EXPECT_TRUE(t.insertion_format().effects & CFE_AUTOCOLOR);
    t.format_selection(CFM_COLOR, colored(0x808000));
    t.replace_selection(u"no break", 0, false);
    EXPECT_EQ(t.insertion_format().shown_color(), 0x808000u);
}

TEST(RichText, EditsInsideTheTextKeepRunsAndLines) {
    struct Case {
        const char* name;
        std::function<void(RichText&)> edit;
        const char* runs;
        const char* lines;
    };
    const Case cases[] = {
        {"nothing", [](RichText&) {}, "0000FF:red\n|00FF00:green\n|FF0000:blue|", "0,4,10"},
        {"replace across a break and two runs",
         [](RichText& t) {
             t.select(2, 6);
             t.replace_selection(u"X\nY", 1, true);
         },
         "0000FF:reX\nY|00FF00:een\n|FF0000:blue|", "0,4,9"},
        {"erase a whole run",
         [](RichText& t) {
             t.select(4, 10);
             t.erase_forward(1);
         },
         "0000FF:red\n|FF0000:blue|", "0,4"},
        {"erase a run, then undo",
         [](RichText& t) {
             t.select(4, 10);
             t.erase_forward(1);
             t.undo(2);
         },
         "0000FF:red\n|00FF00:green\n|FF0000:blue|", "0,4,10"},
        {"colour parts of two runs",
         [](RichText& t) {
             t.select(1, 8);
             t.format_selection(CFM_COLOR, colored(0x123456));
         },
         "0000FF:r|123456:ed\ngree|00FF00:n\n|FF0000:blue|", "0,4,10"},
        {"type a break inside a run",
         [](RichText& t) {
             t.select(6, 6);
             t.type(u'\n', 1, 100);
         },
         "0000FF:red\n|00FF00:gr\neen\n|FF0000:blue|", "0,4,7,11"},
        {"backspace over a break joins two lines",
         [](RichText& t) {
             t.select(4, 4);
             t.erase_backward(1);
         },
         "0000FF:red|00FF00:green\n|FF0000:blue|", "0,9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichText t = three_colours();
        c.edit(t);
        EXPECT_EQ(runs_of(t), c.runs);
        EXPECT_EQ(line_starts(t), c.lines);
        // Every position belongs to the line whose range holds it.
        for (LONG cp = 0; cp <= t.length(); ++cp) {
            const LONG line = t.line_from_char(cp);
            EXPECT_LE(t.line_index(line), cp);
            EXPECT_LE(cp, t.line_index(line) + t.line_length(line));
        }
    }
}

TEST(RichText, ScrollingStaysBetweenFirstAndLastLine) {
    RichText t;
    t.set_text(u"1\n2\n3\n4", 0);  // four lines
    EXPECT_EQ(t.scroll_lines(1), 1);
    EXPECT_EQ(t.first_visible_line(), 1);
    EXPECT_EQ(t.scroll_lines(10), 2);
    EXPECT_EQ(t.first_visible_line(), 3);  // the last line at the top
    EXPECT_EQ(t.scroll_lines(-10), -3);
    EXPECT_EQ(t.first_visible_line(), 0);
    EXPECT_EQ(t.scroll_lines(INT32_MAX), 3);
    EXPECT_EQ(t.scroll_lines(INT32_MIN), -3);
}

TEST(RichText, ScrollToCaretShowsTheCaretLine) {
    RichText t;
    t.set_visible_lines(2);
    t.set_text(u"0\n1\n2\n3\n4", 0);
    t.select(t.length(), t.length());
    t.scroll_to_caret();
    EXPECT_EQ(t.first_visible_line(), 3);
    t.select(0, 0);
    t.scroll_to_caret();
    EXPECT_EQ(t.first_visible_line(), 0);
}

TEST(RichText, SetTextResetsEverything) {
    RichText t;
    t.format_selection(CFM_COLOR, colored(0x0000FF));
    t.replace_selection(u"a\nb\nc", 0, true);
    t.scroll_lines(2);
    t.set_text(u"new", 5);
    EXPECT_EQ(t.caret(), 0);
    EXPECT_EQ(t.first_visible_line(), 0);
    EXPECT_FALSE(t.can_undo());
    EXPECT_EQ(runs_of(t), "000000:new|");
    EXPECT_EQ(t.color_runs().front().t_ms, 5);
}

}  // namespace
