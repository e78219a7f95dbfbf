// How a rich edit control lays out its text: fixed-width characters on fixed-height lines.
#pragma once

#include <windows.h>

#include "rich_text.h"

namespace sim::controls {

struct TextLayout {
    static constexpr int kLineHeight = 16;
    static constexpr int kCharWidth = 7;
    static constexpr int kMargin = 1;
};

// The client point of the place before character cp, and the character nearest a point.
POINT point_from_char(const RichText& text, LONG cp);
LONG char_from_point(const RichText& text, POINT point);

}  // namespace sim::controls
