// The dialog manager: dialogs from templates, the dialog procedure's defaults, the keyboard
// interface of dialogs, modal loops and the dialog item functions.
#include <windows.h>
#include <winresource.h>

#include <algorithm>
#include <functional>

#include "dialog_template.h"
#include "screen.h"
#include "sim/threads.h"
#include "user_errors.h"
#include "window_manager.h"

namespace sim::user {
namespace {

// MulDiv's rounding: to the nearest, halves away from zero.
LONG scale(LONG value, LONG numerator, LONG denominator) {
    long long p = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<LONG>(p >= 0 ? (p + half) / denominator : (p - half) / denominator);
}

bool is_dialog_ended(HWND hwnd) {
    auto d = wm().dialog_state(hwnd);
    return !d || d->ended;
}

// The controls that Tab visits, in order: the dialog's children, descending into child dialogs
// that hold controls of their own.
void collect_controls(HWND parent, std::vector<HWND>& out) {
    for (HWND c : wm().children(parent)) {
        out.push_back(c);
        if (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
            collect_controls(c, out);
    }
}

bool can_take_focus(HWND hwnd) {
    return wm().can_take_focus(hwnd);
}

// Whether a control of the dialog can be visited by Tab or the arrow keys: it and the windows
// between it and the dialog have WS_VISIBLE and lack WS_DISABLED. The dialog's own state does not
// count, so that a dialog not shown yet (during WM_INITDIALOG) has its controls to visit.
bool is_visitable(HWND dlg, HWND hwnd) {
    for (HWND w = hwnd; w && w != dlg; w = GetAncestor(w, GA_PARENT)) {
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            return false;
    }
    return true;
}

bool is_tab_stop(HWND dlg, HWND hwnd) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    return (style & WS_TABSTOP) && !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
           is_visitable(dlg, hwnd);
}

// The next control (or the previous one) of the control's group that the arrow keys visit, round
// the group; the control itself when there is none, the first child when it is no child.
HWND next_group_item(HWND dlg, HWND control, bool previous) {
    if (!IsWindow(dlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<HWND> controls = wm().children(dlg);
    if (controls.empty())
        return nullptr;
    auto pos = std::find(controls.begin(), controls.end(), control);
    if (pos == controls.end())
        return controls.front();
    // The group runs from a WS_GROUP control up to the next one.
    auto group_start = pos;
    while (group_start != controls.begin() &&
           !(GetWindowLongW(*group_start, GWL_STYLE) & WS_GROUP)) {
        --group_start;
    }
    auto group_end = pos + 1;
    while (group_end != controls.end() && !(GetWindowLongW(*group_end, GWL_STYLE) & WS_GROUP)) {
        ++group_end;
    }
    std::vector<HWND> group(group_start, group_end);
    if (previous)
        std::reverse(group.begin(), group.end());
    auto at = std::find(group.begin(), group.end(), control);
    for (size_t i = 1; i <= group.size(); ++i) {
        HWND c = group[(static_cast<size_t>(at - group.begin()) + i) % group.size()];
        if (is_visitable(dlg, c))
            return c;
    }
    return control;
}

// Gives the dialog's focus back to the control that had it, or to its first tab stop.
void restore_focus(HWND dlg) {
    HWND saved = wm().saved_focus(dlg);
    if (saved && can_take_focus(saved)) {
        SetFocus(saved);
        return;
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (first)
        SetFocus(first);
}

HWND default_button(HWND dlg) {
    for (HWND c : wm().children(dlg)) {
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return c;
    }
    return nullptr;
}

}  // namespace

RECT dialog_units_to_pixels(const RECT& u) {
    return RECT{scale(u.left, kDialogBaseUnitX, 4), scale(u.top, kDialogBaseUnitY, 8),
                scale(u.right, kDialogBaseUnitX, 4), scale(u.bottom, kDialogBaseUnitY, 8)};
}

namespace {

// A template's position and size: each converted on its own, as the dialog manager does.
RECT template_rect(short x, short y, short cx, short cy) {
    LONG left = scale(x, kDialogBaseUnitX, 4), top = scale(y, kDialogBaseUnitY, 8);
    return RECT{left, top, left + scale(cx, kDialogBaseUnitX, 4),
                top + scale(cy, kDialogBaseUnitY, 8)};
}

}  // namespace

// Makes a window a dialog of the dialog manager.
void attach_dialog(HWND hwnd, DLGPROC proc, HFONT font, bool message_box, UINT box_type) {
    if (!wm().make_dialog(hwnd, font, message_box, box_type))
        return;
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
}

// The template is given by its address alone, as the indirect dialog functions take it: its size
// is not known.
HWND create_dialog(HINSTANCE instance, const void* data, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal) {
    auto parsed = resources::read_dialog_template(data, 0);
    if (!parsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const resources::DialogTemplate& t = *parsed;
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    DWORD style = t.style;
    DWORD ex_style = t.ex_style;
    if (style & DS_MODALFRAME)
        ex_style |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        ex_style |= WS_EX_CONTROLPARENT;
    }
    const bool child = (style & WS_CHILD) != 0;
    HWND owner = parent && !child ? GetAncestor(parent, GA_ROOT) : nullptr;

    HFONT font = nullptr;
    if (t.font) {
        font = wm().dialog_fonts().get(t.font->face, t.font->point_size, t.font->weight,
                                       t.font->italic != 0, t.font->charset);
    }

    // The template gives the client area; the frame goes around it.
    RECT client = template_rect(t.x, t.y, t.cx, t.cy);
    RECT frame{0, 0, client.right - client.left, client.bottom - client.top};
    adjust_window_rect(frame, style, ex_style);
    LONG width = frame.right - frame.left;
    LONG height = frame.bottom - frame.top;
    LONG x = client.left;
    LONG y = client.top;
    if (!child && !(style & DS_ABSALIGN) && owner) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        x += origin.x;
        y += origin.y;
    }
    if (!child) {
        // DS_CENTER centres the dialog in the work area of its owner's monitor; every top-level
        // dialog is then kept inside that work area.
        const RECT area = work_area_for(owner);
        if (style & DS_CENTER) {
            x = area.left + ((area.right - area.left) - width) / 2;
            y = area.top + ((area.bottom - area.top) - height) / 2;
        }
        x = std::clamp<LONG>(x, area.left, std::max<LONG>(area.left, area.right - width));
        y = std::clamp<LONG>(y, area.top, std::max<LONG>(area.top, area.bottom - height));
    }

    std::u16string class_name;
    LPCWSTR class_arg = WC_DIALOG;
    if (const auto& cls = t.window_class) {
        class_name = cls->ordinal ? resources::predefined_class_name(*cls->ordinal) : cls->name;
        if (cls->ordinal && class_name.empty()) {
            class_arg = MAKEINTATOM(*cls->ordinal);
        } else {
            class_arg = class_name.c_str();
        }
    }
    HWND dlg = CreateWindowExW(ex_style, class_arg, t.caption.c_str(), style & ~WS_VISIBLE, x, y,
                               width, height, child ? parent : owner, nullptr, instance, nullptr);
    if (!dlg)
        return nullptr;
    attach_dialog(dlg, proc, font, false, 0);
    if (font)
        SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const auto& item : t.items) {
        const resources::NameOrOrdinal none;
        const auto& item_cls = item.window_class ? *item.window_class : none;
        const auto& item_title = item.title ? *item.title : none;
        std::u16string item_class =
            item_cls.ordinal ? resources::predefined_class_name(*item_cls.ordinal) : item_cls.name;
        WCHAR ordinal_title[3] = {0xFFFF, item_title.ordinal.value_or(0), 0};
        LPCWSTR title = item_title.ordinal ? ordinal_title : item_title.name.c_str();
        RECT r = template_rect(item.x, item.y, item.cx, item.cy);
        HWND control = nullptr;
        if (!item_class.empty()) {
            // The dialog manager's controls do not tell their parent of their creation.
            control = CreateWindowExW(item.ex_style | WS_EX_NOPARENTNOTIFY, item_class.c_str(),
                                      title, (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top,
                                      r.right - r.left, r.bottom - r.top, dlg,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
                                      instance, const_cast<uint8_t*>(item.creation_data));
        } else {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        }
        if (!control) {
            if (style & DS_NOFAILCREATE)
                continue;
            DWORD error = GetLastError();
            wm().records().forget_window(dlg);
            DestroyWindow(dlg);
            SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (font)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    LRESULT set_focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg))
        return nullptr;
    if (set_focus && first && IsWindow(first))
        SetFocus(first);
    if (!modal && (t.style & WS_VISIBLE) && !is_dialog_ended(dlg))
        ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

void run_modal_loop(HWND dlg, int filter_code) {
    HWND owner = GetWindow(dlg, GW_OWNER);
    const bool idle_messages = !(GetWindowLongW(dlg, GWL_STYLE) & DS_NOIDLEMSG) && owner &&
                               GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
    bool was_idle = false;
    MSG msg;
    while (!is_dialog_ended(dlg)) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (idle_messages && !was_idle) {
                SendMessageW(owner, WM_ENTERIDLE, static_cast<WPARAM>(filter_code),
                             reinterpret_cast<LPARAM>(dlg));
            }
            was_idle = true;
            if (is_dialog_ended(dlg))
                break;
        }
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit request is left for the thread's own loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        was_idle = false;
        if (wm().hooks().call(WH_MSGFILTER, filter_code, 0, reinterpret_cast<LPARAM>(&msg)))
            continue;
        if (!IsWindow(dlg) || !IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

INT_PTR modal_dialog(HINSTANCE instance, const void* data, HWND parent, DLGPROC proc,
                     LPARAM param) {
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    if (parent && !owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND dlg = create_dialog(instance, data, owner, proc, param, true);
    if (!dlg)
        return -1;
    const bool disable_owner = owner && IsWindowEnabled(owner);
    if (!is_dialog_ended(dlg)) {
        if (disable_owner)
            EnableWindow(owner, FALSE);
        ShowWindow(dlg, SW_SHOWNORMAL);
        run_modal_loop(dlg, MSGF_DIALOGBOX);
    }
    auto state = wm().dialog_state(dlg);
    const INT_PTR result = state ? state->result : 0;
    // The owner is enabled before the dialog goes, so that it is the one activated next.
    if (disable_owner)
        EnableWindow(owner, TRUE);
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    return result;
}

}  // namespace sim::user

using sim::user::WindowManager;
using sim::user::wm;

// ---- the dialog functions ---------------------------------------------------------------------

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return sim::user::modal_dialog(hInstance, hDialogTemplate, hWndParent, lpDialogFunc,
                                   dwInitParam);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return sim::user::create_dialog(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam,
                                    false);
}

// Only sets the dialog's flag: its modal loop sees it before it next waits for a message, so a
// loop that already waits (on another thread) ends with the next message it gets.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    if (!WindowManager::current().end_dialog(hDlg, nResult)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    const bool is_dialog = WindowManager::current().is_dialog(hDlg);
    if (proc && is_dialog) {
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
        if (handled) {
            switch (Msg) {
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC:
                case 0x0039:  // WM_COMPAREITEM
                case 0x002E:  // WM_VKEYTOITEM
                case 0x002F:  // WM_CHARTOITEM
                case WM_QUERYDRAGICON:
                case WM_INITDIALOG:
                    return handled;
                default:
                    return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
            }
        }
        if (Msg == WM_INITDIALOG)
            return FALSE;
        if (!IsWindow(hDlg))
            return 0;
    }
    if (!is_dialog)
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    auto& m = WindowManager::current();
    switch (Msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hDlg, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                sim::user::beep();
                return 0;
            }
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target = LOWORD(lParam)
                              ? reinterpret_cast<HWND>(wParam)
                              : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0 ? TRUE : FALSE);
            if (target && IsWindow(target)) {
                SetFocus(target);
                if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
                    SendMessageW(target, EM_SETSEL, 0, -1);
                }
            }
            return 0;
        }
        case DM_GETDEFID: {
            UINT id = 0;
            bool has = false;
            if (auto d = m.dialog_state(hDlg); d && d->has_def_id) {
                id = d->def_id;
                has = true;
            }
            if (!has) {
                if (HWND def = sim::user::default_button(hDlg)) {
                    id = static_cast<UINT>(GetDlgCtrlID(def));
                    has = true;
                }
            }
            return has ? MAKELRESULT(id, DC_HASDEFID) : 0;
        }
        case DM_SETDEFID: {
            auto before = m.set_default_id(hDlg, static_cast<UINT>(wParam));
            if (!before)
                return FALSE;
            const bool had = before->has_def_id;
            const UINT old_id = before->def_id;
            HWND old_button =
                had ? GetDlgItem(hDlg, static_cast<int>(old_id)) : sim::user::default_button(hDlg);
            if (old_button &&
                (SendMessageW(old_button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
                SendMessageW(old_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            }
            HWND button = GetDlgItem(hDlg, static_cast<int>(wParam));
            if (button && (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
                SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            }
            return TRUE;
        }
        case DM_REPOSITION:
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
                sim::user::restore_focus(hDlg);
            return 0;
        case WM_SETFOCUS:
            sim::user::restore_focus(hDlg);
            return 0;
        case WM_SETFONT:
            m.set_dialog_font(hDlg, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT: {
            auto d = m.dialog_state(hDlg);
            return d ? reinterpret_cast<LRESULT>(d->font) : 0;
        }
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hDlg, &r);
            sim::user::fill_rect(reinterpret_cast<HDC>(wParam), r,
                                 sim::user::sys_color_brush(COLOR_BTNFACE));
            return 1;
        }
        default:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!hDlg || !lpMsg || !IsWindow(hDlg))
        return FALSE;
    if (lpMsg->hwnd != hDlg && !wm().is_child(hDlg, lpMsg->hwnd))
        return FALSE;
    switch (lpMsg->message) {
        case WM_KEYDOWN: {
            LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam,
                                        reinterpret_cast<LPARAM>(lpMsg));
            if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))
                break;
            switch (lpMsg->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB)
                        break;
                    SendMessageW(hDlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
                    return TRUE;
                case VK_RETURN: {
                    HWND focus = GetFocus();
                    LRESULT focus_code = 0;
                    if (focus && wm().is_child(hDlg, focus)) {
                        focus_code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
                    }
                    int id;
                    HWND control;
                    if ((focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                        IsWindowEnabled(focus)) {
                        control = focus;
                        id = GetDlgCtrlID(focus);
                    } else {
                        LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                        control = GetDlgItem(hDlg, id);
                        if (control && !IsWindowEnabled(control)) {
                            sim::user::beep();
                            return TRUE;
                        }
                    }
                    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(control));
                    return TRUE;
                }
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    // The arrow keys move the focus within the control's group; an automatic
                    // radio button that gets it is clicked, so that the check follows the focus.
                    if (code & DLGC_WANTARROWS)
                        break;
                    const bool previous = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
                    HWND next = sim::user::next_group_item(hDlg, lpMsg->hwnd, previous);
                    if (!next || next == lpMsg->hwnd)
                        return TRUE;
                    SendMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    const LONG type = GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK;
                    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                        type == BS_AUTORADIOBUTTON) {
                        SendMessageW(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_ESCAPE: {
                    HWND cancel = GetDlgItem(hDlg, IDCANCEL);
                    if (cancel && !IsWindowEnabled(cancel)) {
                        sim::user::beep();
                        return TRUE;
                    }
                    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(cancel));
                    return TRUE;
                }
                default:
                    break;
            }
            break;
        }
        case WM_CHAR: {
            LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam,
                                        reinterpret_cast<LPARAM>(lpMsg));
            if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTCHARS))
                break;
            if (lpMsg->wParam == u'\t' && (code & DLGC_WANTTAB))
                break;
            // The dialog's own keys make no characters.
            if (lpMsg->wParam == u'\t' || lpMsg->wParam == u'\r' || lpMsg->wParam == 0x1B) {
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    if (!IsWindow(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<HWND> controls;
    sim::user::collect_controls(hDlg, controls);
    if (bPrevious)
        std::reverse(controls.begin(), controls.end());
    auto start = hCtl ? std::find(controls.begin(), controls.end(), hCtl) : controls.end();
    const size_t n = controls.size();
    if (n == 0)
        return nullptr;
    size_t first = start == controls.end() ? 0 : static_cast<size_t>(start - controls.begin()) + 1;
    for (size_t i = 0; i < n; ++i) {
        HWND c = controls[(first + i) % n];
        if (c == hCtl && start != controls.end())
            continue;
        if (sim::user::is_tab_stop(hDlg, c))
            return c;
    }
    return hCtl && start != controls.end() ? hCtl : nullptr;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!IsWindow(hDlg) || !lpRect) {
        SetLastError(lpRect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only a dialog has dialog units; any other window leaves the rectangle as it was.
    if (!sim::user::wm().is_dialog(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = sim::user::dialog_units_to_pixels(*lpRect);
    return TRUE;
}
