// The window manager's making, its handles and the records of the run.
#include "window_manager.h"

#include <algorithm>

#include "screen.h"
#include "sim/threads.h"

namespace sim::user {

WindowManager::WindowManager(Process& process)
    : process_(process), minimized_cx_(160), minimized_cy_(28) {
    register_system_classes();
    // The desktop: the screen, a window of no thread that takes no messages.
    std::lock_guard lock(mutex_);
    auto desktop = std::make_shared<Window>();
    desktop->handle = static_cast<HWND>(new_handle_locked());
    desktop->cls = classes_.back();
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    desktop->rect = kPrimaryMonitor.bounds;
    desktop->message_only = true;
    desktop->serial = next_serial_++;
    desktop_ = desktop->handle;
    windows_.emplace(key(desktop_), std::move(desktop));
}

WindowManager::~WindowManager() = default;

WindowManager& WindowManager::current() {
    return Process::current().subsystem<WindowManager>();
}

HANDLE WindowManager::new_handle_locked() {
    uintptr_t value = next_handle_;
    next_handle_ += 4;
    return reinterpret_cast<HANDLE>(value);
}

// ---- records ----------------------------------------------------------------------------------

void WindowManager::record_message_box(HWND box, std::u16string text, std::u16string caption,
                                       UINT type, HWND owner) {
    std::lock_guard lock(mutex_);
    message_boxes_.push_back(MessageBoxRecord{box, std::move(text), std::move(caption), type, owner,
                                              current_thread_id(), now_ms(), 0});
}

void WindowManager::record_message_box_result(HWND box, int result) {
    std::lock_guard lock(mutex_);
    for (auto& r : message_boxes_) {
        if (r.hwnd == box)
            r.result = result;
    }
}

std::vector<WindowRecord> WindowManager::window_records() {
    std::lock_guard lock(mutex_);
    return window_records_;
}

std::vector<MessageBoxRecord> WindowManager::message_box_records() {
    std::lock_guard lock(mutex_);
    return message_boxes_;
}

std::vector<IconDrawRecord> WindowManager::icon_draws() {
    std::lock_guard lock(mutex_);
    return icon_draws_;
}

std::vector<SystemMenuRecord> WindowManager::system_menu_records() {
    std::lock_guard lock(mutex_);
    return system_menus_;
}

void WindowManager::forget_window_record(HWND hwnd) {
    std::lock_guard lock(mutex_);
    window_records_.erase(std::remove_if(window_records_.begin(), window_records_.end(),
                                         [&](const WindowRecord& r) { return r.hwnd == hwnd; }),
                          window_records_.end());
}

std::vector<HWND> WindowManager::live_message_boxes() {
    std::lock_guard lock(mutex_);
    std::vector<HWND> boxes;
    for (HWND h : top_levels_) {
        auto w = find_locked(h);
        if (w && w->dialog && w->dialog->message_box && !w->destroying)
            boxes.push_back(h);
    }
    return boxes;
}

}  // namespace sim::user

// ---- the platform's internal interface --------------------------------------------------------

namespace sim {

void broadcast_send(UINT msg, WPARAM wParam, LPARAM lParam) {
    broadcast_send(Process::current(), msg, wParam, lParam);
}

void broadcast_send(Process& process, UINT msg, WPARAM wParam, LPARAM lParam) {
    process.subsystem<user::WindowManager>().broadcast(msg, wParam, lParam, std::nullopt);
}

void handle_sent_messages() {
    user::WindowManager::current().handle_sent();
}

namespace user {

std::vector<WindowRecord> window_records() {
    return WindowManager::current().window_records();
}
std::vector<MessageBoxRecord> message_box_records() {
    return WindowManager::current().message_box_records();
}
std::vector<IconDrawRecord> icon_draws() {
    return WindowManager::current().icon_draws();
}
std::vector<SystemMenuRecord> system_menu_records() {
    return WindowManager::current().system_menu_records();
}
std::optional<IconInfo> icon_info(HICON icon) {
    auto i = WindowManager::current().icon(icon);
    if (!i)
        return std::nullopt;
    return IconInfo{i->name, i->width, i->height, i->system};
}

}  // namespace user
}  // namespace sim
