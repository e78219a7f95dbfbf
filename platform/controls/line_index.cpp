// The rich edit control's line starts.
#include "line_index.h"

#include <algorithm>

namespace sim::controls {

void LineIndex::reset(std::u16string_view text, char16_t line_break) {
    starts_.assign(1, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == line_break)
            starts_.push_back(static_cast<LONG>(i + 1));
    }
}

void LineIndex::replace(LONG start, LONG removed, std::u16string_view inserted,
                        char16_t line_break) {
    // A line starts after each break; the breaks in [start, start + removed) go.
    auto first = std::upper_bound(starts_.begin(), starts_.end(), start);
    auto last = std::upper_bound(first, starts_.end(), start + removed);
    first = starts_.erase(first, last);
    const LONG shift = static_cast<LONG>(inserted.size()) - removed;
    if (shift != 0) {
        for (auto it = first; it != starts_.end(); ++it)
            *it += shift;
    }
    std::vector<LONG> added;
    for (size_t i = 0; i < inserted.size(); ++i) {
        if (inserted[i] == line_break)
            added.push_back(start + static_cast<LONG>(i) + 1);
    }
    starts_.insert(first, added.begin(), added.end());
}

LONG LineIndex::line_of(LONG cp) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), cp);
    return static_cast<LONG>(it - starts_.begin()) - 1;
}

LONG LineIndex::start_of(LONG line) const {
    if (line < 0 || line >= count())
        return -1;
    return starts_[line];
}

LONG LineIndex::length_of(LONG line, LONG text_length) const {
    if (line < 0 || line >= count())
        return 0;
    const LONG end = line + 1 < count() ? starts_[line + 1] - 1 : text_length;
    return end - starts_[line];
}

}  // namespace sim::controls
