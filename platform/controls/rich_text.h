// The text of a rich edit control: characters in runs of one format each, the selection, the
// insertion point's format, lines, the vertical scroll position and one level of undo. It knows
// nothing of windows; the RichEdit20W window procedure drives it.
#pragma once

#include <richedit.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_index.h"
#include "sim/controls.h"
#include "text_runs.h"

namespace sim::controls {

// The window-text colour that automatic colour stands for.
inline constexpr COLORREF kWindowTextColor = 0x000000;

// One character's format.
struct CharFormat {
    DWORD effects = CFE_AUTOCOLOR;  // CFE_* bits
    LONG height = 160;              // twips (8 pt)
    LONG offset = 0;                // twips
    COLORREF color = kWindowTextColor;
    BYTE charset = 1;  // DEFAULT_CHARSET
    BYTE pitch_and_family = 0;
    std::u16string face = u"MS Shell Dlg";

    bool operator==(const CharFormat&) const = default;
    // The colour the text shows.
    COLORREF shown_color() const { return (effects & CFE_AUTOCOLOR) ? kWindowTextColor : color; }
    // Takes the attributes that mask (CFM_*) names from another format.
    void merge(DWORD mask, const CharFormat& from);
};

// The attributes (CFM_*) on which two formats agree.
DWORD common_mask(const CharFormat& a, const CharFormat& b);

class RichText {
public:
    RichText();

    // ---- Text. A line break is stored as one CR and is one character position. ----
    LONG length() const { return static_cast<LONG>(text_.size()); }
    const std::u16string& text() const { return text_; }
    // The text with each break as CR LF, as WM_GETTEXT gives it.
    std::u16string text_crlf() const;
    // The text with each break as LF, as the program wrote it.
    std::u16string text_lf() const;
    // Characters [from, to) as stored; to -1 or past the end: up to the end.
    std::u16string range(LONG from, LONG to) const;
    // "\r\n", "\r" and "\n" all become one break.
    static std::u16string normalize_breaks(std::u16string_view text);

    // Replaces all text; it takes the default format; caret to the start, view to the top.
    void set_text(std::u16string_view text, int64_t t_ms);

    // ---- Selection ----
    LONG anchor() const { return anchor_; }
    LONG caret() const { return active_; }
    LONG selection_start() const { return std::min(anchor_, active_); }
    LONG selection_end() const { return std::max(anchor_, active_); }
    bool selection_empty() const { return anchor_ == active_; }
    // Selects from anchor to active (clamped to the text). When nothing ends up selected, the
    // insertion point takes the format of the text around it: always if refresh is true,
    // otherwise only when the selection moved.
    void select(LONG anchor, LONG active, bool refresh = false);
    // Where select_range puts the caret: at the end given (EM_SETSEL: the start is the anchor),
    // or at the greater of the two (EM_EXSETSEL).
    enum class CaretAt { kEnd, kGreater };
    // EM_EXSETSEL's and EM_SETSEL's rules: {0, -1} selects everything; an end of -1 (or past the
    // text) is the end of all text; a negative start with a negative end puts the caret at the
    // end of all text, with an end of 0 or more it only takes the selection away, the caret
    // staying where it is. Returns the caret's position.
    LONG select_range(LONG start, LONG end, CaretAt caret = CaretAt::kEnd);

    // ---- Formats ----
    const CharFormat& default_format() const { return default_format_; }
    void set_default_format(DWORD mask, const CharFormat& format);
    // The insertion point's format: what typed or inserted text takes when nothing is selected.
    // Where the caret is put, it takes the format of the character before it inside a line, of
    // the character at it at the start of a line, and the default format on an empty last line.
    const CharFormat& insertion_format() const { return insertion_format_; }
    const CharFormat& format_at(LONG cp) const;
    // The selection's format and the attributes that are the same over all of it (for an empty
    // selection, the insertion point's format and every attribute).
    CharFormat selection_format(DWORD* mask) const;
    // Applies to the selected characters, or to the insertion point when nothing is selected.
    void format_selection(DWORD mask, const CharFormat& format);
    // Applies to every character, the insertion point and the default format.
    void format_all(DWORD mask, const CharFormat& format);

    // ---- Editing ----
    // Replaces the selection with text (breaks normalized); the caret ends after it. The new text
    // takes the insertion point's format, or the first replaced character's.
    void replace_selection(std::u16string_view text, int64_t t_ms, bool can_undo);
    // The user's typing: a character at the selection, within the limit; false if refused.
    bool type(char16_t c, int64_t t_ms, LONG limit);
    // Backspace and Delete: the selection, or the character before / after the caret.
    bool erase_backward(int64_t t_ms);
    bool erase_forward(int64_t t_ms);

    bool can_undo() const { return undo_.has_value(); }
    bool undo(int64_t t_ms);
    void empty_undo() { undo_.reset(); }
    bool modified() const { return modified_; }
    void set_modified(bool modified) { modified_ = modified; }

    // ---- Lines and scrolling ----
    LONG line_count() const { return lines_.count(); }
    LONG line_from_char(LONG cp) const;
    // First character of a line, or -1 for a line that does not exist.
    LONG line_index(LONG line) const;
    // Characters of a line without its break.
    LONG line_length(LONG line) const;
    // The characters that are not selected on the lines that hold selected ones (EM_LINELENGTH
    // with -1); 0 when nothing is selected.
    LONG unselected_on_selected_lines() const;
    LONG first_visible_line() const { return first_visible_; }
    // Scrolls by lines (positive: down); the top line stays between the first and the last line.
    // Returns the lines actually scrolled.
    LONG scroll_lines(LONG lines);
    // How many lines the view shows (at least one).
    LONG visible_lines() const { return visible_lines_; }
    void set_visible_lines(LONG lines) { visible_lines_ = std::max<LONG>(1, lines); }
    // Scrolls just enough to show the caret's line.
    void scroll_to_caret();

    // ---- For the record ----
    std::vector<ColorRun> color_runs() const;

private:
    struct UndoStep {
        LONG start;              // where the change was made
        LONG inserted;           // characters inserted there
        std::u16string removed;  // what they replaced
        std::vector<TextRuns::Piece> removed_runs;
        bool typing;  // consecutive typing extends the same step
    };

    uint32_t intern(const CharFormat& format);
    void refresh_insertion_format();
    // Removes [start, start + count) and inserts text with one format; keeps the undo step.
    void splice(LONG start, LONG count, std::u16string_view text, uint32_t format, int64_t t_ms,
                bool can_undo, bool typing);
    // Replaces [start, start + count) of the text, its runs and its lines.
    void replace_text(LONG start, LONG count, std::u16string_view text,
                      const std::vector<TextRuns::Piece>& runs);
    const CharFormat& format_of(LONG cp) const { return pool_[runs_.at(cp).format]; }
    void clamp_scroll();

    std::u16string text_;
    TextRuns runs_;  // formats (into pool_) and times of insertion
    std::vector<CharFormat> pool_;
    CharFormat default_format_;
    CharFormat insertion_format_;
    LONG anchor_ = 0;
    LONG active_ = 0;
    LONG first_visible_ = 0;
    LONG visible_lines_ = 1;
    bool modified_ = false;
    std::optional<UndoStep> undo_;
    LineIndex lines_;
};

}  // namespace sim::controls
