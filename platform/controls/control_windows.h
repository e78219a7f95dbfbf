// The process's rich edit and progress bar windows and their state. The state of a destroyed
// control is kept, so that its content can still be read when its dialog is gone.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "progress_model.h"
#include "rich_text.h"
#include "sim/process.h"

namespace sim::controls {

// How a rich edit control lays out its text: fixed-width characters on fixed-height lines.
struct TextLayout {
    static constexpr int kLineHeight = 16;
    static constexpr int kCharWidth = 7;
    static constexpr int kMargin = 1;
};

// What every control window keeps beside its model.
struct ControlIdentity {
    HWND window = nullptr;
    int control_id = 0;
    DWORD thread = 0;
    bool alive = true;
    int paints = 0;
};

struct RichEditState : ControlIdentity {
    mutable std::mutex mutex;  // the window's thread changes it, readers of the record read it
    RichText text;
    LONG limit = 32767;  // what the user may type
    DWORD event_mask = 0;
    COLORREF background = 0xFFFFFF;
    bool focused = false;
    bool read_only = false;  // ES_READONLY, as last seen
};

struct ProgressState : ControlIdentity {
    mutable std::mutex mutex;
    ProgressModel model;
    DWORD style = 0;
    int bar_state = 1;  // PBST_NORMAL
    COLORREF bar_color = 0xFF000000;
    COLORREF background = 0xFF000000;
};

class ControlWindows : public Subsystem {
public:
    explicit ControlWindows(Process& process) : process_(process) {}

    std::shared_ptr<RichEditState> add_rich_edit(HWND window, int control_id);
    std::shared_ptr<ProgressState> add_progress(HWND window, int control_id);
    // Live controls only.
    std::shared_ptr<RichEditState> find_rich_edit(HWND window) const;
    std::shared_ptr<ProgressState> find_progress(HWND window) const;
    // Live or destroyed; the latest control that had this handle.
    std::shared_ptr<RichEditState> any_rich_edit(HWND window) const;
    std::shared_ptr<ProgressState> any_progress(HWND window) const;
    std::vector<std::shared_ptr<RichEditState>> all_rich_edits() const;
    std::vector<std::shared_ptr<ProgressState>> all_progress() const;

    // The window is gone: its state stays readable.
    void destroyed(HWND window);
    void on_thread_exit(DWORD thread_id) override;

    Process& process() { return process_; }
    // The module that registered "RichEdit20W", while it is registered.
    HINSTANCE rich_edit_module() const;
    void set_rich_edit_module(HINSTANCE module);

private:
    Process& process_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RichEditState>> rich_edits_;  // in order of creation
    std::vector<std::shared_ptr<ProgressState>> progress_;
    HINSTANCE rich_edit_module_ = nullptr;
};

// Window classes; registering a class that exists already is no error.
bool register_rich_edit_class(HINSTANCE instance);
void unregister_rich_edit_class(HINSTANCE instance);
bool register_progress_class(HINSTANCE instance);

LRESULT CALLBACK rich_edit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK progress_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The client point of the place before character cp, and the character nearest a point.
POINT point_from_char(const RichText& text, LONG cp);
LONG char_from_point(const RichText& text, POINT point);

}  // namespace sim::controls
