// The window class library's state: per process (which object owns which window, the records
// the entry reads), and per thread (the thread object, the window being created, the message
// being handled).
#pragma once

#include <afxwin.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/process.h"

namespace sim::mfc {

class MfcState : public Subsystem {
public:
    explicit MfcState(Process& process);
    ~MfcState() override;
    MfcState(const MfcState&) = delete;
    MfcState& operator=(const MfcState&) = delete;

    static MfcState& current();

    // ---- windows and their objects
    // False when the window already has an object.
    bool attach(HWND hwnd, CWnd* wnd);
    void detach(HWND hwnd);
    CWnd* permanent(HWND hwnd) const;
    // An object of the process's own for a window that has none attached.
    CWnd* temporary_window(HWND hwnd);
    CMenu* temporary_menu(HMENU menu);

    // ---- resources
    HINSTANCE instance_handle() const;
    void set_instance_handle(HINSTANCE instance);
    HINSTANCE resource_handle() const;
    void set_resource_handle(HINSTANCE instance);

    // ---- the rich edit library, loaded once
    HMODULE rich_edit_module() const;
    void set_rich_edit_module(HMODULE module);

    // ---- records
    void set_last_main_dialog_result(INT_PTR result);
    std::optional<INT_PTR> last_main_dialog_result() const;
    void set_destroy_observer(std::function<void(HWND)> observer);
    void notify_destroy(HWND hwnd);
    void note_help_request();
    int help_request_count() const;
    // A new run of the program: the records of an earlier run in this process go (the
    // observer stays).
    void start_run();
    void reset_records();

private:
    mutable std::mutex mutex_;
    std::map<HWND, CWnd*> permanent_;
    std::map<HWND, std::unique_ptr<CWnd>> temporary_windows_;
    std::map<HMENU, std::unique_ptr<CMenu>> temporary_menus_;
    HINSTANCE instance_ = nullptr;
    HINSTANCE resources_ = nullptr;
    HMODULE rich_edit_ = nullptr;
    std::optional<INT_PTR> last_main_result_;
    std::function<void(HWND)> destroy_observer_;
    int help_requests_ = 0;
};

// State of the calling thread, which lives as long as the thread.
struct ThreadState {
    CWinThread* thread = nullptr;  // set for threads that AfxBeginThread started
    CWnd* window_being_created = nullptr;
    HHOOK create_hook = nullptr;
    MSG current_message{};  // the message Default() hands on
};
ThreadState& thread_state();

// Attaches the next window that the calling thread creates to wnd and subclasses it, before that
// window receives its first message.
void hook_window_create(CWnd* wnd);
// Ends the watch; false when no window was created.
bool unhook_window_create();

}  // namespace sim::mfc

// Access to the private parts of the classes, for the library's own sources.
struct AfxWndInternals {
    static WNDPROC& super(CWnd& wnd) { return wnd.m_pfnSuper; }
    static void subclass_attached(CWnd& wnd, HWND hwnd) { wnd.SubclassAttached(hwnd); }
    static void detach_on_nc_destroy(CWnd& wnd) { wnd.DetachOnNcDestroy(); }
    static BOOL& in_run(CWinThread& thread) { return thread.m_bInRun; }
};
