// Places of characters in a rich edit control's client area.
#include "text_layout.h"

#include <algorithm>

namespace sim::controls {

POINT point_from_char(const RichText& text, LONG cp) {
    cp = std::clamp<LONG>(cp, 0, text.length());
    const LONG line = text.line_from_char(cp);
    const LONG column = cp - text.line_index(line);
    return POINT{
        TextLayout::kMargin + column * TextLayout::kCharWidth,
        TextLayout::kMargin + (line - text.first_visible_line()) * TextLayout::kLineHeight};
}

LONG char_from_point(const RichText& text, POINT point) {
    const LONG dy = point.y - TextLayout::kMargin;
    const LONG row = dy >= 0 ? dy / TextLayout::kLineHeight
                             : -((-dy + TextLayout::kLineHeight - 1) / TextLayout::kLineHeight);
    const LONG line = std::clamp<LONG>(text.first_visible_line() + row, 0, text.line_count() - 1);
    // The nearer side of the character under the point.
    const LONG x = std::max<LONG>(0, point.x - TextLayout::kMargin);
    const LONG column = std::min<LONG>((x + TextLayout::kCharWidth / 2) / TextLayout::kCharWidth,
                                       text.line_length(line));
    return text.line_index(line) + column;
}

}  // namespace sim::controls
