// The common controls and the rich edit control, as the platform's record and tests read them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/modules.h"

namespace sim::controls {

// A stretch of a rich edit control's text that shows one colour (adjacent characters of one
// colour merged). Automatic colour is reported as the window-text colour 0x000000.
struct ColorRun {
    std::u16string text;  // line breaks as "\n"
    COLORREF color;
    int64_t t_ms;  // when its first character was inserted, from the process's start
};

struct RichEditRecord {
    HWND window = nullptr;
    int control_id = 0;
    DWORD thread = 0;    // the thread that created it
    bool alive = false;  // false once the window is destroyed; its content is kept
    std::vector<ColorRun> runs;
    std::u16string text;  // the whole text, line breaks as "\n"
    LONG selection_start = 0;
    LONG selection_end = 0;
    LONG caret = 0;
    LONG first_visible_line = 0;
    LONG line_count = 1;
    bool read_only = false;
    int paints = 0;  // WM_PAINTs handled
};

struct ProgressPosition {
    int pos;  // as sent, outside the range included
    int64_t t_ms;
};

struct ProgressRecord {
    HWND window = nullptr;
    int control_id = 0;
    DWORD thread = 0;
    bool alive = false;
    int range_low = 0;
    int range_high = 100;
    int position = 0;  // as shown: within the range
    int step = 10;
    std::vector<ProgressPosition> positions;  // every position set, in order
};

// The rich edit control of a window, live or destroyed.
std::optional<RichEditRecord> rich_edit(HWND window);
// Every rich edit control the current process created, in order of creation.
std::vector<RichEditRecord> rich_edits();
std::optional<ProgressRecord> progress_bar(HWND window);
std::vector<ProgressRecord> progress_bars();

// The user's mouse on a rich edit control, through its thread's input queue: a click that puts
// the caret before character cp, and a drag that selects [from, to). False for a window that is
// no live rich edit control.
bool click_at_char(HWND rich_edit_window, LONG cp);
bool drag_select(HWND rich_edit_window, LONG from, LONG to);

// The system libraries: riched20.dll registers "RichEdit20W" for the process when loaded;
// comctl32.dll exports InitCommonControlsEx.
LibraryDef riched20_library();
LibraryDef comctl32_library();

}  // namespace sim::controls
