// The dialog manager's state of each dialog window: its end, result, default button, font and the
// control that had its focus.
#include "window_manager.h"

namespace sim::user {

std::optional<DialogInfo> WindowManager::dialog_state(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w || !w->dialog())
        return std::nullopt;
    return *w->dialog();
}

bool WindowManager::is_dialog(HWND hwnd) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    return w && w->dialog();
}

bool WindowManager::make_dialog(HWND hwnd, HFONT font, bool message_box, UINT box_type) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w)
        return false;
    w->make_dialog(font, message_box, box_type);
    return true;
}

bool WindowManager::end_dialog(HWND hwnd, INT_PTR result) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    return w && w->end_dialog(result);
}

std::optional<DialogInfo> WindowManager::set_default_id(HWND hwnd, UINT id) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (!w || !w->dialog())
        return std::nullopt;
    DialogInfo before = *w->dialog();
    w->set_default_id(id);
    return before;
}

void WindowManager::set_dialog_font(HWND hwnd, HFONT font) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(hwnd);
    if (w)
        w->set_dialog_font(font);
}

HWND WindowManager::saved_focus(HWND dlg) {
    auto lock = this->lock();
    auto w = lock.windows().find_locked(dlg);
    if (!w || !w->dialog())
        return nullptr;
    HWND saved = w->dialog()->saved_focus;
    return saved && lock.windows().is_descendant(dlg, saved) ? saved : nullptr;
}

}  // namespace sim::user
