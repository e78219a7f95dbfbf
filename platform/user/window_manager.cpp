// The window manager's making, its lock, the message boxes still shown, and the platform's
// internal interface to it.
#include "window_manager.h"

#include <algorithm>

#include "screen.h"
#include "sim/threads.h"

namespace sim::user {

WindowManager::WindowManager(Process& process)
    : process_(process), classes_(process.system_class_hook()) {
    // The desktop: the screen, a window of no thread that takes no messages.
    auto lock = this->lock();
    Window::Initial initial;
    initial.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    initial.rect = kPrimaryMonitor.bounds;
    auto desktop = std::make_shared<Window>(initial);
    desktop->handle = static_cast<HWND>(new_handle());
    desktop->cls = classes_.desktop_class();
    desktop->message_only = true;
    lock.windows().add(std::move(desktop));
}

WindowManager::~WindowManager() = default;

WindowManager::Lock WindowManager::lock() {
    return Lock(*this);
}

WindowManager& WindowManager::current() {
    return Process::current().subsystem<WindowManager>();
}

// ---- the message boxes still shown -------------------------------------------------------------

std::vector<HWND> WindowManager::live_message_boxes() {
    auto lock = this->lock();
    std::vector<HWND> boxes;
    for (HWND h : lock.windows().top_levels()) {
        auto w = lock.windows().find_locked(h);
        if (w && w->dialog() && w->dialog()->message_box && !w->destroying)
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
    return WindowManager::current().records().windows();
}
std::vector<MessageBoxRecord> message_box_records() {
    return WindowManager::current().records().message_boxes();
}
std::vector<IconDrawRecord> icon_draws() {
    return WindowManager::current().icons().draws();
}
std::vector<SystemMenuRecord> system_menu_records() {
    return WindowManager::current().menus().records();
}
std::optional<IconInfo> icon_info(HICON icon) {
    auto i = WindowManager::current().icons().find(icon);
    if (!i)
        return std::nullopt;
    return IconInfo{i->name, i->width, i->height, i->system};
}

}  // namespace user
}  // namespace sim
