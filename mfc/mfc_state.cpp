// The window class library's per-process and per-thread state, and the watch that attaches a
// window to its object as the window is created.
#include "mfc_state.h"

namespace afx {

ProcessState::~ProcessState() {
    release_temporaries();
}

ProcessState& ProcessState::current() {
    static ProcessState state;
    return state;
}

void ProcessState::release_temporaries() {
    // The process's own objects let go of their handles first, so that their destructors
    // touch neither the windows nor this state.
    std::map<HWND, std::unique_ptr<CWnd>> windows;
    std::map<HMENU, std::unique_ptr<CMenu>> menus;
    {
        std::lock_guard lock(mutex_);
        windows.swap(temporary_windows_);
        menus.swap(temporary_menus_);
    }
    for (auto& [hwnd, wnd] : windows)
        wnd->m_hWnd = nullptr;
    for (auto& [menu, object] : menus)
        object->m_hMenu = nullptr;
}

void ProcessState::start(HINSTANCE instance) {
    release_temporaries();
    std::lock_guard lock(mutex_);
    permanent_.clear();
    instance_ = instance;
    resources_ = instance;
    rich_edit_ = nullptr;
}

bool ProcessState::attach(HWND hwnd, CWnd* wnd) {
    std::lock_guard lock(mutex_);
    return permanent_.emplace(hwnd, wnd).second;
}

void ProcessState::detach(HWND hwnd) {
    std::lock_guard lock(mutex_);
    permanent_.erase(hwnd);
}

CWnd* ProcessState::permanent(HWND hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = permanent_.find(hwnd);
    return it == permanent_.end() ? nullptr : it->second;
}

namespace {

// The object that the map keeps for a handle, made on first use; member is the object's handle.
template <class Object, class Handle>
Object* temporary(std::map<Handle, std::unique_ptr<Object>>& objects, Handle handle,
                  Handle Object::*member) {
    auto& slot = objects[handle];
    if (!slot) {
        slot = std::make_unique<Object>();
        (*slot).*member = handle;
    }
    return slot.get();
}

}  // namespace

CWnd* ProcessState::temporary_window(HWND hwnd) {
    std::lock_guard lock(mutex_);
    return temporary(temporary_windows_, hwnd, &CWnd::m_hWnd);
}

CMenu* ProcessState::temporary_menu(HMENU menu) {
    std::lock_guard lock(mutex_);
    return temporary(temporary_menus_, menu, &CMenu::m_hMenu);
}

HINSTANCE ProcessState::instance_handle() const {
    std::lock_guard lock(mutex_);
    return instance_;
}

HINSTANCE ProcessState::resource_handle() const {
    std::lock_guard lock(mutex_);
    return resources_;
}

void ProcessState::set_resource_handle(HINSTANCE instance) {
    std::lock_guard lock(mutex_);
    resources_ = instance;
}

HMODULE ProcessState::rich_edit_module() const {
    std::lock_guard lock(mutex_);
    return rich_edit_;
}

void ProcessState::set_rich_edit_module(HMODULE module) {
    std::lock_guard lock(mutex_);
    rich_edit_ = module;
}

ThreadState& thread_state() {
    thread_local ThreadState state;
    return state;
}

namespace {

// A window of the input method editor's class: the thread's default IME window, which the
// system may make while the thread creates its first top-level window (before it, on Windows).
bool is_ime_window(HWND hwnd) {
    WCHAR name[8] = {};
    return ::GetClassNameW(hwnd, name, 8) == 3 && ::lstrcmpiW(name, TEXT("IME")) == 0;
}

LRESULT CALLBACK create_filter(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState& t = thread_state();
    HHOOK hook = t.create_hook;
    CWnd* wnd = t.window_being_created;
    if (code != HCBT_CREATEWND || wnd == nullptr || is_ime_window(reinterpret_cast<HWND>(wParam)))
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

DialogCreation::DialogCreation(CDialog* dialog) : previous_(thread_state().dialog_being_created) {
    thread_state().dialog_being_created = dialog;
}

DialogCreation::~DialogCreation() {
    thread_state().dialog_being_created = previous_;
}

CDialog* DialogCreation::take(LPARAM init_param) {
    ThreadState& t = thread_state();
    CDialog* dialog = t.dialog_being_created;
    if (dialog == nullptr || reinterpret_cast<LPARAM>(dialog) != init_param)
        return nullptr;
    t.dialog_being_created = nullptr;
    return dialog;
}

}  // namespace afx
