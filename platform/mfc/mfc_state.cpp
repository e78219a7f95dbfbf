// The window class library's per-process and per-thread state, and the watch that attaches a
// window to its object as the window is created.
#include "mfc_state.h"

#include "sim/mfc_hooks.h"

namespace sim::mfc {

MfcState::MfcState(Process&) {}

MfcState::~MfcState() {
    // The process's own objects let go of their handles first, so that their destructors
    // touch neither the windows nor this state.
    for (auto& [hwnd, wnd] : temporary_windows_)
        wnd->m_hWnd = nullptr;
    for (auto& [menu, object] : temporary_menus_)
        object->m_hMenu = nullptr;
}

MfcState& MfcState::current() {
    return Process::current().subsystem<MfcState>();
}

bool MfcState::attach(HWND hwnd, CWnd* wnd) {
    std::lock_guard lock(mutex_);
    return permanent_.emplace(hwnd, wnd).second;
}

void MfcState::detach(HWND hwnd) {
    std::lock_guard lock(mutex_);
    permanent_.erase(hwnd);
}

CWnd* MfcState::permanent(HWND hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = permanent_.find(hwnd);
    return it == permanent_.end() ? nullptr : it->second;
}

CWnd* MfcState::temporary_window(HWND hwnd) {
    std::lock_guard lock(mutex_);
    auto& slot = temporary_windows_[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
    }
    return slot.get();
}

CMenu* MfcState::temporary_menu(HMENU menu) {
    std::lock_guard lock(mutex_);
    auto& slot = temporary_menus_[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

HINSTANCE MfcState::instance_handle() const {
    std::lock_guard lock(mutex_);
    return instance_;
}

void MfcState::set_instance_handle(HINSTANCE instance) {
    std::lock_guard lock(mutex_);
    instance_ = instance;
}

HINSTANCE MfcState::resource_handle() const {
    std::lock_guard lock(mutex_);
    return resources_;
}

void MfcState::set_resource_handle(HINSTANCE instance) {
    std::lock_guard lock(mutex_);
    resources_ = instance;
}

HMODULE MfcState::rich_edit_module() const {
    std::lock_guard lock(mutex_);
    return rich_edit_;
}

void MfcState::set_rich_edit_module(HMODULE module) {
    std::lock_guard lock(mutex_);
    rich_edit_ = module;
}

void MfcState::set_last_main_dialog_result(INT_PTR result) {
    std::lock_guard lock(mutex_);
    last_main_result_ = result;
}

std::optional<INT_PTR> MfcState::last_main_dialog_result() const {
    std::lock_guard lock(mutex_);
    return last_main_result_;
}

void MfcState::set_destroy_observer(std::function<void(HWND)> observer) {
    std::lock_guard lock(mutex_);
    destroy_observer_ = std::move(observer);
}

void MfcState::notify_destroy(HWND hwnd) {
    std::function<void(HWND)> observer;
    {
        std::lock_guard lock(mutex_);
        observer = destroy_observer_;
    }
    if (observer)
        observer(hwnd);
}

void MfcState::note_help_request() {
    std::lock_guard lock(mutex_);
    ++help_requests_;
}

int MfcState::help_request_count() const {
    std::lock_guard lock(mutex_);
    return help_requests_;
}

void MfcState::start_run() {
    std::lock_guard lock(mutex_);
    last_main_result_.reset();
    help_requests_ = 0;
}

void MfcState::reset_records() {
    std::lock_guard lock(mutex_);
    last_main_result_.reset();
    destroy_observer_ = nullptr;
    help_requests_ = 0;
}

ThreadState& thread_state() {
    thread_local ThreadState state;
    return state;
}

namespace {

LRESULT CALLBACK create_filter(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState& t = thread_state();
    HHOOK hook = t.create_hook;
    CWnd* wnd = t.window_being_created;
    if (code != HCBT_CREATEWND || wnd == nullptr)
        return CallNextHookEx(hook, code, wParam, lParam);
    t.window_being_created = nullptr;
    AfxWndInternals::subclass_attached(*wnd, reinterpret_cast<HWND>(wParam));
    LRESULT result = CallNextHookEx(hook, code, wParam, lParam);
    UnhookWindowsHookEx(hook);
    t.create_hook = nullptr;
    return result;
}

}  // namespace

void hook_window_create(CWnd* wnd) {
    ThreadState& t = thread_state();
    t.window_being_created = wnd;
    if (t.create_hook == nullptr) {
        t.create_hook = SetWindowsHookExW(WH_CBT, create_filter, nullptr, GetCurrentThreadId());
    }
}

bool unhook_window_create() {
    ThreadState& t = thread_state();
    const bool created = t.window_being_created == nullptr;
    if (t.create_hook != nullptr) {
        UnhookWindowsHookEx(t.create_hook);
        t.create_hook = nullptr;
    }
    t.window_being_created = nullptr;
    return created;
}

// ---- what the entry and tests read ------------------------------------------------------------

std::optional<INT_PTR> last_main_dialog_result() {
    return MfcState::current().last_main_dialog_result();
}

void set_destroy_observer(std::function<void(HWND)> observer) {
    MfcState::current().set_destroy_observer(std::move(observer));
}

int help_request_count() {
    return MfcState::current().help_request_count();
}

void reset() {
    MfcState::current().reset_records();
}

}  // namespace sim::mfc
