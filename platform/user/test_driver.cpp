// The test driver: input through the target thread's queue, and reading windows.
#include "sim/test_driver.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "sim/unicode.h"
#include "window_manager.h"

namespace sim::test {
namespace {

using user::Window;
using user::wm;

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

bool class_is(const Window& w, std::u16string_view name) {
    return name.empty() || sim::iequals(w.cls->name, name);
}

// Where keyboard input goes: the focus of the active window's thread, or the active window.
HWND keyboard_target() {
    auto lock = wm().lock();
    HWND active = lock.active();
    auto a = lock.find(active);
    if (!a)
        return nullptr;
    HWND focus = lock.focus_of(a->thread);
    if (focus && (focus == active || lock.is_descendant(active, focus)))
        return focus;
    return active;
}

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
    auto lock = wm().lock();
    std::vector<HWND> out;
    for (HWND h : lock.top_levels()) {
        auto w = lock.find(h);
        if (w && !w->destroying)
            out.push_back(h);
    }
    return out;
}

HWND find_window(std::u16string_view class_name, std::u16string_view caption) {
    auto lock = wm().lock();
    const auto& top = lock.top_levels();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto w = lock.find(*it);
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
    auto lock = wm().lock();
    for (const auto& w : lock.descendants(parent)) {
        if (static_cast<int>(w->id) == id)
            return w->handle;
    }
    return nullptr;
}

HWND find_control_by_text(HWND parent, std::u16string_view text, std::u16string_view class_name) {
    auto lock = wm().lock();
    for (const auto& w : lock.descendants(parent)) {
        if (!class_is(*w, class_name))
            continue;
        if (w->text == text || without_marks(w->text) == text)
            return w->handle;
    }
    return nullptr;
}

HWND find_button(std::u16string_view text) {
    auto is_push_button = [](HWND h) {
        auto lock = wm().lock();
        auto w = lock.find(h);
        if (!w || !sim::iequals(w->cls->name, u"Button"))
            return false;
        DWORD type = w->style & BS_TYPEMASK;
        return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
               lock.visible_with_ancestors(h);
    };
    std::vector<HWND> roots;
    if (HWND a = active_window())
        roots.push_back(a);
    auto top = top_level_windows();
    roots.insert(roots.end(), top.rbegin(), top.rend());
    for (HWND root : roots) {
        std::vector<HWND> matches;
        {
            auto lock = wm().lock();
            for (const auto& w : lock.descendants(root)) {
                if (w->text == text || without_marks(w->text) == text)
                    matches.push_back(w->handle);
            }
        }
        for (HWND h : matches) {
            if (is_push_button(h))
                return h;
        }
    }
    return nullptr;
}

HWND active_window() {
    return wm().active();
}

HWND focused_window() {
    return keyboard_target();
}

std::vector<HWND> message_boxes() {
    return wm().live_message_boxes();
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
    auto& m = wm();
    LPARAM at;
    HWND root;
    {
        auto lock = m.lock();
        auto w = lock.find(window);
        if (!w || w->destroying)
            return false;
        if (!lock.enabled_with_ancestors(window) || !lock.visible_with_ancestors(window))
            return false;
        at = MAKELPARAM(std::max<LONG>(0, w->client_width()) / 2,
                        std::max<LONG>(0, w->client_height()) / 2);
        root = lock.root(window);
    }
    // A click on an inactive window activates it first.
    if (m.active() != root)
        m.activate(root);
    return m.post_input_sequence({MSG{window, WM_LBUTTONDOWN, MK_LBUTTON, at, 0, {}, 0},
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
    return wm().post_input_sequence(stroke);
}

bool type_text(std::u16string_view text) {
    HWND target = keyboard_target();
    if (!target)
        return false;
    std::vector<MSG> stroke;
    for (char16_t c : text)
        stroke.push_back(MSG{target, WM_CHAR, c, key_lparam(false, false), 0, {}, 0});
    return wm().post_input_sequence(stroke);
}

namespace {

// Whether the top-level window takes the command from its system menu.
HWND system_command_target(HWND window, UINT command) {
    auto lock = wm().lock();
    HWND root = lock.root(window);
    auto w = lock.find(root);
    if (!w || w->destroying || (w->style & WS_DISABLED))
        return nullptr;
    if (command == SC_CLOSE && (w->cls->style & CS_NOCLOSE))
        return nullptr;
    if (const user::Menu* menu = lock.menu(w->system_menu)) {
        bool greyed = false;
        for (const auto& item : menu->items) {
            if (item.id == command && !(item.flags & (MF_SEPARATOR | MF_POPUP)))
                greyed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        }
        if (greyed)
            return nullptr;
    }
    return root;
}

}  // namespace

bool choose_system_command(HWND window, UINT command) {
    HWND root = system_command_target(window, command);
    return root && wm().post(root, WM_SYSCOMMAND, command, 0);
}

bool close_window(HWND window) {
    return choose_system_command(window, SC_CLOSE);
}

bool answer_message_box(HWND box, int id) {
    HWND button = nullptr;
    {
        auto lock = wm().lock();
        auto b = lock.find(box);
        if (!b)
            return false;
        for (HWND c : b->children) {
            auto cw = lock.find(c);
            if (cw && static_cast<int>(cw->id) == id && sim::iequals(cw->cls->name, u"Button")) {
                button = c;
            }
        }
    }
    return button && click(button);
}

std::u16string window_text(HWND window, std::chrono::milliseconds limit) {
    auto& m = wm();
    if (!m.is_window(window))
        return {};
    DWORD_PTR length = 0;
    auto r = m.send_timeout(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL,
                            static_cast<DWORD>(limit.count()));
    if (!r)
        return {};
    length = static_cast<DWORD_PTR>(*r);
    std::u16string text(length + 1, u'\0');
    r = m.send_timeout(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                       SMTO_NORMAL, static_cast<DWORD>(limit.count()));
    if (!r)
        return {};
    text.resize(std::min<size_t>(static_cast<size_t>(*r), length));
    return text;
}

std::optional<ControlState> control_state(HWND window, std::chrono::milliseconds limit) {
    auto& m = wm();
    ControlState s;
    bool own_text;
    {
        auto lock = m.lock();
        auto w = lock.find(window);
        if (!w)
            return std::nullopt;
        s.hwnd = window;
        s.class_name = w->cls->name;
        s.text = w->text;
        s.id = static_cast<int>(w->id);
        s.style = w->style;
        s.ex_style = w->ex_style;
        s.enabled = !(w->style & WS_DISABLED);
        s.enabled_with_ancestors = lock.enabled_with_ancestors(window);
        s.visible = lock.visible_with_ancestors(window);
        s.focused = lock.focus_of(w->thread) == window;
        if (sim::iequals(w->cls->name, u"Button") && w->extra.size() >= sizeof(LONG_PTR)) {
            LONG_PTR state;
            std::memcpy(&state, w->extra.data(), sizeof(state));
            s.button_state = state & (BST_CHECKED | BST_INDETERMINATE | BST_PUSHED | BST_FOCUS);
        }
        own_text = !w->cls->system;
    }
    if (own_text)
        s.text = window_text(window, limit);
    return s;
}

void set_minimized_client_size(LONG cx, LONG cy) {
    wm().set_minimized_client_size(cx, cy);
}

}  // namespace sim::test
