// The "Button" window class: push buttons, check boxes, radio buttons and group boxes.
#include <windows.h>

#include <utility>

#include "button_state.h"
#include "control_classes.h"
#include "control_windows.h"
#include "sim/controls.h"
#include "sim/user.h"

namespace sim::controls {
namespace {

// Bits of the button's state word beside those of BM_GETSTATE.
constexpr LONG_PTR kCheckMask = BST_CHECKED | BST_INDETERMINATE;
constexpr LONG_PTR kMouseDown = 0x100;  // the mouse went down on the button
constexpr LONG_PTR kSpaceDown = 0x200;  // the space bar went down on the button

LONG_PTR state_of(ButtonState& button) {
    return button.content.lock()->state;
}
void set_state(ButtonState& button, LONG_PTR state) {
    button.content.lock()->state = state;
}

DWORD button_type(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// Check boxes and radio buttons have a check state; push buttons and group boxes do not.
bool has_check_state(HWND hwnd) {
    switch (button_type(hwnd)) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_AUTORADIOBUTTON:
            return true;
        default:
            return false;
    }
}

// The button and the windows that hold it up to its top-level window are enabled.
bool enabled_with_ancestors(HWND hwnd) {
    if (!IsWindow(hwnd))
        return false;
    for (HWND w = hwnd; w; w = GetAncestor(w, GA_PARENT)) {
        if (GetWindowLongW(w, GWL_STYLE) & WS_DISABLED)
            return false;
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    return true;
}

void notify_parent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

// An automatic radio button that is checked unchecks the other radio buttons of its group: the
// siblings from the one before it with WS_GROUP up to the next one with WS_GROUP.
void uncheck_group_of(HWND hwnd) {
    HWND first = hwnd;
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (!previous)
            break;
        first = previous;
    }
    for (HWND sibling = first; sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        if (sibling != first && (GetWindowLongW(sibling, GWL_STYLE) & WS_GROUP))
            break;
        if (sibling != hwnd && (SendMessageW(sibling, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The user pressed the button: automatic check boxes and radio buttons change first.
void clicked(HWND hwnd, ButtonState& button) {
    if (!enabled_with_ancestors(hwnd))
        return;
    LONG_PTR state = state_of(button);
    switch (button_type(hwnd)) {
        case BS_AUTOCHECKBOX:
            set_state(button, state ^ BST_CHECKED);
            break;
        case BS_AUTO3STATE: {
            LONG_PTR check = state & kCheckMask;
            LONG_PTR next = check == BST_UNCHECKED ? BST_CHECKED
                            : check == BST_CHECKED ? BST_INDETERMINATE
                                                   : BST_UNCHECKED;
            set_state(button, (state & ~kCheckMask) | next);
            break;
        }
        case BS_AUTORADIOBUTTON:
            set_state(button, (state & ~kCheckMask) | BST_CHECKED);
            uncheck_group_of(hwnd);
            break;
        default:
            break;
    }
    notify_parent(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK button_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& windows = ControlWindows::current();
    if (msg == WM_NCCREATE)
        windows.add(
            std::make_shared<ButtonState>(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam)));
    windows.observe(hwnd, msg, wParam);
    auto found = windows.find<ButtonState>(hwnd);
    if (!found)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    ButtonState& button = *found;
    switch (msg) {
        case WM_GETDLGCODE:
            switch (button_type(hwnd)) {
                case BS_PUSHBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!enabled_with_ancestors(hwnd) || button_type(hwnd) == BS_GROUPBOX)
                return 0;
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            sim::user::set_capture(hwnd);
            set_state(button, state_of(button) | BST_PUSHED | kMouseDown);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            LONG_PTR state = state_of(button);
            if (!(state & kMouseDown))
                return 0;
            set_state(button, state & ~(BST_PUSHED | kMouseDown));
            if (sim::user::capture() == hwnd)
                sim::user::set_capture(nullptr);
            InvalidateRect(hwnd, nullptr, FALSE);
            RECT r;
            GetClientRect(hwnd, &r);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                clicked(hwnd, button);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && enabled_with_ancestors(hwnd) &&
                !(HIWORD(lParam) & KF_REPEAT)) {
                set_state(button, state_of(button) | BST_PUSHED | kSpaceDown);
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_KEYUP:
            if (wParam == VK_SPACE) {
                LONG_PTR state = state_of(button);
                if (!(state & kSpaceDown))
                    return 0;
                set_state(button, state & ~(BST_PUSHED | kSpaceDown));
                InvalidateRect(hwnd, nullptr, FALSE);
                clicked(hwnd, button);
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_CHAR:
            return 0;
        case WM_SETFONT:
            button.content.lock()->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(button.content.lock()->font);
        case WM_SETFOCUS:
            set_state(button, state_of(button) | BST_FOCUS);
            InvalidateRect(hwnd, nullptr, FALSE);
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
                notify_parent(hwnd, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            set_state(button, state_of(button) & ~(BST_FOCUS | BST_PUSHED | kSpaceDown));
            InvalidateRect(hwnd, nullptr, FALSE);
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
                notify_parent(hwnd, BN_KILLFOCUS);
            return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != hwnd) {
                set_state(button, state_of(button) & ~(BST_PUSHED | kMouseDown));
            }
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_CLICK: {
            RECT r;
            GetClientRect(hwnd, &r);
            LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
            SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
            return 0;
        }
        case BM_GETSTATE:
            return state_of(button) & (kCheckMask | BST_PUSHED | BST_FOCUS);
        case BM_SETSTATE: {
            LONG_PTR state = state_of(button);
            set_state(button, wParam ? state | BST_PUSHED : state & ~BST_PUSHED);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case BM_GETCHECK:
            return has_check_state(hwnd) ? state_of(button) & kCheckMask : 0;
        case BM_SETCHECK:
            if (!has_check_state(hwnd))
                return 0;
            set_state(button, (state_of(button) & ~kCheckMask) |
                                  (static_cast<LONG_PTR>(wParam) & kCheckMask));
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_SETIMAGE: {
            // One image, whatever its type (IMAGE_BITMAP or IMAGE_ICON), read back for either.
            HANDLE previous =
                std::exchange(button.content.lock()->image, reinterpret_cast<HANDLE>(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(previous);
        }
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(button.content.lock()->image);
        case BM_SETSTYLE: {
            LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            SetWindowLongW(hwnd, GWL_STYLE,
                           static_cast<LONG>((style & 0xFFFF0000) | (wParam & 0xFFFF)));
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        default:
            return plain_control_proc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace sim::controls
