// The window class library's state: per process (which object owns which window, the module
// handles), and per thread (the thread object, the window being created, the message being
// handled).
#pragma once

#include <afxwin.h>

#include <map>
#include <memory>
#include <mutex>

namespace afx {

class ProcessState {
public:
    ProcessState() = default;
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    static ProcessState& current();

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
    HINSTANCE resource_handle() const;
    void set_resource_handle(HINSTANCE instance);

    // ---- the rich edit library, loaded once
    HMODULE rich_edit_module() const;
    void set_rich_edit_module(HMODULE module);

    // A new start of the framework's entry: the objects of an earlier one let go of their
    // handles, which belong to windows and menus that are gone.
    void start(HINSTANCE instance);

private:
    void release_temporaries();

    mutable std::mutex mutex_;
    std::map<HWND, CWnd*> permanent_;
    std::map<HWND, std::unique_ptr<CWnd>> temporary_windows_;
    std::map<HMENU, std::unique_ptr<CMenu>> temporary_menus_;
    HINSTANCE instance_ = nullptr;
    HINSTANCE resources_ = nullptr;
    HMODULE rich_edit_ = nullptr;
};

// State of the calling thread, in the thread's own storage.
struct ThreadState {
    CWinThread* thread = nullptr;  // set for threads that AfxBeginThread started
    CWnd* window_being_created = nullptr;
    HHOOK create_hook = nullptr;
    CDialog* dialog_being_created = nullptr;  // by DoModal or Create, until its WM_INITDIALOG
    MSG current_message{};                    // the message Default() hands on
};
ThreadState& thread_state();

// Attaches the next window that the calling thread creates to wnd and subclasses it, before that
// window receives its first message (a WH_CBT hook, at HCBT_CREATEWND).
void hook_window_create(CWnd* wnd);
// Ends the watch; false when no window was created.
bool unhook_window_create();

// The dialog that the calling thread creates while the object lives; DoModal and Create pass it
// as the dialog's init parameter too, so that WM_INITDIALOG can bind it to its window when the
// watch above did not.
class DialogCreation {
public:
    explicit DialogCreation(CDialog* dialog);
    ~DialogCreation();
    DialogCreation(const DialogCreation&) = delete;
    DialogCreation& operator=(const DialogCreation&) = delete;

    // The dialog being created, when the init parameter is it (once: its WM_INITDIALOG takes
    // it); else null.
    static CDialog* take(LPARAM init_param);

private:
    CDialog* previous_;
};

}  // namespace afx

// Access to the private parts of the classes, for the library's own sources.
struct AfxWndInternals {
    static WNDPROC& super(CWnd& wnd) { return wnd.m_pfnSuper; }
    static void subclass_attached(CWnd& wnd, HWND hwnd) { wnd.SubclassAttached(hwnd); }
    static void detach_on_nc_destroy(CWnd& wnd) { wnd.DetachOnNcDestroy(); }
    static BOOL& in_run(CWinThread& thread) { return thread.m_bInRun; }
};
