// The process's window manager: classes, windows, thread queues, focus and activation, hooks,
// menus, icons and device contexts. The API functions in this folder are thin layers over it.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel_object.h"
#include "sim/process.h"
#include "sim/user.h"

namespace sim::user {

using Clock = std::chrono::steady_clock;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int class_extra = 0;
    int window_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON small_icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menu_name;
    bool system = false;  // the platform's own (button, static, dialog)
};

// The dialog manager's state of a dialog window.
struct DialogInfo {
    HWND saved_focus = nullptr;
    UINT def_id = 0;
    bool has_def_id = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;
    bool message_box = false;
    UINT box_type = 0;
};

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;       // child windows
    HWND owner = nullptr;        // top-level windows
    std::vector<HWND> children;  // creation order: the first is on top
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR user_data = 0;
    std::vector<uint8_t> extra;
    std::u16string text;
    RECT rect{};    // window rectangle: parent's client coordinates, or the screen's
    RECT insets{};  // the non-client frame on each side
    RECT restore_rect{};
    RECT restore_insets{};
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;
    HMENU menu = nullptr;
    HMENU system_menu = nullptr;
    bool invalid = false;
    bool erase = false;
    RECT update{};
    std::map<std::u16string, HANDLE> props;
    std::unique_ptr<DialogInfo> dialog;
    std::shared_ptr<void> object;  // platform state attached to the window
    bool message_only = false;
    bool destroying = false;
    bool alive = true;
    bool top_level_record = false;
    uint64_t serial = 0;
    int64_t created_ms = 0;

    bool child = false;  // fixed at creation
    bool is_child() const { return child; }
    LONG client_width() const { return (rect.right - rect.left) - insets.left - insets.right; }
    LONG client_height() const { return (rect.bottom - rect.top) - insets.top - insets.bottom; }
};

// A message sent from one thread to a window of another.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD sender;
    bool notify = false;  // no one waits for the result
    bool taken = false;
    bool done = false;
    LRESULT result = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

// Wakes MsgWaitForMultipleObjects when new messages arrive for the thread.
// It stays signalled until the thread next looks at its queue.
class QueueSignal : public WaitableObject {};

// One message queue per thread that uses the window manager.
struct ThreadQueue {
    explicit ThreadQueue(DWORD id) : thread(id), signal(std::make_shared<QueueSignal>()) {}
    DWORD thread;
    std::condition_variable changed;  // with the manager's mutex
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<std::shared_ptr<SentMessage>> handling;  // sends being handled, innermost last
    int direct_sends = 0;
    bool quit = false;
    int quit_code = 0;
    DWORD wake_bits = 0;  // QS_ bits of what arrived since the thread last looked
    std::shared_ptr<QueueSignal> signal;
    bool signal_raised = false;
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::map<int, BYTE> keys;  // bit 0x80 down, bit 0x01 toggled
    std::vector<Timer> timers;
    MSG last{};
    bool ended = false;
};

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::u16string text;
    HMENU submenu = nullptr;
};

struct Menu {
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
    bool popup = false;
    HWND system_of = nullptr;  // the window whose system menu this is
};

struct Icon {
    HICON handle = nullptr;
    std::u16string name;  // "#128" for an ordinal, else the resource name; system icons too
    int width = 32;
    int height = 32;
    bool shared = true;
    bool system = false;
    HMODULE module = nullptr;
};

struct DeviceContext {
    HDC handle = nullptr;
    HWND hwnd = nullptr;
    bool paint = false;
    bool icon_background_erased = false;
};

struct Hook {
    HHOOK handle = nullptr;
    int type = 0;
    HOOKPROC proc = nullptr;
    DWORD thread = 0;  // 0: every thread
};

struct Font {
    HFONT handle = nullptr;
    std::u16string face;
    int points = 0;
    int weight = 0;
    bool italic = false;
    int charset = 0;
};

class WindowManager : public Subsystem {
public:
    explicit WindowManager(Process& process);
    ~WindowManager() override;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static WindowManager& current();
    Process& process() { return process_; }
    void on_thread_exit(DWORD thread_id) override;

    // ---- classes
    ATOM register_class(const WNDCLASSEXW& wc, bool system);
    bool unregister_class(LPCWSTR name, HINSTANCE instance);
    std::shared_ptr<WindowClass> find_class(LPCWSTR name, HINSTANCE instance);

    // ---- windows
    HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                       int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param);
    bool destroy_window(HWND hwnd);
    std::shared_ptr<Window> find(HWND hwnd);
    std::shared_ptr<Window> find_locked(HWND hwnd) const;
    bool is_window(HWND hwnd);
    // The window and its ancestors are enabled.
    bool enabled_with_ancestors_locked(HWND hwnd) const;
    bool visible_with_ancestors_locked(HWND hwnd) const;
    bool is_descendant_locked(HWND ancestor, HWND hwnd) const;
    HWND root_locked(HWND hwnd) const;
    std::vector<HWND> top_levels();
    std::vector<HWND> top_levels_snapshot_locked() const { return top_levels_; }
    HWND desktop() const { return desktop_; }
    std::vector<HWND> children(HWND hwnd);
    bool enable_window(HWND hwnd, bool enable);
    bool show_window(HWND hwnd, int cmd);
    bool set_window_pos(HWND hwnd, int x, int y, int cx, int cy, UINT flags);
    void compute_insets(Window& w) const;
    void set_minimized_client_size(LONG cx, LONG cy);

    // ---- focus and activation
    HWND focus_of(DWORD thread);
    HWND set_focus(HWND hwnd);
    HWND active();
    HWND active_locked() const { return active_; }
    void activate(HWND hwnd);
    void activate_next_after(HWND leaving);

    // ---- messages
    LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // nullopt when the limit passed (the last error is then ERROR_TIMEOUT) or the window is gone.
    std::optional<LRESULT> send_timeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        UINT flags, DWORD timeout_ms);
    bool send_notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void broadcast(UINT msg, WPARAM wParam, LPARAM lParam, std::optional<DWORD> timeout_ms);
    bool post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Queues input messages as one stroke: all of them or, for a window that is gone, none.
    bool post_input_sequence(const std::vector<MSG>& messages);
    bool post_thread(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam);
    void post_quit(int code);
    // GetMessage/PeekMessage: 1 a message, 0 WM_QUIT (GetMessage) or nothing (PeekMessage), -1
    // an invalid filter window.
    int get_message(MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait);
    // Waits until a message arrives for the thread or an object is signalled.
    DWORD msg_wait(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool wait_all,
                   DWORD timeout_ms, DWORD wake_mask, DWORD flags);
    bool wait_message();
    DWORD queue_status(UINT flags);
    LRESULT dispatch(const MSG& msg);
    // Calls a window's procedure on the calling thread.
    LRESULT call_window(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool in_send();
    DWORD in_send_ex();
    bool reply(LRESULT result);
    SHORT key_state(int vk);
    const MSG& last_message();
    UINT_PTR set_timer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool kill_timer(HWND hwnd, UINT_PTR id);
    UINT register_message(std::u16string_view name);

    // ---- hooks
    HHOOK set_hook(int type, HOOKPROC proc, DWORD thread);
    bool unhook(HHOOK hook);
    LRESULT call_next_hook(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
    // Runs the thread's hooks of a type; their result, 0 when there are none.
    LRESULT call_hooks(int type, int code, WPARAM wParam, LPARAM lParam);
    bool has_hooks(int type);

    // ---- painting
    bool invalidate(HWND hwnd, const RECT* rect, bool erase);
    bool validate(HWND hwnd, const RECT* rect);
    HDC begin_paint(HWND hwnd, PAINTSTRUCT* ps);
    bool end_paint(HWND hwnd, const PAINTSTRUCT* ps);
    HDC get_dc(HWND hwnd);
    bool release_dc(HDC dc);
    HWND dc_window(HDC dc);
    bool has_dc(HDC dc);

    // ---- icons
    HICON load_icon(HINSTANCE instance, LPCWSTR name);
    bool destroy_icon(HICON icon);
    std::optional<Icon> icon(HICON icon);
    bool draw_icon(HDC dc, int x, int y, HICON icon);
    // The default handling of WM_ICONERASEBKGND has erased the icon's background on this DC.
    void note_icon_background_erased(HDC dc);

    // ---- fonts of dialogs
    HFONT dialog_font(const std::u16string& face, int points, int weight, bool italic, int charset);

    // ---- menus
    HMENU create_menu(bool popup);
    bool destroy_menu(HMENU menu);
    HMENU system_menu(HWND hwnd, bool revert);
    // Runs f on the menu under the lock; false for an unknown menu.
    bool with_menu(HMENU menu, const std::function<void(Menu&)>& f);
    void menu_changed_locked(Menu& menu);
    bool with_menu_locked(HMENU menu, const std::function<void(const Menu&)>& f) const;

    // ---- records
    void record_message_box(HWND box, std::u16string text, std::u16string caption, UINT type,
                            HWND owner);
    void record_message_box_result(HWND box, int result);
    std::vector<WindowRecord> window_records();
    std::vector<MessageBoxRecord> message_box_records();
    std::vector<IconDrawRecord> icon_draws();
    std::vector<ControlRecord> control_records();
    std::vector<SystemMenuRecord> system_menu_records();
    void forget_window_record(HWND hwnd);
    std::vector<HWND> live_message_boxes();

    // ---- the lock and queues, for the layers in this folder
    std::mutex& mutex() { return mutex_; }
    ThreadQueue& queue_locked(DWORD thread);  // made on first use
    ThreadQueue* find_queue_locked(DWORD thread);
    void wake_locked(ThreadQueue& queue, DWORD bits);
    int64_t now_ms() const { return process_.elapsed_ms(); }
    LONG minimized_cx() const { return minimized_cx_; }
    LONG minimized_cy() const { return minimized_cy_; }
    void update_control_record_locked(const Window& w);

private:
    HANDLE new_handle_locked();
    void link_locked(Window& w);
    void unlink_locked(Window& w);
    void destroy_tree(HWND hwnd);
    void release_window_locked(Window& w);
    void silently_destroy_locked(HWND hwnd, std::vector<std::shared_ptr<void>>& keep_alive);
    void handle_incoming(ThreadQueue& queue, std::unique_lock<std::mutex>& lock);
    void finish_sent_locked(const std::shared_ptr<SentMessage>& sent, LRESULT result);
    bool message_matches(const MSG& m, HWND filter, UINT min, UINT max);
    bool take_posted_locked(ThreadQueue& q, std::deque<MSG>& from, MSG* out, HWND filter, UINT min,
                            UINT max, bool remove);
    bool take_paint_locked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max);
    bool take_timer_locked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove);
    void note_key_locked(ThreadQueue& q, const MSG& m);
    std::optional<LRESULT> send_to_thread(const std::shared_ptr<Window>& target, UINT msg,
                                          WPARAM wParam, LPARAM lParam, UINT flags,
                                          std::optional<DWORD> timeout_ms);
    void register_system_classes();
    void set_active_locked(HWND hwnd, std::vector<std::function<void()>>& after);

    Process& process_;
    mutable std::mutex mutex_;
    uintptr_t next_handle_ = 0x10010;
    uint64_t next_serial_ = 1;
    ATOM next_atom_ = 0xC000;
    std::vector<std::shared_ptr<WindowClass>> classes_;
    std::map<uintptr_t, std::shared_ptr<Window>> windows_;
    std::vector<HWND> top_levels_;  // creation order
    std::map<DWORD, std::unique_ptr<ThreadQueue>> queues_;
    HWND active_ = nullptr;
    HWND desktop_ = nullptr;
    std::map<uintptr_t, Menu> menus_;
    std::map<uintptr_t, Icon> icons_;
    std::map<std::u16string, HICON> shared_icons_;
    std::map<uintptr_t, DeviceContext> dcs_;
    std::vector<Hook> hooks_;
    std::vector<Font> fonts_;
    std::map<std::u16string, UINT> registered_messages_;
    UINT next_registered_message_ = 0xC000;
    LONG minimized_cx_;
    LONG minimized_cy_;

    std::vector<WindowRecord> window_records_;
    std::vector<MessageBoxRecord> message_boxes_;
    std::vector<IconDrawRecord> icon_draws_;
    std::vector<ControlRecord> controls_;
    std::vector<SystemMenuRecord> system_menus_;
};

// Handle conversions.
template <class H>
uintptr_t key(H handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <class H>
H handle_of(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

// Window procedures of the platform's own classes.
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The standard system menu texts and commands.
void fill_system_menu(Menu& menu, DWORD style);

// A rectangle in dialog units to pixels with the platform's fixed base units.
RECT dialog_units_to_pixels(const RECT& units);

// Modal loops of dialogs and message boxes: runs until the dialog ends.
void run_modal_loop(HWND dialog, int filter_code);
// Makes a window a dialog of the dialog manager.
void attach_dialog(HWND hwnd, DLGPROC proc, HFONT font, bool message_box, UINT box_type);

}  // namespace sim::user
