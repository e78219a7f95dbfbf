// The process's control windows, their records and the user's mouse on a rich edit control.
#include "control_windows.h"

#include <algorithm>

namespace sim::controls {
namespace {

template <class T>
std::shared_ptr<T> find_in(const std::vector<std::shared_ptr<T>>& list, HWND window,
                           bool live_only) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->window == window && (!live_only || (*it)->alive))
            return *it;
    }
    return nullptr;
}

ControlWindows& windows() {
    return Process::current().subsystem<ControlWindows>();
}

RichEditRecord record_of(const RichEditState& state) {
    std::lock_guard lock(state.mutex);
    RichEditRecord r;
    r.window = state.window;
    r.control_id = state.control_id;
    r.thread = state.thread;
    r.alive = state.alive;
    r.runs = state.text.color_runs();
    r.text = state.text.text_lf();
    r.selection_start = state.text.selection_start();
    r.selection_end = state.text.selection_end();
    r.caret = state.text.caret();
    r.first_visible_line = state.text.first_visible_line();
    r.line_count = state.text.line_count();
    r.read_only = state.read_only;
    r.paints = state.paints;
    return r;
}

ProgressRecord record_of(const ProgressState& state) {
    std::lock_guard lock(state.mutex);
    ProgressRecord r;
    r.window = state.window;
    r.control_id = state.control_id;
    r.thread = state.thread;
    r.alive = state.alive;
    r.range_low = state.model.low();
    r.range_high = state.model.high();
    r.position = state.model.position();
    r.step = state.model.step();
    r.positions = state.model.positions();
    return r;
}

}  // namespace

std::shared_ptr<RichEditState> ControlWindows::add_rich_edit(HWND window, int control_id) {
    auto state = std::make_shared<RichEditState>();
    state->window = window;
    state->control_id = control_id;
    state->thread = GetCurrentThreadId();
    std::lock_guard lock(mutex_);
    rich_edits_.push_back(state);
    return state;
}

std::shared_ptr<ProgressState> ControlWindows::add_progress(HWND window, int control_id) {
    auto state = std::make_shared<ProgressState>();
    state->window = window;
    state->control_id = control_id;
    state->thread = GetCurrentThreadId();
    std::lock_guard lock(mutex_);
    progress_.push_back(state);
    return state;
}

std::shared_ptr<RichEditState> ControlWindows::find_rich_edit(HWND window) const {
    std::lock_guard lock(mutex_);
    return find_in(rich_edits_, window, true);
}

std::shared_ptr<ProgressState> ControlWindows::find_progress(HWND window) const {
    std::lock_guard lock(mutex_);
    return find_in(progress_, window, true);
}

std::shared_ptr<RichEditState> ControlWindows::any_rich_edit(HWND window) const {
    std::lock_guard lock(mutex_);
    return find_in(rich_edits_, window, false);
}

std::shared_ptr<ProgressState> ControlWindows::any_progress(HWND window) const {
    std::lock_guard lock(mutex_);
    return find_in(progress_, window, false);
}

std::vector<std::shared_ptr<RichEditState>> ControlWindows::all_rich_edits() const {
    std::lock_guard lock(mutex_);
    return rich_edits_;
}

std::vector<std::shared_ptr<ProgressState>> ControlWindows::all_progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void ControlWindows::destroyed(HWND window) {
    std::lock_guard lock(mutex_);
    if (auto state = find_in(rich_edits_, window, true)) {
        std::lock_guard state_lock(state->mutex);
        state->alive = false;
    }
    if (auto state = find_in(progress_, window, true)) {
        std::lock_guard state_lock(state->mutex);
        state->alive = false;
    }
}

void ControlWindows::on_thread_exit(DWORD thread_id) {
    std::lock_guard lock(mutex_);
    for (auto& state : rich_edits_) {
        std::lock_guard state_lock(state->mutex);
        if (state->thread == thread_id)
            state->alive = false;
    }
    for (auto& state : progress_) {
        std::lock_guard state_lock(state->mutex);
        if (state->thread == thread_id)
            state->alive = false;
    }
}

HINSTANCE ControlWindows::rich_edit_module() const {
    std::lock_guard lock(mutex_);
    return rich_edit_module_;
}

void ControlWindows::set_rich_edit_module(HINSTANCE module) {
    std::lock_guard lock(mutex_);
    rich_edit_module_ = module;
}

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

// ---- The record -------------------------------------------------------------------------------

std::optional<RichEditRecord> rich_edit(HWND window) {
    auto state = windows().any_rich_edit(window);
    if (!state)
        return std::nullopt;
    return record_of(*state);
}

std::vector<RichEditRecord> rich_edits() {
    std::vector<RichEditRecord> records;
    for (const auto& state : windows().all_rich_edits())
        records.push_back(record_of(*state));
    return records;
}

std::optional<ProgressRecord> progress_bar(HWND window) {
    auto state = windows().any_progress(window);
    if (!state)
        return std::nullopt;
    return record_of(*state);
}

std::vector<ProgressRecord> progress_bars() {
    std::vector<ProgressRecord> records;
    for (const auto& state : windows().all_progress())
        records.push_back(record_of(*state));
    return records;
}

// ---- The user's mouse -------------------------------------------------------------------------

namespace {

std::optional<POINT> point_of(HWND window, LONG cp) {
    auto state = windows().find_rich_edit(window);
    if (!state)
        return std::nullopt;
    std::lock_guard lock(state->mutex);
    return point_from_char(state->text, cp);
}

LPARAM lparam_of(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)),
                      static_cast<WORD>(static_cast<SHORT>(p.y)));
}

}  // namespace

bool click_at_char(HWND window, LONG cp) {
    auto point = point_of(window, cp);
    if (!point)
        return false;
    return PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lparam_of(*point)) &&
           PostMessageW(window, WM_LBUTTONUP, 0, lparam_of(*point));
}

bool drag_select(HWND window, LONG from, LONG to) {
    auto start = point_of(window, from);
    auto end = point_of(window, to);
    if (!start || !end)
        return false;
    return PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lparam_of(*start)) &&
           PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, lparam_of(*end)) &&
           PostMessageW(window, WM_LBUTTONUP, 0, lparam_of(*end));
}

}  // namespace sim::controls
