// Where each line of a rich edit control's text starts, kept up to date as the text changes, so
// that appending a line costs the same however long the text already is.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace sim::controls {

class LineIndex {
public:
    // The text as a whole; lines end at break characters.
    void reset(std::u16string_view text, char16_t line_break);
    // [start, start + removed) of the text was replaced by inserted.
    void replace(LONG start, LONG removed, std::u16string_view inserted, char16_t line_break);

    LONG count() const { return static_cast<LONG>(starts_.size()); }
    // The line that holds position cp (0 <= cp <= text length).
    LONG line_of(LONG cp) const;
    // First position of a line, or -1 for a line that does not exist.
    LONG start_of(LONG line) const;
    // Characters of a line without its break, in a text of text_length characters.
    LONG length_of(LONG line, LONG text_length) const;

private:
    std::vector<LONG> starts_{0};
};

}  // namespace sim::controls
