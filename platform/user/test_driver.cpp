// The test driver: input through the target thread's queue, and reading windows.
#include "sim/test_driver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#include "sim/unicode.h"
#include "sim/user.h"

namespace sim::test {
namespace {

using user::WindowState;

std::u16string without_marks(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

bool class_is(const WindowState& w, std::u16string_view name) {
    return name.empty() || sim::iequals(w.class_name, name);
}

bool text_is(const WindowState& w, std::u16string_view text) {
    return w.text == text || without_marks(w.text) == text;
}

using user::keyboard_target;

LPARAM key_lparam(bool up, bool alt) {
    DWORD flags = 1;
    if (alt)
        flags |= static_cast<DWORD>(KF_ALTDOWN) << 16;
    if (up)
        flags |= (static_cast<DWORD>(KF_REPEAT) | static_cast<DWORD>(KF_UP)) << 16;
    return static_cast<LPARAM>(flags);
}

}  // namespace

std::vector<HWND> top_level_windows() {
    return user::live_top_levels();
}

HWND find_window(std::u16string_view class_name, std::u16string_view caption) {
    const auto top = user::live_top_levels();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto w = user::window_state(*it);
        if (!w || w->destroying)
            continue;
        if (class_is(*w, class_name) && (caption.empty() || w->text == caption))
            return *it;
    }
    return nullptr;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HWND wait_for_window(std::u16string_view class_name, std::u16string_view caption,
                     std::chrono::milliseconds limit) {
    HWND found = nullptr;
    wait_until([&] { return (found = find_window(class_name, caption)) != nullptr; }, limit);
    return found;
}

HWND find_control(HWND parent, int id) {
    for (const auto& w : user::descendant_states(parent)) {
        if (w.id == id)
            return w.hwnd;
    }
    return nullptr;
}

HWND find_control_by_text(HWND parent, std::u16string_view text, std::u16string_view class_name) {
    for (const auto& w : user::descendant_states(parent)) {
        if (class_is(w, class_name) && text_is(w, text))
            return w.hwnd;
    }
    return nullptr;
}

HWND find_button(std::u16string_view text) {
    auto is_push_button = [](const WindowState& w) {
        if (!sim::iequals(w.class_name, u"Button"))
            return false;
        DWORD type = w.style & BS_TYPEMASK;
        return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && w.visible_with_ancestors;
    };
    std::vector<HWND> roots;
    if (HWND a = active_window())
        roots.push_back(a);
    auto top = top_level_windows();
    roots.insert(roots.end(), top.rbegin(), top.rend());
    for (HWND root : roots) {
        for (const auto& w : user::descendant_states(root)) {
            if (text_is(w, text) && is_push_button(w))
                return w.hwnd;
        }
    }
    return nullptr;
}

HWND active_window() {
    return user::active_window();
}

HWND focused_window() {
    return keyboard_target();
}

std::vector<HWND> message_boxes() {
    return user::live_message_boxes();
}

HWND wait_for_message_box(std::chrono::milliseconds limit) {
    HWND found = nullptr;
    wait_until(
        [&] {
            auto boxes = message_boxes();
            // A box counts once it is shown.
            for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
                if (IsWindowVisible(*it)) {
                    found = *it;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

std::optional<Key> key_from_name(std::string_view name) {
    std::string n;
    for (char c : name)
        n.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (n == "ENTER" || n == "RETURN")
        return Key::Enter;
    if (n == "ESC" || n == "ESCAPE")
        return Key::Escape;
    if (n == "TAB")
        return Key::Tab;
    if (n == "SHIFT+TAB")
        return Key::ShiftTab;
    if (n == "ALT+F4")
        return Key::AltF4;
    if (n == "SPACE")
        return Key::Space;
    if (n == "F1")
        return Key::F1;
    return std::nullopt;
}

bool click(HWND window) {
    auto w = user::window_state(window);
    if (!w || w->destroying || !w->enabled_with_ancestors || !w->visible_with_ancestors)
        return false;
    const LPARAM at =
        MAKELPARAM(std::max<LONG>(0, w->client_width) / 2, std::max<LONG>(0, w->client_height) / 2);
    // A click on an inactive window activates it first.
    user::activate_for_input(window);
    return user::post_input({MSG{window, WM_LBUTTONDOWN, MK_LBUTTON, at, 0, {}, 0},
                             MSG{window, WM_LBUTTONUP, 0, at, 0, {}, 0}});
}

bool press_key(Key key) {
    HWND target = keyboard_target();
    if (!target)
        return false;
    auto down = [&](UINT msg, WPARAM vk, bool alt = false) {
        return MSG{target, msg, vk, key_lparam(false, alt), 0, {}, 0};
    };
    auto up = [&](UINT msg, WPARAM vk, bool alt = false) {
        return MSG{target, msg, vk, key_lparam(true, alt), 0, {}, 0};
    };
    std::vector<MSG> stroke;
    auto pair = [&](WPARAM vk) {
        stroke.push_back(down(WM_KEYDOWN, vk));
        stroke.push_back(up(WM_KEYUP, vk));
    };
    switch (key) {
        case Key::Enter:
            pair(VK_RETURN);
            break;
        case Key::Escape:
            pair(VK_ESCAPE);
            break;
        case Key::Tab:
            pair(VK_TAB);
            break;
        case Key::Space:
            pair(VK_SPACE);
            break;
        case Key::F1:
            pair(VK_F1);
            break;
        case Key::ShiftTab:
            stroke.push_back(down(WM_KEYDOWN, VK_SHIFT));
            pair(VK_TAB);
            stroke.push_back(up(WM_KEYUP, VK_SHIFT));
            break;
        case Key::AltF4:
            stroke.push_back(down(WM_SYSKEYDOWN, VK_MENU, true));
            stroke.push_back(down(WM_SYSKEYDOWN, VK_F4, true));
            stroke.push_back(up(WM_SYSKEYUP, VK_F4, true));
            stroke.push_back(up(WM_KEYUP, VK_MENU));
            break;
    }
    return user::post_input(stroke);
}

bool type_text(std::u16string_view text) {
    HWND target = keyboard_target();
    if (!target)
        return false;
    std::vector<MSG> stroke;
    for (char16_t c : text)
        stroke.push_back(MSG{target, WM_CHAR, c, key_lparam(false, false), 0, {}, 0});
    return user::post_input(stroke);
}

namespace {

// Whether the top-level window takes the command from its system menu.
HWND system_command_target(HWND window, UINT command) {
    auto start = user::window_state(window);
    auto w = start ? user::window_state(start->root) : std::nullopt;
    if (!w || w->destroying || (w->style & WS_DISABLED))
        return nullptr;
    if (command == SC_CLOSE && (w->class_style & CS_NOCLOSE))
        return nullptr;
    auto flags = user::system_menu_item_flags(w->hwnd, command);
    if (flags && (*flags & (MF_GRAYED | MF_DISABLED)))
        return nullptr;
    return w->hwnd;
}

}  // namespace

bool choose_system_command(HWND window, UINT command) {
    HWND root = system_command_target(window, command);
    return root && PostMessageW(root, WM_SYSCOMMAND, command, 0);
}

bool close_window(HWND window) {
    return choose_system_command(window, SC_CLOSE);
}

bool answer_message_box(HWND box, int id) {
    auto b = user::window_state(box);
    if (!b)
        return false;
    HWND button = nullptr;
    for (HWND c : b->children) {
        auto cw = user::window_state(c);
        if (cw && cw->id == id && sim::iequals(cw->class_name, u"Button"))
            button = c;
    }
    return button && click(button);
}

std::u16string window_text(HWND window, std::chrono::milliseconds limit) {
    if (!IsWindow(window))
        return {};
    const UINT limit_ms = static_cast<UINT>(limit.count());
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, limit_ms, &length))
        return {};
    std::u16string text(length + 1, u'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_NORMAL, limit_ms, &copied))
        return {};
    text.resize(std::min<size_t>(static_cast<size_t>(copied), length));
    return text;
}

std::optional<ControlState> control_state(HWND window, std::chrono::milliseconds limit) {
    auto w = user::window_state(window);
    if (!w)
        return std::nullopt;
    ControlState s;
    s.hwnd = window;
    s.class_name = w->class_name;
    s.text = w->text;
    s.id = w->id;
    s.style = w->style;
    s.ex_style = w->ex_style;
    s.enabled = !(w->style & WS_DISABLED);
    s.enabled_with_ancestors = w->enabled_with_ancestors;
    s.visible = w->visible_with_ancestors;
    s.focused = w->focused;
    if (sim::iequals(w->class_name, u"Button") && w->extra.size() >= sizeof(LONG_PTR)) {
        LONG_PTR state;
        std::memcpy(&state, w->extra.data(), sizeof(state));
        s.button_state = state & (BST_CHECKED | BST_INDETERMINATE | BST_PUSHED | BST_FOCUS);
    }
    if (!w->system_class)
        s.text = window_text(window, limit);
    return s;
}

void set_minimized_client_size(LONG cx, LONG cy) {
    user::set_minimized_client_size(cx, cy);
}

}  // namespace sim::test
