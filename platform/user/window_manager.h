// The process's window manager. It holds the parts that keep the windowing state (the window
// classes, hooks, menus, icons, device contexts, dialog fonts and the run's records, each behind
// a lock of its own; the window table and the threads' queues behind the manager's lock) and
// does what spans them: creating and destroying windows, showing, placing and activating them,
// sending and retrieving messages, painting. The API functions of this folder are a thin edge
// over it that checks arguments and calls one of its methods or one of a part's, each of which
// takes the lock it needs itself.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "busy_wait.h"
#include "device_contexts.h"
#include "dialog_fonts.h"
#include "handle_space.h"
#include "icons.h"
#include "menus.h"
#include "run_records.h"
#include "sim/process.h"
#include "sim/user.h"
#include "thread_queues.h"
#include "user_objects.h"
#include "window.h"
#include "window_classes.h"
#include "window_hooks.h"
#include "window_table.h"

namespace sim::user {

class WindowManager : public Subsystem {
public:
    class Lock;

    explicit WindowManager(Process& process);
    ~WindowManager() override;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static WindowManager& current();
    Process& process() { return process_; }
    void on_thread_exit(DWORD thread_id) override;

    // The manager's lock: the only way to its state from outside its own files.
    Lock lock();

    // ---- the parts that keep state of their own, each behind its own lock
    WindowClasses& classes() { return classes_; }
    Hooks& hooks() { return hooks_; }
    Menus& menus() { return menus_; }
    Icons& icons() { return icons_; }
    DeviceContexts& device_contexts() { return dcs_; }
    DialogFonts& dialog_fonts() { return fonts_; }
    RunRecords& records() { return records_; }

    // ---- classes
    // UnregisterClass: fails while windows of the class are left.
    bool unregister_class(LPCWSTR name, HINSTANCE instance);

    // ---- window lifetime
    HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                       int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param);
    bool destroy_window(HWND hwnd);
    bool is_window(HWND hwnd);
    std::vector<HWND> top_levels();
    // Made with the manager and never changed: read without the lock.
    HWND desktop() const { return table_.desktop(); }
    std::vector<HWND> children(HWND hwnd);
    bool enable_window(HWND hwnd, bool enable);

    // ---- a window's class, data, relations, state and geometry
    // Each as the window call of the same meaning; 0, null or false with the last error set
    // (ERROR_INVALID_WINDOW_HANDLE for no window) when it fails.
    int class_name(HWND hwnd, LPWSTR buffer, int size);
    ULONG_PTR class_long(HWND hwnd, int index);
    // The window and its ancestors are visible.
    bool is_visible(HWND hwnd);
    // hwnd is a descendant of parent.
    bool is_child(HWND parent, HWND hwnd);
    // GetParent: a child's parent or a popup's owner.
    HWND parent_of(HWND hwnd);
    HWND ancestor(HWND hwnd, UINT flags);
    // GetWindow's relations (GW_*).
    HWND related_window(HWND hwnd, UINT cmd);
    // The first child of parent (the top-level windows for the desktop or null) after `after`
    // whose class and text match; null for either matches any.
    HWND find_window(HWND parent, HWND after, LPCWSTR class_name, LPCWSTR text);
    // The thread's top-level windows in creation order.
    std::vector<HWND> thread_windows(DWORD thread);
    DWORD window_thread(HWND hwnd);
    // GetWindowLong's and SetWindowLong's field or extra bytes of `size` at index.
    LONG_PTR window_long(HWND hwnd, int index, size_t size);
    LONG_PTR set_window_long(HWND hwnd, int index, LONG_PTR value, size_t size);
    // A top-level window's menu bar; null for a child.
    HMENU window_menu(HWND hwnd);
    bool is_enabled(HWND hwnd);
    // The window has any of the style bits; false for no window, without touching the last error.
    bool has_style(HWND hwnd, DWORD style);
    // The window and its ancestors are enabled and visible.
    bool can_take_focus(HWND hwnd);
    // A child's id (GetDlgCtrlID); 0 for a top-level window.
    int control_id(HWND hwnd);
    // The active window when the calling thread owns it.
    HWND active_of_calling_thread();
    // The calling thread's capture, and its change; the previous capture.
    HWND capture();
    HWND set_capture(HWND hwnd);
    bool client_rect(HWND hwnd, RECT* rect);
    bool window_rect(HWND hwnd, RECT* rect);
    // What to add to a point in from's client area to have it in to's (null or the desktop for
    // the screen); nullopt for a window that is gone.
    std::optional<POINT> mapping_offset(HWND from, HWND to);

    // ---- text and icons, as the default window procedure keeps them
    // The window's class; null for no window.
    std::shared_ptr<const WindowClass> window_class(HWND hwnd);
    void set_window_text(HWND hwnd, std::u16string text);
    // The text copied into the buffer (cut to fit, terminated); its length.
    int get_window_text(HWND hwnd, LPWSTR buffer, int size);
    int window_text_length(HWND hwnd);
    // Where WM_HELP and WM_CONTEXTMENU go up: a child's parent, a top-level window's owner.
    HWND parent_or_owner(HWND hwnd);
    // Sets the big (ICON_BIG) or small icon; the previous one. window_icon reads ICON_BIG,
    // ICON_SMALL, or ICON_SMALL2 (the small icon, else the big one).
    HICON set_window_icon(HWND hwnd, WPARAM which, HICON icon);
    HICON window_icon(HWND hwnd, WPARAM which);

    // ---- the dialog manager's state of dialog windows
    // A copy of the window's dialog state; nullopt when it is gone or is no dialog.
    std::optional<DialogInfo> dialog_state(HWND hwnd);
    bool is_dialog(HWND hwnd);
    // Makes the window a dialog; false when it is gone.
    bool make_dialog(HWND hwnd, HFONT font, bool message_box, UINT box_type);
    // Marks the dialog ended with its result; false for no dialog.
    bool end_dialog(HWND hwnd, INT_PTR result);
    // DM_SETDEFID's change of the default button's id; the state before it, nullopt for no dialog.
    std::optional<DialogInfo> set_default_id(HWND hwnd, UINT id);
    void set_dialog_font(HWND hwnd, HFONT font);
    // The control that last had the dialog's focus while it is still inside the dialog; else null.
    HWND saved_focus(HWND dlg);

    // ---- placement
    bool show_window(HWND hwnd, int cmd);
    bool set_window_pos(HWND hwnd, int x, int y, int cx, int cy, UINT flags);
    // The default handling of WM_WINDOWPOSCHANGED: WM_MOVE and WM_SIZE for what changed.
    void window_pos_changed(HWND hwnd, const WINDOWPOS& pos);
    void set_minimized_client_size(LONG cx, LONG cy);

    // ---- focus and activation
    HWND focus_of(DWORD thread);
    HWND set_focus(HWND hwnd);
    HWND active();
    void activate(HWND hwnd);
    void activate_next_after(HWND leaving);

    // ---- sending
    LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // nullopt when the limit passed (the last error is then ERROR_TIMEOUT) or when there is no
    // answer: the window is gone, or it or its thread went before answering
    // (ERROR_INVALID_WINDOW_HANDLE).
    std::optional<LRESULT> send_timeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        UINT flags, DWORD timeout_ms);
    bool send_notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void broadcast(UINT msg, WPARAM wParam, LPARAM lParam, std::optional<DWORD> timeout_ms);
    // Calls a window's procedure on the calling thread.
    LRESULT call_window(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool in_send();
    // The messages sent to the calling thread so far; none for a thread without a queue.
    void handle_sent();

    // ---- queues
    bool post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Queues input messages as one stroke: all of them or, for a window that is gone, none.
    bool post_input_sequence(const std::vector<MSG>& messages);
    bool post_thread(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam);
    // Puts a message ahead of the calling thread's posted messages (a translated character).
    void post_ahead(const MSG& msg);
    void post_quit(int code);
    // GetMessage/PeekMessage: 1 a message, 0 WM_QUIT (GetMessage) or nothing (PeekMessage), -1
    // an invalid filter window.
    int get_message(MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait);
    // Waits until a message arrives for the thread or an object is signalled.
    DWORD msg_wait(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool wait_all,
                   DWORD timeout_ms, DWORD wake_mask);
    bool wait_message();
    DWORD queue_status(UINT flags);
    LRESULT dispatch(const MSG& msg);
    SHORT key_state(int vk);
    // Replaces the calling thread's table of key states (256 entries, as SetKeyboardState).
    void set_key_states(const BYTE* states);
    UINT_PTR set_timer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool kill_timer(HWND hwnd, UINT_PTR id);

    // ---- painting
    // Both reach the visible children that the area covers, unless the window has
    // WS_CLIPCHILDREN.
    bool invalidate(HWND hwnd, const RECT* rect, bool erase);
    bool validate(HWND hwnd, const RECT* rect);
    // Whether the window has an update region and is shown with its ancestors: UpdateWindow
    // paints it then.
    bool needs_painting(HWND hwnd);
    // The window's update rectangle (empty when it has none), and whether it has one; false too
    // for a window that does not exist.
    bool update_rect(HWND hwnd, RECT* rect);
    HDC begin_paint(HWND hwnd, PAINTSTRUCT* ps);
    bool end_paint(HWND hwnd, const PAINTSTRUCT* ps);
    // A DC of the window (null: the screen); null with ERROR_INVALID_WINDOW_HANDLE for no
    // window.
    HDC get_dc(HWND hwnd);
    // Records the icon drawn; false with the last error set for an unknown DC or icon.
    bool draw_icon(HDC dc, int x, int y, HICON icon);

    // ---- menus that windows hold
    // DestroyMenu; a window whose system menu goes has none until it asks again.
    bool destroy_menu(HMENU menu);
    HMENU system_menu(HWND hwnd, bool revert);

    // ---- the message boxes still shown
    std::vector<HWND> live_message_boxes();

private:
    friend class Lock;

    // The window; null for none. Takes the lock for the look-up.
    std::shared_ptr<Window> find(HWND hwnd);
    // The queue of the window's thread while that thread lives; null with
    // ERROR_INVALID_WINDOW_HANDLE otherwise.
    ThreadQueue* live_queue_of(Lock& lock, HWND hwnd);
    // Calls fn for each visible child of parent whose client area the area (parent's client
    // coordinates) covers, with the covered part in the child's client coordinates.
    void for_covered_children(Lock& lock, const Window& parent, const RECT& area,
                              const std::function<void(Window&, const RECT&)>& fn);
    int64_t now_ms() const { return process_.elapsed_ms(); }
    HANDLE new_handle() { return handles_.next(); }
    // Windows whose system menus went forget them.
    void clear_system_menus(Lock& lock, const std::vector<std::pair<HWND, HMENU>>& system_menus);
    // The windows that DestroyWindow takes down, as the tree they were in.
    struct DestroyedTree {
        HWND window;
        std::vector<DestroyedTree> children;
    };
    DestroyedTree send_destroy(HWND hwnd);
    void send_nc_destroy(const DestroyedTree& tree);
    // WM_PARENTNOTIFY of a child's creation or destruction to its parent, and on up.
    void notify_parents(HWND child, UINT event);
    void destroy_tree(HWND hwnd);
    void release_window(Lock& lock, Window& w);
    void silently_destroy(Lock& lock, HWND hwnd);
    // Handles the first message sent to the queue's thread; the lock is released while the
    // window procedure runs.
    void handle_incoming(Lock& lock, ThreadQueue& queue);
    // Ends a send with the window's answer, or with none (nullopt) when the window or its thread
    // went first.
    void finish_sent(Lock& lock, const std::shared_ptr<SentMessage>& sent,
                     std::optional<LRESULT> answer);
    bool message_matches(Lock& lock, const MSG& m, HWND filter, UINT min, UINT max);
    bool take_posted(Lock& lock, ThreadQueue& q, std::deque<MSG>& from, MSG* out, HWND filter,
                     UINT min, UINT max, bool remove);
    bool take_paint(Lock& lock, ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max);
    bool take_timer(Lock& lock, ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max,
                    bool remove);
    std::optional<LRESULT> send_to_thread(const std::shared_ptr<Window>& target, UINT msg,
                                          WPARAM wParam, LPARAM lParam, UINT flags,
                                          std::optional<DWORD> timeout_ms);
    // What SetWindowPos does: WM_WINDOWPOSCHANGING (whose handler may change the request), the
    // change (with the frame given, when given), `between` (the activation of a window being
    // shown), and WM_WINDOWPOSCHANGED when something changed. False for no window.
    bool reposition(HWND hwnd, WINDOWPOS pos, const std::optional<RECT>& insets,
                    const std::function<void()>& between);
    // A window's WM_SIZE and WM_MOVE from its place, size and state now.
    void send_size(HWND hwnd);
    void send_move(HWND hwnd);
    // What follows a window's showing (its painting, and its first WM_SIZE and WM_MOVE) and its
    // hiding (the focus inside it lost, the activation passed on).
    void after_shown(HWND hwnd);
    void after_hidden(HWND hwnd, bool was_active);
    // Makes the calling thread's default IME window when it has none (before its first
    // top-level window), and destroys it once the thread has no other top-level window.
    void make_default_ime(DWORD thread);
    void drop_idle_default_ime(DWORD thread);
    HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                       int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param, bool default_ime);

    Process& process_;
    HandleSpace handles_;
    WindowClasses classes_;
    Hooks hooks_{handles_};
    Menus menus_{handles_};
    Icons icons_{handles_};
    DeviceContexts dcs_{handles_};
    DialogFonts fonts_{handles_};
    RunRecords records_;

    // The windows and the threads' queues share one lock: a queue's retrieval reads the windows'
    // update regions and their tree (WM_PAINT, the filter window), a window's destruction ends
    // the sends to it and drops its timers, focus and capture from its thread's queue, and a
    // thread waits for its queue on that lock.
    std::mutex mutex_;
    WindowTable table_;
    ThreadQueues queues_;
};

// The window manager's lock, held for the guard's life: the only way to the window table and
// the threads' queues. Lock order: a part's own lock (classes, hooks, menus, icons, device
// contexts, fonts, records) may be taken while this one is held, never the other way round; no
// window procedure or hook runs while either is held.
class WindowManager::Lock {
public:
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    WindowTable& windows() { return manager_.table_; }
    const WindowTable& windows() const { return manager_.table_; }
    ThreadQueues& queues() { return manager_.queues_; }
    const ThreadQueues& queues() const { return manager_.queues_; }

    // Waits for the queue's news (until the time), the lock released meanwhile.
    void wait(ThreadQueue& queue, std::chrono::microseconds watch_for = QueueNews::kWatch) {
        queue.news.wait(lock_, watch_for);
    }
    void wait_until(ThreadQueue& queue, Clock::time_point until,
                    std::chrono::microseconds watch_for = QueueNews::kWatch) {
        queue.news.wait_until(lock_, until, watch_for);
    }

    // The lock released for the guard's life, and taken again at its end: around a call of a
    // window procedure or a hook.
    class Released {
    public:
        explicit Released(Lock& lock) : lock_(lock.lock_) { lock_.unlock(); }
        ~Released() { lock_soon(lock_); }
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        std::unique_lock<std::mutex>& lock_;
    };

private:
    friend class WindowManager;
    explicit Lock(WindowManager& manager)
        : manager_(manager), lock_(manager.mutex_, std::defer_lock) {
        lock_soon(lock_);
    }

    WindowManager& manager_;
    std::unique_lock<std::mutex> lock_;
};

// The window, or null with ERROR_INVALID_WINDOW_HANDLE for none: a look-up's answer for the calls
// that fail when there is no window.
template <class W>
std::shared_ptr<W> checked_window(std::shared_ptr<W> w) {
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The current process's window manager.
inline WindowManager& wm() {
    return WindowManager::current();
}

// A rectangle in dialog units to pixels with the platform's fixed base units.
RECT dialog_units_to_pixels(const RECT& units);
// Grows a client rectangle to the window rectangle of a window of these styles (no menu bar).
void adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style);
// The brush of a system colour (COLOR_*): a fixed value, never deleted; null for no such colour.
HBRUSH sys_color_brush(int index);
// Fills a rectangle of a device context; false, with ERROR_INVALID_PARAMETER, for no DC or brush.
bool fill_rect(HDC dc, const RECT& rect, HBRUSH brush);
// The beep of a refused key; the platform has no sound.
void beep();

// Modal loops of dialogs and message boxes: runs until the dialog ends.
void run_modal_loop(HWND dialog, int filter_code);
// Makes a window a dialog of the dialog manager.
void attach_dialog(HWND hwnd, DLGPROC proc, HFONT font, bool message_box, UINT box_type);

}  // namespace sim::user
