// The standard controls (button, static, rich edit, progress bar), as the platform's record and
// tests read them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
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

// A rich edit control's part of its record.
struct RichEditRecord {
    std::vector<ColorRun> runs;
    std::u16string text;  // the whole text, line breaks as "\n"
    LONG selection_start = 0;
    LONG selection_end = 0;
    LONG caret = 0;
    LONG first_visible_line = 0;
    LONG line_count = 1;
    bool read_only = false;
};

struct ProgressPosition {
    int pos;  // as sent, outside the range included
    int64_t t_ms;
};

// A progress bar's part of its record.
struct ProgressRecord {
    int range_low = 0;
    int range_high = 100;
    int position = 0;  // as shown: within the range
    int step = 10;
    std::vector<ProgressPosition> positions;  // every position set, in order
};

// A control window as it is, or as it last was once destroyed: what every control has, and the
// part of its kind.
struct ControlRecord {
    HWND window = nullptr;
    HWND parent = nullptr;  // null for a control that is no child window
    int control_id = 0;     // 0 for a control that is no child window
    std::u16string class_name;
    DWORD thread = 0;  // the thread that created it
    bool alive = false;
    bool enabled = true;  // without WS_DISABLED: now, or when the window went
    int paints = 0;       // WM_PAINTs that a rich edit control or a progress bar handled
    std::optional<RichEditRecord> rich_edit;
    std::optional<ProgressRecord> progress;
};

// The latest control that had this window handle, live or destroyed.
std::optional<ControlRecord> control(HWND window);
// Every control the current process created, in order of creation.
std::vector<ControlRecord> controls();
// The kind's part of control(window); none for a window of another kind.
std::optional<RichEditRecord> rich_edit(HWND window);
std::optional<ProgressRecord> progress_bar(HWND window);

// The user's mouse on a rich edit control, through its thread's input queue: a click that puts
// the caret before character cp, and a drag that selects [from, to). False for a window that is
// no live rich edit control.
bool click_at_char(HWND rich_edit_window, LONG cp);
bool drag_select(HWND rich_edit_window, LONG from, LONG to);

// Registers the system's own classes "Button" and "Static" through `add`: the hook that a
// process's assembly installs for the process's window manager (SystemClassHook, sim/kernel_process.h).
void register_system_classes(const std::function<void(const WNDCLASSEXW&)>& add);

// The system libraries: riched20.dll registers "RichEdit20W" for the process when loaded;
// comctl32.dll exports InitCommonControlsEx.
LibraryDef riched20_library();
LibraryDef comctl32_library();

}  // namespace sim::controls
