// Message boxes: a dialog of the calling thread with the text and the buttons of its type.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "screen.h"
#include "sim/threads.h"
#include "window_manager.h"

namespace sim::user {
namespace {

// Builds a modal message box out of ordinary windows and runs it. message_box turns the type into
// a row of buttons, computes the layout, creates the dialog with its children and enters a modal
// loop. During the loop box_proc answers the button commands; it gets only the window handle, so
// it reads the type back from the dialog state that attach_dialog was given and derives the same
// buttons again. The chosen id comes back through that state, which message_box reads after the
// loop, before it destroys the box.
struct BoxButton {
    int id;
    const char16_t* text;
};

// The buttons from left to right, which is also the order that the default button's index counts
// in. A type outside the cases gives an empty list, and message_box takes that as an invalid
// parameter.
std::vector<BoxButton> buttons_of(UINT type) {
    std::vector<BoxButton> b;
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            b = {{IDOK, u"OK"}};
            break;
        case MB_OKCANCEL:
            b = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
            break;
        case MB_ABORTRETRYIGNORE:
            b = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
            break;
        case MB_YESNOCANCEL:
            b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
            break;
        case MB_YESNO:
            b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
            break;
        case MB_RETRYCANCEL:
            b = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
            break;
        case MB_CANCELTRYCONTINUE:
            b = {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
            break;
        default:
            break;
    }
    // Help is added last, so it does not shift the indexes of the other buttons, and never to an
    // empty list, which would hide an unknown type from the caller.
    if (!b.empty() && (type & MB_HELP))
        b.push_back({IDHELP, u"Help"});
    return b;
}

UINT box_type(HWND box) {
    auto d = WindowManager::current().dialog_state(box);
    // Without a dialog state the answer is 0, which is the same value as MB_OK.
    return d ? d->box_type : 0;
}

INT_PTR CALLBACK box_proc(HWND box, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND: {
            // Notifications other than a click leave the box alone. Commands sent with a zero high
            // word, as for Esc, pass this test because BN_CLICKED is 0.
            if (HIWORD(wParam) != BN_CLICKED)
                return FALSE;
            int id = LOWORD(wParam);
            auto buttons = buttons_of(box_type(box));
            // Only an id that the box really shows may end it. In an MB_YESNO box IDCANCEL is not
            // among the buttons, so Esc is swallowed and the box stays open.
            bool known = std::any_of(buttons.begin(), buttons.end(),
                                     [&](const BoxButton& b) { return b.id == id; });
            if (id == IDHELP) {
                // Help goes to the owner and leaves the box open.
                HELPINFO info{};
                info.cbSize = sizeof(info);
                info.iContextType = HELPINFO_WINDOW;
                info.hItemHandle = box;
                if (HWND owner = GetWindow(box, GW_OWNER)) {
                    SendMessageW(owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                }
                return TRUE;
            }
            // Esc and the close box give Cancel, or OK when that is the only button.
            if (!known && id == IDCANCEL && (box_type(box) & MB_TYPEMASK) == MB_OK) {
                id = IDOK;
                known = true;
            }
            if (known)
                EndDialog(box, id);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

int message_box(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type) {
    auto& m = WindowManager::current();
    HWND owner = nullptr;
    if (hwnd) {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The owner is the top-level window above hwnd, so a call with a child control's handle
        // disables and centres on the whole window.
        owner = GetAncestor(hwnd, GA_ROOT);
    }
    auto buttons = buttons_of(type);
    if (buttons.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string body = text ? text : u"";
    std::u16string title = caption ? caption : u"Error";

    // The layout: the text above a row of buttons, centred on the owner or the screen.
    const LONG button_w = 75, button_h = 23, gap = 6, margin = 12;
    // run counts the characters since the last line break and longest keeps the greatest run;
    // "ab\ncde" gives lines = 2 and longest = 3. lines starts at 1, so an empty text still gets
    // the height of one line.
    LONG longest = 0, lines = 1, run = 0;
    for (char16_t c : body) {
        if (c == u'\n') {
            ++lines;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    const LONG icon_w = (type & MB_ICONMASK) ? 32 + margin : 0;
    const LONG text_w = std::min<LONG>(longest * kDialogBaseUnitX, 1200);
    // Each button brings a gap and the last gap is taken off again: two buttons give 2 * (75 + 6)
    // - 6 = 156.
    const LONG row_w = static_cast<LONG>(buttons.size()) * (button_w + gap) - gap;
    // The wider of text and button row decides, plus a margin on both sides. Two buttons under a
    // short text without an icon give 156 + 24 = 180.
    const LONG client_w = std::max(icon_w + text_w, row_w) + 2 * margin;
    // An icon is 32 high, so a shorter text still reserves that much and the buttons stay clear of
    // the icon.
    const LONG text_h = std::max<LONG>(lines * kDialogBaseUnitY, icon_w ? 32 : 0);
    const LONG client_h = margin + text_h + margin + button_h + margin;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD ex_style = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    RECT frame{0, 0, client_w, client_h};
    // CreateWindowExW takes the outer size, while the layout is in client units; the frame and
    // caption are added here.
    adjust_window_rect(frame, style, ex_style);
    const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
    // Over the owner, or in the middle of the work area, and inside the work area.
    const RECT work = work_area_for(owner);
    RECT area = work;
    if (owner)
        GetWindowRect(owner, &area);
    LONG x = area.left + ((area.right - area.left) - w) / 2;
    LONG y = area.top + ((area.bottom - area.top) - h) / 2;
    // The upper bound is never allowed below the lower one, since std::clamp requires that order.
    // A box wider than the work area thus starts at its left edge. For a work area from 0 to 1024
    // and a 300 wide box, an x of 850 becomes 724.
    x = std::clamp<LONG>(x, work.left, std::max<LONG>(work.left, work.right - w));
    y = std::clamp<LONG>(y, work.top, std::max<LONG>(work.top, work.bottom - h));

    HWND box = CreateWindowExW(ex_style, WC_DIALOG, title.c_str(), style, x, y, w, h, owner,
                               nullptr, nullptr, nullptr);
    if (!box)
        return 0;
    // The procedure and the type have to be attached before WM_INITDIALOG is sent and the loop
    // starts, because box_proc finds its buttons through them.
    attach_dialog(box, box_proc, nullptr, true, type);
    if (type & MB_ICONMASK) {
        HWND icon =
            CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Static", nullptr,
                            WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin, 32, 32, box,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(20)), nullptr, nullptr);
        // Stays in use for every icon flag that the switch does not name, MB_ICONASTERISK among
        // them.
        LPCWSTR name = IDI_ASTERISK;
        switch (type & MB_ICONMASK) {
            case MB_ICONHAND:
                name = IDI_HAND;
                break;
            case MB_ICONQUESTION:
                name = IDI_QUESTION;
                break;
            case MB_ICONEXCLAMATION:
                name = IDI_EXCLAMATION;
                break;
            default:
                break;
        }
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, name)), 0);
    }
    CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Static", body.c_str(),
                    WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin + icon_w, margin, text_w,
                    text_h, box, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0xFFFF)), nullptr,
                    nullptr);
    // The default button flags count in steps of 0x100, so the shift gives an index from 0:
    // MB_DEFBUTTON2 (0x100) becomes 1. An index past the row falls back to the last button;
    // MB_DEFBUTTON3 with two buttons gives 1.
    size_t default_index = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    LONG bx = (client_w - row_w) / 2;
    HWND default_button = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Only the first button opens a group, which makes the row one group for the arrow keys,
        // while WS_TABSTOP lets Tab reach each button.
        DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                   (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND b = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Button", buttons[i].text, bs, bx,
                                 client_h - margin - button_h, button_w, button_h, box,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(buttons[i].id)),
                                 nullptr, nullptr);
        if (i == default_index)
            default_button = b;
        bx += button_w + gap;
    }
    // An MB_OK box counts as closable although it has no Cancel button, because box_proc turns its
    // IDCANCEL into IDOK.
    const bool closable = (type & MB_TYPEMASK) == MB_OK ||
                          std::any_of(buttons.begin(), buttons.end(),
                                      [](const BoxButton& b) { return b.id == IDCANCEL; });
    if (!closable) {
        // Without a Cancel button the box cannot be closed.
        if (HMENU menu = GetSystemMenu(box, FALSE))
            EnableMenuItem(menu, SC_CLOSE, MF_GRAYED);
    }
    // Sent by hand, since the box is made with CreateWindowExW and not by a dialog function; by
    // now all the children exist.
    SendMessageW(box, WM_INITDIALOG, reinterpret_cast<WPARAM>(default_button), 0);
    // Recorded before the loop with a result of 0, so the box is already in the records while it
    // is open. The real result is filled in at the end, found by the box's handle.
    m.records().add_message_box(MessageBoxRecord{box, body, title, type, owner, current_thread_id(),
                                                 m.process().elapsed_ms(), 0});

    // While the box is shown its owner takes no input; a task-modal box without an owner does
    // the same to the thread's other windows.
    std::vector<HWND> disabled;
    if (owner) {
        // Only windows that are enabled now go on the list, so one that was already disabled
        // beforehand is not enabled by the box's closing.
        if (IsWindowEnabled(owner))
            disabled.push_back(owner);
    } else if (type & MB_TASKMODAL) {
        for (HWND t : m.top_levels()) {
            if (t != box && GetWindowThreadProcessId(t, nullptr) == GetCurrentThreadId() &&
                IsWindowEnabled(t)) {
                disabled.push_back(t);
            }
        }
    }
    for (HWND d : disabled)
        EnableWindow(d, FALSE);
    if (default_button)
        SetFocus(default_button);
    ShowWindow(box, SW_SHOWNORMAL);
    run_modal_loop(box, MSGF_MESSAGEBOX);

    auto state = m.dialog_state(box);
    // 0, the failure value of MessageBoxW, when the loop ended without the dialog having been
    // ended or when its state is gone.
    const int result = state && state->ended ? static_cast<int>(state->result) : 0;
    // The owner has to be enabled before the box is destroyed. A disabled window cannot take over
    // the activation, which would otherwise pass to some other window.
    for (HWND d : disabled)
        EnableWindow(d, TRUE);
    // The box may already have been destroyed while the loop ran.
    if (IsWindow(box))
        DestroyWindow(box);
    m.records().set_message_box_result(box, result);
    return result;
}

}  // namespace sim::user

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    return sim::user::message_box(hWnd, lpText, lpCaption, uType);
}

// Does nothing; callers get no sound.
void sim::user::beep() {}
