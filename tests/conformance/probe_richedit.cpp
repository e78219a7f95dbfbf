// Rich edit: the RichEdit20W control as the program's log pane and the framework's CRichEditCtrl
// use it. The log's seven steps, the colour runs they leave, the first visible line, lines,
// selection, text, undo, the modified flag, the limit, the event mask and a read-only control.
#include <windows.h>
#include <richedit.h>

#include <string>

#include "controls_host.h"
#include "probe.h"

namespace {

constexpr DWORD kLogStyle = 0x50A100C4;  // the log pane's style in the dialog template
constexpr int kLogId = 1002;
constexpr COLORREF kText = 0x0A0A0A;  // the program's two log colours
constexpr COLORREF kDone = 0x808000;

int g_changes = 0;  // EN_CHANGE notifications the host was sent
int g_updates = 0;  // EN_UPDATE notifications

LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(window, message, wparam, lparam);
}

std::string number(LRESULT value) {
    return probe::format("%lld", static_cast<long long>(value));
}

HWND create_edit(HWND host, DWORD style, int id) {
    return CreateWindowExW(0, TEXT("RichEdit20W"), TEXT(""), style, 10, 10, 436, 198, host,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

std::string selection(HWND edit) {
    CHARRANGE range{-7, -7};
    send(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return probe::format("%ld,%ld", static_cast<long>(range.cpMin), static_cast<long>(range.cpMax));
}

LONG length_in_chars(HWND edit) {
    GETTEXTLENGTHEX how{GTL_NUMCHARS, 1200};
    return static_cast<LONG>(send(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

std::string colour_of(const CHARFORMATW& cf) {
    return (cf.dwEffects & CFE_AUTOCOLOR) ? std::string("auto") : probe::hex(cf.crTextColor);
}

// The default format's bold bit: a property of the control's default font, which the probe does
// not choose; formats are printed against it.
DWORD g_default_bold = 0;

// A format as read back: the returned mask within CHARFORMAT's attributes (CFM_ALL), whether the
// text is bold as the default font is, and the colour where the mask says it is one colour.
std::string format_of(LRESULT mask, const CHARFORMATW& cf) {
    const DWORD valid = static_cast<DWORD>(mask) & CFM_ALL;
    return probe::format("mask=0x%08lx bold=", static_cast<unsigned long>(valid)) +
           ((cf.dwEffects & CFE_BOLD) == g_default_bold ? "as_default" : "changed") +
           " colour=" + ((valid & CFM_COLOR) ? colour_of(cf) : std::string("mixed"));
}

std::string read_format(HWND edit, WPARAM which) {
    CHARFORMATW cf{};
    cf.cbSize = sizeof(CHARFORMATW);
    const LRESULT mask = send(edit, EM_GETCHARFORMAT, which, reinterpret_cast<LPARAM>(&cf));
    return format_of(mask, cf);
}

// EM_GETMODIFY promises only zero or nonzero.
std::string modified(HWND edit) {
    return send(edit, EM_GETMODIFY, 0, 0) ? "modified" : "unmodified";
}

std::string text_of(HWND edit) {
    WCHAR buffer[2048];
    buffer[0] = 0;
    const LRESULT copied = send(edit, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
    return "ret=" + number(copied) + " " + probe::quote(buffer);
}

std::string selected_text(HWND edit) {
    WCHAR buffer[2048];
    for (auto& unit : buffer)
        unit = TEXT('#');
    const LRESULT copied = send(edit, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer));
    return "ret=" + number(copied) + " " + probe::quote(buffer);
}

// The colour of every character, read one by one through the selection, as runs
// "count*colour".
std::string colour_runs(HWND edit) {
    const LONG length = length_in_chars(edit);
    std::string out;
    std::string current;
    int count = 0;
    for (LONG cp = 0; cp < length; ++cp) {
        CHARRANGE one{cp, cp + 1};
        send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        CHARFORMATW cf{};
        cf.cbSize = sizeof(CHARFORMATW);
        send(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        const std::string colour = colour_of(cf);
        if (count > 0 && colour != current) {
            out += probe::format("%d*", count) + current + " ";
            count = 0;
        }
        current = colour;
        ++count;
    }
    if (count > 0)
        out += probe::format("%d*", count) + current;
    return out;
}

// The program's Log_Message: exactly its steps, each step's result printed for the first line.
void log_message(HWND edit, const WCHAR* text, COLORREF colour, const char* name, bool verbose) {
    auto say = [&](const char* step, const std::string& value) {
        if (verbose)
            probe::line((std::string(name) + "." + step).c_str(), value);
    };
    CHARRANGE end{-1, -1};
    say("EM_EXSETSEL", number(send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end))));
    say("after_EM_EXSETSEL", selection(edit));
    CHARFORMATW saved{};
    saved.cbSize = sizeof(CHARFORMATW);
    const LRESULT mask =
        send(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&saved));
    say("EM_GETCHARFORMAT", format_of(mask, saved));
    CHARFORMATW colour_format{};
    colour_format.cbSize = sizeof(CHARFORMATW);
    colour_format.dwMask = CFM_COLOR;
    colour_format.dwEffects = 1;
    colour_format.crTextColor = colour;
    say("EM_SETCHARFORMAT", number(send(edit, EM_SETCHARFORMAT, SCF_SELECTION,
                                        reinterpret_cast<LPARAM>(&colour_format))));
    say("insertion_format", read_format(edit, SCF_SELECTION));
    say("EM_REPLACESEL", number(send(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text))));
    say("after_EM_REPLACESEL", selection(edit));
    say("format_after_insert", read_format(edit, SCF_SELECTION));
    saved.cbSize = sizeof(CHARFORMATW);
    say("EM_SETCHARFORMAT_saved",
        number(send(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&saved))));
    say("format_restored", read_format(edit, SCF_SELECTION));
    say("EM_LINESCROLL", number(send(edit, EM_LINESCROLL, 0, 1)));
    InvalidateRect(edit, nullptr, TRUE);
}

// Whether the (empty) selection's caret lies in the client area, found by position so that the
// control's font does not matter.
std::string caret_view(HWND edit) {
    CHARRANGE range{};
    send(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    POINT at{-1, -1};  // a POINTL for Rich Edit 2.0: the same two LONGs
    send(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), range.cpMax);
    RECT client{};
    GetClientRect(edit, &client);
    const bool visible = at.y >= client.top && at.y < client.bottom;
    return std::string(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == 0 ? "top" : "scrolled") +
           (visible ? " caret=visible" : " caret=hidden");
}

std::string view_of(HWND edit) {
    return "first=" + number(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
}

void empty_control(HWND edit) {
    probe::line("empty.WM_GETTEXTLENGTH", number(send(edit, WM_GETTEXTLENGTH, 0, 0)));
    probe::line("empty.EM_GETLINECOUNT", number(send(edit, EM_GETLINECOUNT, 0, 0)));
    probe::line("empty.EM_GETFIRSTVISIBLELINE", number(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0)));
    probe::line("empty.EM_GETLIMITTEXT", number(send(edit, EM_GETLIMITTEXT, 0, 0)));
    probe::line("empty.EM_GETEVENTMASK", number(send(edit, EM_GETEVENTMASK, 0, 0)));
    probe::line("empty.EM_GETMODIFY", modified(edit));
    probe::line("empty.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("empty.EM_EXGETSEL", selection(edit));
    {
        CHARFORMATW cf{};
        cf.cbSize = sizeof(CHARFORMATW);
        const LRESULT mask =
            send(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
        g_default_bold = cf.dwEffects & CFE_BOLD;
        probe::line("empty.EM_GETCHARFORMAT.raw_mask",
                    probe::hex(static_cast<unsigned long>(static_cast<DWORD>(mask))));
    }
    probe::line("empty.EM_GETCHARFORMAT.default", read_format(edit, SCF_DEFAULT));
    probe::line("empty.EM_GETCHARFORMAT.selection", read_format(edit, SCF_SELECTION));
    probe::line("empty.EM_LINEINDEX.0", number(send(edit, EM_LINEINDEX, 0, 0)));
    probe::line("empty.EM_LINEINDEX.1", number(send(edit, EM_LINEINDEX, 1, 0)));
    probe::line("empty.EM_LINELENGTH.0", number(send(edit, EM_LINELENGTH, 0, 0)));
    // A record of the wrong size is refused.
    CHARFORMATW wrong{};
    wrong.cbSize = 12;
    wrong.dwMask = CFM_COLOR;
    probe::line(
        "empty.EM_SETCHARFORMAT.bad_size",
        number(send(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&wrong))));
    probe::line(
        "empty.EM_GETCHARFORMAT.bad_size",
        number(send(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&wrong))));
}

// Three lines the way the program writes them.
void log_lines(HWND edit) {
    struct Line {
        const char* name;
        const WCHAR* text;
        COLORREF colour;
    };
    const Line lines[] = {
        {"log1", TEXT("Driver installation starts.\n"), kText},
        {"log2", TEXT("[USB\\VID_0403&PID_6001] 's driver has been installed. \n"), kText},
        {"log3", TEXT("End of the driver installation! \n"), kDone},
    };
    // The first visible line after each line, with text that fits the view.
    std::string first_visible;
    bool first = true;
    for (const Line& l : lines) {
        log_message(edit, l.text, l.colour, l.name, first);
        first = false;
        const std::string name = l.name;
        if (!first_visible.empty())
            first_visible += " ";
        first_visible += number(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
        probe::line((name + ".EM_GETLINECOUNT").c_str(), number(send(edit, EM_GETLINECOUNT, 0, 0)));
        probe::line((name + ".WM_GETTEXTLENGTH").c_str(),
                    number(send(edit, WM_GETTEXTLENGTH, 0, 0)));
        probe::line((name + ".EM_EXGETSEL").c_str(), selection(edit));
    }
    probe::line("log.EM_GETFIRSTVISIBLELINE", first_visible);
    probe::line("log.WM_GETTEXT", text_of(edit));
    probe::line("log.chars", number(length_in_chars(edit)));
    probe::line("log.colours", colour_runs(edit));
    // Formats over a range: within one colour, across both.
    struct Range {
        const char* label;
        LONG from, to;
    };
    const Range ranges[] = {
        {"log.EM_GETCHARFORMAT.first_line", 0, 10},
        {"log.EM_GETCHARFORMAT.across_colours", 80, 100},
        {"log.EM_GETCHARFORMAT.last_line", 90, 100},
        {"log.EM_GETCHARFORMAT.all", 0, -1},
    };
    for (const Range& r : ranges) {
        CHARRANGE range{r.from, r.to};
        send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        probe::line(r.label, read_format(edit, SCF_SELECTION));
    }
    // The insertion point's format where the caret is put: inside a line, at the start of a
    // line after a line of the other colour, before and after a break, at the end.
    for (LONG cp : {0L, 5L, 27L, 28L, 82L, 83L, 100L, 115L, 116L}) {
        CHARRANGE at{cp, cp};
        send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        probe::line(probe::format("log.insertion_point.%ld", static_cast<long>(cp)).c_str(),
                    read_format(edit, SCF_SELECTION));
    }
    CHARRANGE end{-1, -1};
    send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    probe::line("log.EM_GETCHARFORMAT.end", read_format(edit, SCF_SELECTION));
    // The program's lines scrolled the view: how far, with text that fits.
    probe::line("log.view", view_of(edit));
    // The user types at the end: the typed character takes the restored format.
    send(edit, WM_CHAR, TEXT('x'), 1);
    CHARRANGE typed{length_in_chars(edit) - 1, length_in_chars(edit)};
    send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&typed));
    probe::line("log.typed.format", read_format(edit, SCF_SELECTION));
    probe::line("log.typed.colours", colour_runs(edit));
}

// Where one colour meets another inside a line: "AAABBB", red then blue.
void format_boundary(HWND edit) {
    SetWindowTextW(edit, TEXT("AAABBB\nC"));
    auto colour_range = [&](LONG from, LONG to, COLORREF colour) {
        send(edit, EM_SETSEL, static_cast<WPARAM>(from), to);
        CHARFORMATW cf{};
        cf.cbSize = sizeof(CHARFORMATW);
        cf.dwMask = CFM_COLOR;
        cf.crTextColor = colour;
        send(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    };
    colour_range(0, 3, 0x0000FF);
    colour_range(3, 7, 0xFF0000);
    probe::line("boundary.colours", colour_runs(edit));
    for (LONG cp : {0L, 3L, 6L, 7L, 8L}) {
        send(edit, EM_SETSEL, static_cast<WPARAM>(cp), cp);
        probe::line(probe::format("boundary.insertion_point.%ld", static_cast<long>(cp)).c_str(),
                    read_format(edit, SCF_SELECTION));
    }
    // What EM_REPLACESEL inserts there takes the insertion point's format.
    send(edit, EM_SETSEL, 3, 3);
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("x")));
    probe::line("boundary.inserted", colour_runs(edit));
}

// Lines: index, length and line of a character. Text "ab\ncdef\n\ngh" (four lines).
void lines_of(HWND edit) {
    SetWindowTextW(edit, TEXT("ab\ncdef\n\ngh"));
    probe::line("lines.WM_GETTEXT", text_of(edit));
    probe::line("lines.WM_GETTEXTLENGTH", number(send(edit, WM_GETTEXTLENGTH, 0, 0)));
    probe::line("lines.EM_GETLINECOUNT", number(send(edit, EM_GETLINECOUNT, 0, 0)));
    for (int line = 0; line <= 4; ++line) {
        probe::line(probe::format("lines.EM_LINEINDEX.%d", line).c_str(),
                    number(send(edit, EM_LINEINDEX, line, 0)));
    }
    for (int cp : {0, 2, 3, 7, 8, 9, 11}) {
        probe::line(probe::format("lines.EM_LINELENGTH.%d", cp).c_str(),
                    number(send(edit, EM_LINELENGTH, cp, 0)));
        probe::line(probe::format("lines.EM_EXLINEFROMCHAR.%d", cp).c_str(),
                    number(send(edit, EM_EXLINEFROMCHAR, 0, cp)));
    }
    // Positions past the end of the text (11 characters).
    probe::line("lines.EM_LINELENGTH.past_the_end", number(send(edit, EM_LINELENGTH, 12, 0)) + " " +
                                                        number(send(edit, EM_LINELENGTH, 50, 0)));
    probe::line("lines.EM_EXLINEFROMCHAR.past_the_end",
                number(send(edit, EM_EXLINEFROMCHAR, 0, 12)) + " " +
                    number(send(edit, EM_EXLINEFROMCHAR, 0, 50)));
    // -1: the caret's line (and for EM_LINELENGTH the unselected characters of the selected
    // lines).
    send(edit, EM_SETSEL, 4, 4);
    probe::line("lines.EM_LINEINDEX.caret",
                number(send(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0)));
    probe::line("lines.EM_LINELENGTH.caret",
                number(send(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0)));
    send(edit, EM_SETSEL, 4, 6);
    std::string selected =
        "in_line=" + number(send(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0));
    send(edit, EM_SETSEL, 4, 10);
    selected += " over_lines=" + number(send(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0));
    probe::line("lines.EM_LINELENGTH.selection", selected);
    // A small buffer: WM_GETTEXT copies what fits and a terminator.
    WCHAR small[4] = {TEXT('#'), TEXT('#'), TEXT('#'), TEXT('#')};
    const LRESULT copied = send(edit, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small));
    probe::line("lines.WM_GETTEXT.small", "ret=" + number(copied) + " " + probe::quote(small, 4));
}

// Selection: EM_SETSEL, EM_EXSETSEL and what EM_EXGETSEL and EM_GETSELTEXT then say.
void selections(HWND edit) {
    SetWindowTextW(edit, TEXT("first line\nsecond"));  // 17 characters
    struct SetSel {
        const char* label;
        LONG start, end;
    };
    // Each from a selection of [1, 3); the caret's line tells which end is active. The results
    // go to one line a case, the returns to one line a message, and the cases that select to the
    // end of the text to a line of their own.
    auto caret_line = [&] { return number(send(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0)); };
    auto state = [&] {
        return "sel=" + selection(edit) + " text=" + selected_text(edit) +
               " caret_line=" + caret_line();
    };
    const SetSel setsel[] = {
        {"sel.EM_SETSEL.2_5", 2, 5},     {"sel.EM_SETSEL.5_2", 5, 2},
        {"sel.EM_SETSEL.-1_0", -1, 0},   {"sel.EM_SETSEL.9_12", 9, 12},
        {"sel.EM_SETSEL.13_2", 13, 2},   {"sel.EM_SETSEL.-1_5", -1, 5},
        {"sel.EM_SETSEL.-1_-1", -1, -1}, {"sel.EM_SETSEL.1000_2000", 1000, 2000},
    };
    std::string returns;
    for (const SetSel& s : setsel) {
        send(edit, EM_SETSEL, 1, 3);
        returns += number(send(edit, EM_SETSEL, static_cast<WPARAM>(s.start), s.end)) + " ";
        probe::line(s.label, state());
    }
    probe::line("sel.EM_SETSEL.returns", returns);
    const SetSel exsetsel[] = {
        {"sel.EM_EXSETSEL.2_5", 2, 5},
        {"sel.EM_EXSETSEL.5_2", 5, 2},
        {"sel.EM_EXSETSEL.-1_-1", -1, -1},
        {"sel.EM_EXSETSEL.-1_5", -1, 5},
        {"sel.EM_EXSETSEL.13_2", 13, 2},
        {"sel.EM_EXSETSEL.-1_0", -1, 0},
        {"sel.EM_EXSETSEL.1000_2000", 1000, 2000},
    };
    returns.clear();
    for (const SetSel& s : exsetsel) {
        send(edit, EM_SETSEL, 1, 3);
        CHARRANGE range{s.start, s.end};
        returns += number(send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range))) + " ";
        probe::line(s.label, state());
    }
    probe::line("sel.EM_EXSETSEL.returns", returns);
    std::string to_end;
    for (const SetSel& s :
         {SetSel{"EM_SETSEL(0,-1)", 0, -1}, SetSel{"EM_SETSEL(3,1000)", 3, 1000}}) {
        send(edit, EM_SETSEL, static_cast<WPARAM>(s.start), s.end);
        to_end += std::string(s.label) + "=" + selection(edit) + " ";
    }
    for (const SetSel& s :
         {SetSel{"EM_EXSETSEL{0,-1}", 0, -1}, SetSel{"EM_EXSETSEL{3,1000}", 3, 1000}}) {
        CHARRANGE range{s.start, s.end};
        const LRESULT r = send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        to_end += std::string(s.label) + "=" + selection(edit) + "/" + number(r) + " ";
    }
    probe::line("sel.to_the_end", to_end);
    send(edit, EM_SETSEL, 0, -1);
    probe::line("sel.all.EM_GETSELTEXT", selected_text(edit));
    // Hiding the selection changes nothing of it.
    send(edit, EM_SETSEL, 1, 4);
    probe::line("sel.EM_HIDESELECTION.hide", number(send(edit, EM_HIDESELECTION, TRUE, 0)));
    probe::line("sel.EM_HIDESELECTION.hidden", selection(edit));
    probe::line("sel.EM_HIDESELECTION.show", number(send(edit, EM_HIDESELECTION, FALSE, 0)));
    probe::line("sel.EM_HIDESELECTION.shown", selection(edit));
}

// Undo, the modified flag and EM_REPLACESEL with and without undo.
void undo_and_modify(HWND edit) {
    SetWindowTextW(edit, TEXT(""));
    probe::line("undo.after_settext.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.after_settext.EM_GETMODIFY", modified(edit));
    send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(TEXT("abc")));
    probe::line("undo.replace_undoable.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.replace_undoable.EM_GETMODIFY", modified(edit));
    probe::line("undo.EM_UNDO", number(send(edit, EM_UNDO, 0, 0)));
    probe::line("undo.EM_UNDO.text", text_of(edit));
    probe::line("undo.EM_UNDO.sel", selection(edit));
    probe::line("undo.EM_UNDO.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));

    // A replacement that cannot be undone after one that can.
    send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(TEXT("abc")));
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("def")));
    probe::line("undo.replace_final.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.replace_final.EM_UNDO", number(send(edit, EM_UNDO, 0, 0)));
    probe::line("undo.replace_final.text", text_of(edit));

    // EM_EMPTYUNDOBUFFER.
    send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(TEXT("ghi")));
    probe::line("undo.before_empty.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.EM_EMPTYUNDOBUFFER", number(send(edit, EM_EMPTYUNDOBUFFER, 0, 0)));
    probe::line("undo.after_empty.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.after_empty.EM_UNDO", number(send(edit, EM_UNDO, 0, 0)));
    probe::line("undo.after_empty.text", text_of(edit));

    // Typing is undone.
    send(edit, WM_CHAR, TEXT('x'), 1);
    send(edit, WM_CHAR, TEXT('y'), 1);
    probe::line("undo.typed.text", text_of(edit));
    probe::line("undo.typed.EM_CANUNDO", number(send(edit, EM_CANUNDO, 0, 0)));
    probe::line("undo.typed.EM_UNDO", number(send(edit, EM_UNDO, 0, 0)));
    probe::line("undo.typed.undone", text_of(edit));

    // The modified flag.
    probe::line("modify.EM_SETMODIFY.false", number(send(edit, EM_SETMODIFY, FALSE, 0)));
    probe::line("modify.cleared", modified(edit));
    send(edit, WM_CHAR, TEXT('z'), 1);
    probe::line("modify.typed", modified(edit));
    send(edit, EM_SETMODIFY, FALSE, 0);
    CHARRANGE all{0, -1};
    send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    CHARFORMATW red{};
    red.cbSize = sizeof(CHARFORMATW);
    red.dwMask = CFM_COLOR;
    red.crTextColor = 0x0000FF;
    send(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red));
    probe::line("modify.formatted", modified(edit));
    send(edit, EM_SETMODIFY, TRUE, 0);
    probe::line("modify.EM_SETMODIFY.true", modified(edit));
    SetWindowTextW(edit, TEXT("new"));
    probe::line("modify.after_settext", modified(edit));
}

// The read-only style: what the user types is refused, EM_REPLACESEL still writes.
void read_only(HWND edit) {
    SetWindowTextW(edit, TEXT("abc"));
    send(edit, EM_SETSEL, 3, 3);
    probe::line("readonly.EM_SETREADONLY.on", number(send(edit, EM_SETREADONLY, TRUE, 0)));
    probe::line("readonly.style",
                (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) ? "ES_READONLY" : "none");
    probe::line("readonly.WM_CHAR", number(send(edit, WM_CHAR, TEXT('z'), 1)));
    probe::line("readonly.typed", text_of(edit));
    send(edit, WM_CHAR, VK_BACK, 1);
    probe::line("readonly.backspace", text_of(edit));
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("R")));
    probe::line("readonly.EM_REPLACESEL", text_of(edit));
    probe::line("readonly.EM_SETREADONLY.off", number(send(edit, EM_SETREADONLY, FALSE, 0)));
    probe::line("readonly.style_off",
                (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) ? "ES_READONLY" : "none");
    send(edit, WM_CHAR, TEXT('w'), 1);
    probe::line("readonly.typed_off", text_of(edit));
}

// The limit on what the user types, and whether EM_REPLACESEL keeps to it.
void limits(HWND edit) {
    SetWindowTextW(edit, TEXT("abc"));
    send(edit, EM_SETSEL, 3, 3);
    probe::line("limit.EM_EXLIMITTEXT.5", number(send(edit, EM_EXLIMITTEXT, 0, 5)));
    probe::line("limit.EM_GETLIMITTEXT.5", number(send(edit, EM_GETLIMITTEXT, 0, 0)));
    for (int i = 0; i < 4; ++i)
        send(edit, WM_CHAR, TEXT('0') + i, 1);
    probe::line("limit.typed", text_of(edit));
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("XYZ")));
    probe::line("limit.EM_REPLACESEL", text_of(edit));
    SetWindowTextW(edit, TEXT("0123456789"));
    probe::line("limit.WM_SETTEXT", text_of(edit));
    probe::line("limit.EM_EXLIMITTEXT.0", number(send(edit, EM_EXLIMITTEXT, 0, 0)));
    probe::line("limit.EM_GETLIMITTEXT.0", number(send(edit, EM_GETLIMITTEXT, 0, 0)));
    probe::line("limit.EM_EXLIMITTEXT.100000", number(send(edit, EM_EXLIMITTEXT, 0, 100000)));
    probe::line("limit.EM_GETLIMITTEXT.100000", number(send(edit, EM_GETLIMITTEXT, 0, 0)));
}

// The background colour and the event mask.
void colours_and_events(HWND edit) {
    probe::line(
        "bkgnd.set_1",
        probe::hex(static_cast<unsigned long>(send(edit, EM_SETBKGNDCOLOR, 0, 0x00FFEEDD))));
    probe::line(
        "bkgnd.set_2",
        probe::hex(static_cast<unsigned long>(send(edit, EM_SETBKGNDCOLOR, 0, 0x00112233))));
    probe::line(
        "bkgnd.system",
        probe::hex(static_cast<unsigned long>(send(edit, EM_SETBKGNDCOLOR, 1, 0x00445566))));
    probe::line(
        "bkgnd.after_system",
        probe::hex(static_cast<unsigned long>(send(edit, EM_SETBKGNDCOLOR, 0, 0x00778899))));

    SetWindowTextW(edit, TEXT(""));
    auto notified = [](const char* label, auto action) {
        g_changes = g_updates = 0;
        action();
        probe::line(label, probe::format("EN_CHANGE=%d EN_UPDATE=%d", g_changes, g_updates));
    };
    notified("events.mask_0.EM_REPLACESEL",
             [&] { send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("a"))); });
    notified("events.mask_0.WM_CHAR", [&] { send(edit, WM_CHAR, TEXT('b'), 1); });
    probe::line("events.EM_SETEVENTMASK.change",
                number(send(edit, EM_SETEVENTMASK, 0, ENM_CHANGE)));
    probe::line("events.EM_GETEVENTMASK.change", number(send(edit, EM_GETEVENTMASK, 0, 0)));
    notified("events.change.EM_REPLACESEL",
             [&] { send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("c"))); });
    notified("events.change.EM_REPLACESEL_empty",
             [&] { send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT(""))); });
    notified("events.change.WM_CHAR", [&] { send(edit, WM_CHAR, TEXT('d'), 1); });
    g_changes = g_updates = 0;
    send(edit, WM_CHAR, VK_BACK, 1);
    probe::line("events.change.WM_CHAR_backspace",
                probe::format("EN_CHANGE=%d ", g_changes) + text_of(edit));
    notified("events.change.EM_SETSEL", [&] { send(edit, EM_SETSEL, 0, 1); });
    notified("events.change.EM_SETCHARFORMAT", [&] {
        CHARFORMATW red{};
        red.cbSize = sizeof(CHARFORMATW);
        red.dwMask = CFM_COLOR;
        red.crTextColor = 0x0000FF;
        send(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red));
    });
    notified("events.change.EM_UNDO", [&] {
        send(edit, EM_SETSEL, 3, 3);
        send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(TEXT("e")));
        g_changes = g_updates = 0;
        send(edit, EM_UNDO, 0, 0);
    });
    notified("events.change.WM_SETTEXT", [&] { SetWindowTextW(edit, TEXT("set")); });
    notified("events.change.readonly_WM_CHAR", [&] {
        send(edit, EM_SETREADONLY, TRUE, 0);
        g_changes = g_updates = 0;
        send(edit, WM_CHAR, TEXT('f'), 1);
        send(edit, EM_SETREADONLY, FALSE, 0);
    });
    probe::line("events.EM_SETEVENTMASK.more",
                number(send(edit, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_KEYEVENTS)));
    probe::line("events.EM_GETEVENTMASK.more", number(send(edit, EM_GETEVENTMASK, 0, 0)));
    probe::line("events.EM_SETEVENTMASK.none", number(send(edit, EM_SETEVENTMASK, 0, 0)));
    probe::line("events.EM_GETEVENTMASK.none", number(send(edit, EM_GETEVENTMASK, 0, 0)));
}

// Scrolling a text longer than the view: EM_LINESCROLL up, down and past either end, then the
// program's steps for one more line.
void scrolling(HWND edit) {
    SetWindowTextW(edit, TEXT(""));
    for (int i = 0; i < 40; ++i) {
        WCHAR line[16] = {TEXT('l'),
                          TEXT('i'),
                          TEXT('n'),
                          TEXT('e'),
                          TEXT(' '),
                          static_cast<WCHAR>(TEXT('0') + i / 10),
                          static_cast<WCHAR>(TEXT('0') + i % 10),
                          TEXT('\n'),
                          0};
        send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
    }
    probe::line("scroll.EM_GETLINECOUNT", number(send(edit, EM_GETLINECOUNT, 0, 0)));
    const LRESULT last = send(edit, EM_GETLINECOUNT, 0, 0) - 1;
    probe::line("scroll.up.EM_LINESCROLL", number(send(edit, EM_LINESCROLL, 0, -1000)));
    probe::line("scroll.up", view_of(edit));
    probe::line("scroll.down5.EM_LINESCROLL", number(send(edit, EM_LINESCROLL, 0, 5)));
    probe::line("scroll.down5", view_of(edit));
    probe::line("scroll.up2.EM_LINESCROLL", number(send(edit, EM_LINESCROLL, 0, -2)));
    probe::line("scroll.up2", view_of(edit));
    send(edit, EM_LINESCROLL, 0, 1000);
    const LRESULT bottom = send(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    probe::line("scroll.past_end", bottom == last ? "last line at the top"
                                   : bottom > 5   ? "last line lower in the view"
                                                  : "not scrolled");
    send(edit, EM_LINESCROLL, 0, 1);
    probe::line("scroll.past_end_again",
                send(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == bottom ? "unchanged" : "moved");
    // Does moving the caret, or inserting at it, bring it into view? From the top each time.
    send(edit, EM_LINESCROLL, 0, -1000);
    CHARRANGE end{-1, -1};
    send(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    probe::line("scroll.EM_EXSETSEL_end", caret_view(edit));
    send(edit, EM_LINESCROLL, 0, -1000);
    probe::line("scroll.caret_end_at_top", caret_view(edit));
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("more\n")));
    probe::line("scroll.EM_REPLACESEL_end", caret_view(edit));
    send(edit, EM_LINESCROLL, 0, -1000);
    send(edit, EM_SETSEL, 0, 0);
    send(edit, EM_SETSEL, -1, -1);
    std::string setsel = "(-1,-1):" + caret_view(edit);
    send(edit, EM_SETSEL, 0, 0);
    const LRESULT chars = length_in_chars(edit);
    send(edit, EM_SETSEL, static_cast<WPARAM>(chars), chars);
    setsel += " (end,end):" + caret_view(edit);
    probe::line("scroll.EM_SETSEL", setsel);
    // Then one line as the program writes it, from the top.
    send(edit, EM_SETSEL, 0, 0);
    send(edit, EM_LINESCROLL, 0, -1000);
    log_message(edit, TEXT("one more line\n"), kText, "scroll.log", false);
    probe::line("scroll.log.from_top", caret_view(edit));
    // And a second, from where the first left the view.
    const LRESULT before = send(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    log_message(edit, TEXT("and another\n"), kText, "scroll.log2", false);
    const LRESULT moved = send(edit, EM_GETFIRSTVISIBLELINE, 0, 0) - before;
    probe::line("scroll.log.again", "moved=" + number(moved));
    // A single-line control does not scroll by lines.
}

void run_cases(HWND host) {
    HWND log = create_edit(host, kLogStyle, kLogId);
    probe::line("CreateWindowExW.RichEdit20W", log ? "created" : probe::result(0, true));
    if (!log)
        return;
    empty_control(log);
    log_lines(log);
    format_boundary(log);
    lines_of(log);
    selections(log);
    undo_and_modify(log);
    read_only(log);
    limits(log);
    colours_and_events(log);
    scrolling(log);

    HWND single = create_edit(host, WS_CHILD | WS_VISIBLE | WS_BORDER, kLogId + 1);
    SetWindowTextW(single, TEXT("one line"));
    probe::line("single.EM_LINESCROLL", number(send(single, EM_LINESCROLL, 0, 1)));
    probe::line("single.EM_GETFIRSTVISIBLELINE",
                number(send(single, EM_GETFIRSTVISIBLELINE, 0, 0)));
    probe::line("single.EM_GETLINECOUNT", number(send(single, EM_GETLINECOUNT, 0, 0)));
}

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_APP:
            run_cases(window);
            DestroyWindow(window);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wparam) == EN_CHANGE)
                ++g_changes;
            if (HIWORD(wparam) == EN_UPDATE)
                ++g_updates;
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int wmain(int, WCHAR**) {
    // The library by its full path in the system directory, as the program loads it.
    WCHAR path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 14 >= MAX_PATH) {
        probe::line("GetSystemDirectoryW", probe::result(length, true));
        return 1;
    }
    const WCHAR* name = TEXT("\\riched20.dll");
    for (UINT i = 0; i <= 13; ++i)
        path[length + i] = name[i];
    HMODULE library = LoadLibraryW(path);
    probe::line("LoadLibraryW.riched20", library ? "loaded" : probe::result(0, true));
    if (!library)
        return 1;
    HWND host = probe::create_host(TEXT("ProbeRichEditHost"), host_proc, 480, 260);
    if (!host)
        return 1;
    PostMessageW(host, WM_APP, 0, 0);
    const bool ended = probe::run_loop(20000, "the rich edit cases");
    FreeLibrary(library);
    return ended ? 0 : 1;
}
