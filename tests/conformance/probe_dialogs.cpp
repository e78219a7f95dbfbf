// Dialogs and message boxes: the dialog manager on in-memory templates (placement, WM_INITDIALOG,
// the focus, the default button, the keys IsDialogMessageW handles, the item functions), modal
// dialogs and EndDialog, and message boxes answered from another thread.
#include <windows.h>

#include <string>
#include <vector>

#include "probe.h"

namespace {

const DWORD kLimitMs = 10000;  // for anything that must happen
const DWORD kQuietMs = 500;    // for what must not happen by itself

probe::Names g_names;
std::string g_log;  // what the dialog procedures saw
DWORD g_main_thread = 0;

// ---- templates -------------------------------------------------------------------------------

// A DLGTEMPLATEEX in memory.
class Template {
public:
    Template(DWORD style, short x, short y, short cx, short cy, const WCHAR* caption, bool font) {
        words_ = {1, 0xFFFF};
        dword(0);
        dword(0);
        dword(style | (font ? DS_SETFONT : 0));
        count_at_ = words_.size();
        words_.push_back(0);
        for (short v : {x, y, cx, cy})
            words_.push_back(static_cast<WORD>(v));
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the dialog class
        text(caption);
        if (font) {
            words_.push_back(8);    // points
            words_.push_back(400);  // weight
            words_.push_back(0);    // italic, charset
            text(TEXT("MS Shell Dlg"));
        }
    }
    // An item of a predefined class (0x80 button, 0x82 static).
    Template& item(WORD cls, DWORD style, DWORD id, const WCHAR* title, short x, short y) {
        if (words_.size() % 2)
            words_.push_back(0);
        dword(0);
        dword(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        for (short v : {x, y, static_cast<short>(50), static_cast<short>(14)})
            words_.push_back(static_cast<WORD>(v));
        dword(id);
        words_.push_back(0xFFFF);
        words_.push_back(cls);
        text(title);
        words_.push_back(0);  // no creation data
        ++words_[count_at_];
        return *this;
    }
    LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

private:
    void dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void text(const WCHAR* s) {
        for (; *s; ++s)
            words_.push_back(*s);
        words_.push_back(0);
    }
    std::vector<WORD> words_;
    size_t count_at_ = 0;
};

const DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The keyboard dialog: a radio group, a static, three push buttons (OK the default one).
Template keyboard_template(bool default_button) {
    Template t(kPopup, 0, 0, 200, 120, TEXT("Keys"), true);
    t.item(0x80, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 101, TEXT("r1"), 5, 5)
        .item(0x80, BS_AUTORADIOBUTTON, 102, TEXT("r2"), 5, 20)
        .item(0x80, BS_AUTORADIOBUTTON, 103, TEXT("r3"), 5, 35)
        .item(0x82, SS_LEFT | WS_GROUP, 104, TEXT("label"), 5, 50)
        .item(0x80, (default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_GROUP,
              IDOK, TEXT("OK"), 5, 70)
        .item(0x80, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, TEXT("Cancel"), 60, 70)
        .item(0x80, BS_PUSHBUTTON | WS_TABSTOP, 105, TEXT("Other"), 115, 70);
    return t;
}

std::string id_of(HWND hwnd) {
    if (hwnd == nullptr)
        return "null";
    return probe::format("%d", GetDlgCtrlID(hwnd));
}

// Dispatches what is in the thread's queue, through the dialog's keys when one is given.
void pump(HWND dlg) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (dlg && IsWindow(dlg) && IsDialogMessageW(dlg, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// ---- modeless dialogs ------------------------------------------------------------------------

struct InitCase {
    BOOL result;        // what WM_INITDIALOG returns
    int focus_in_init;  // the control the procedure focuses itself, or 0
};
InitCase g_init{TRUE, 0};
std::string g_init_seen;

INT_PTR CALLBACK modeless_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            g_init_seen =
                probe::format("wParam=%s lParam=%s", id_of(reinterpret_cast<HWND>(wParam)).c_str(),
                              probe::hex(static_cast<unsigned long>(lParam)).c_str());
            if (g_init.focus_in_init)
                SetFocus(GetDlgItem(dlg, g_init.focus_in_init));
            return g_init.result;
        case WM_COMMAND:
            g_log += probe::format(
                "WM_COMMAND:%d:%d:%s,", LOWORD(wParam), HIWORD(wParam),
                lParam == 0                                                         ? "null"
                : GetDlgItem(dlg, LOWORD(wParam)) == reinterpret_cast<HWND>(lParam) ? "control"
                                                                                    : "other");
            return TRUE;
        case WM_SYSCOMMAND:
            g_log += "WM_SYSCOMMAND:" + probe::hex(static_cast<unsigned long>(wParam)) + ",";
            return FALSE;
        case WM_CLOSE:
            g_log += "WM_CLOSE,";
            return FALSE;
        default:
            return FALSE;
    }
}

void placement() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT area = monitor.rcWork;
    struct Case {
        const char* label;
        DWORD style;
        short x, y;
        bool font;
    };
    static const Case cases[] = {
        {"place.origin", kPopup, 0, 0, true},
        {"place.origin_no_font", kPopup, 0, 0, false},
        {"place.offset", kPopup, 10, 20, true},
        {"place.center", kPopup | DS_CENTER, 0, 0, true},
        {"place.center_no_font", kPopup | DS_CENTER, 10, 20, false},
    };
    for (const Case& c : cases) {
        Template t(c.style, c.x, c.y, 100, 50, TEXT("Placed"), c.font);
        HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr,
                                              modeless_proc, 0);
        if (!dlg) {
            probe::line(c.label, probe::result(0, true));
            continue;
        }
        RECT r;
        GetWindowRect(dlg, &r);
        const LONG cx = (r.left + r.right) / 2 - (area.left + area.right) / 2;
        const LONG cy = (r.top + r.bottom) / 2 - (area.top + area.bottom) / 2;
        const bool centred = cx >= -1 && cx <= 1 && cy >= -1 && cy <= 1;
        std::string where = r.left == 0 && r.top == 0 ? "at=0,0"
                            : centred                 ? "at=centre"
                            : r.left > 0 && r.top > 0 ? "at=offset"
                                                      : "at=other";
        probe::line(c.label,
                    where + " font=" + (SendMessageW(dlg, WM_GETFONT, 0, 0) ? "set" : "system") +
                        " visible=" + (IsWindowVisible(dlg) ? "1" : "0"));
        DestroyWindow(dlg);
    }
}

void init_and_focus() {
    static const struct {
        const char* label;
        InitCase init;
    } cases[] = {
        {"WM_INITDIALOG.true", {TRUE, 0}},
        {"WM_INITDIALOG.false", {FALSE, 0}},
        {"WM_INITDIALOG.false_own_focus", {FALSE, 105}},
        {"WM_INITDIALOG.true_own_focus", {TRUE, 105}},
    };
    for (const auto& c : cases) {
        g_init = c.init;
        g_init_seen.clear();
        Template t = keyboard_template(true);
        HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr,
                                              modeless_proc, 0x1234);
        if (!dlg) {
            probe::line(c.label, probe::result(0, true));
            continue;
        }
        probe::line(c.label, g_init_seen + " focus=" + id_of(GetFocus()));
        DestroyWindow(dlg);
    }
    g_init = {TRUE, 0};
}

void items(HWND dlg) {
    probe::line("GetDlgItem.104", g_names.name(GetDlgItem(dlg, 104), "control") == "null"
                                      ? probe::result(0, true)
                                      : "ret=control");
    SetLastError(0);
    HWND missing = GetDlgItem(dlg, 999);
    probe::line("GetDlgItem.missing", missing ? "ret=control" : probe::result(0, true));
    probe::line("GetDlgCtrlID.control",
                probe::format("ret=%d", GetDlgCtrlID(GetDlgItem(dlg, IDCANCEL))));
    SetLastError(0);
    int top = GetDlgCtrlID(dlg);
    probe::line("GetDlgCtrlID.dialog", probe::format("ret=%d", top));
    WCHAR text[64];
    UINT n = GetDlgItemTextW(dlg, 104, text, 64);
    probe::line("GetDlgItemTextW.104",
                probe::format("ret=%u text=%s", n, probe::quote(text).c_str()));
    n = GetDlgItemTextW(dlg, 104, text, 3);
    probe::line("GetDlgItemTextW.short",
                probe::format("ret=%u text=%s", n, probe::quote(text).c_str()));
    text[0] = 'x';
    text[1] = 0;
    SetLastError(0);
    n = GetDlgItemTextW(dlg, 999, text, 64);
    probe::line("GetDlgItemTextW.missing",
                probe::format("ret=%u err=%s text=%s", n, probe::hex(GetLastError()).c_str(),
                              probe::quote(text).c_str()));
    probe::line("SetDlgItemTextW.104", probe::ok(SetDlgItemTextW(dlg, 104, TEXT("changed"))));
    n = GetDlgItemTextW(dlg, 104, text, 64);
    probe::line("SetDlgItemTextW.104.read",
                probe::format("ret=%u text=%s", n, probe::quote(text).c_str()));
    probe::line("SetDlgItemTextW.missing", probe::ok(SetDlgItemTextW(dlg, 999, TEXT("x"))));
}

LRESULT defid(HWND dlg) {
    return SendMessageW(dlg, DM_GETDEFID, 0, 0);
}

std::string defid_text(LRESULT r) {
    return probe::format("has=%s id=%d", HIWORD(r) == DC_HASDEFID ? "1" : "0", LOWORD(r));
}

std::string button_kind(HWND dlg, int id) {
    return (GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON ? "def"
                                                                                      : "push";
}

// A key as the dialog's thread would get it, with its focus control as the target; with Shift
// held down (the thread's key state) when told.
std::string key(HWND dlg, int focus_id, WPARAM vk, bool shift = false) {
    if (focus_id)
        SetFocus(GetDlgItem(dlg, focus_id));
    g_log.clear();
    BYTE states[256] = {0};
    if (shift) {
        states[VK_SHIFT] = 0x80;
        SetKeyboardState(states);
    }
    MSG msg{};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = 1;
    BOOL handled = IsDialogMessageW(dlg, &msg);
    if (shift) {
        states[VK_SHIFT] = 0;
        SetKeyboardState(states);
    }
    pump(dlg);
    return probe::format("handled=%d focus=%s seen=%s", handled, id_of(GetFocus()).c_str(),
                         g_log.c_str());
}

std::string checked(HWND dlg) {
    std::string out;
    for (int id = 101; id <= 103; ++id)
        out += IsDlgButtonChecked(dlg, id) == BST_CHECKED ? "1" : "0";
    return out;
}

void keyboard() {
    Template t = keyboard_template(true);
    HWND dlg =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr, modeless_proc, 0);
    if (!dlg) {
        probe::line("keys.dialog", probe::result(0, true));
        return;
    }
    ShowWindow(dlg, SW_SHOW);
    SetForegroundWindow(dlg);
    pump(dlg);
    items(dlg);

    probe::line("DM_GETDEFID.template", defid_text(defid(dlg)));
    static const struct {
        const char* label;
        int focus;
        WPARAM vk;
        bool shift;
    } keys[] = {
        {"key.tab.from_r1", 101, VK_TAB, false},
        {"key.tab.from_ok", IDOK, VK_TAB, false},
        {"key.tab.from_other_wraps", 105, VK_TAB, false},
        {"key.shift_tab.from_ok", IDOK, VK_TAB, true},
        {"key.shift_tab.from_other", 105, VK_TAB, true},
        {"key.shift_tab.from_r1_wraps", 101, VK_TAB, true},
        {"key.shift_tab.from_r2", 102, VK_TAB, true},
        {"key.down.r1", 101, VK_DOWN, false},
        {"key.right.r2", 102, VK_RIGHT, false},
        {"key.down.r3_wraps", 103, VK_DOWN, false},
        {"key.up.r1_wraps", 101, VK_UP, false},
        {"key.left.ok", IDOK, VK_LEFT, false},
        {"key.right.ok", IDOK, VK_RIGHT, false},
        {"key.enter.on_radio", 101, VK_RETURN, false},
        {"key.enter.on_cancel", IDCANCEL, VK_RETURN, false},
        {"key.enter.on_other", 105, VK_RETURN, false},
        {"key.escape", 101, VK_ESCAPE, false},
        {"key.letter", 101, 'A', false},
    };
    for (const auto& k : keys) {
        probe::line(k.label, key(dlg, k.focus, k.vk, k.shift));
    }
    for (int id = 101; id <= 103; ++id)
        CheckDlgButton(dlg, id, id == 101 ? BST_CHECKED : BST_UNCHECKED);
    probe::line("key.down.r1.checks", (key(dlg, 101, VK_DOWN), checked(dlg)));

    // WM_NEXTDLGCTL: next, previous, a given control.
    static const struct {
        const char* label;
        int from;
        WPARAM wParam;
        bool handle;
    } next[] = {
        {"WM_NEXTDLGCTL.next", 101, 0, false},
        {"WM_NEXTDLGCTL.previous", 101, 1, false},
        {"WM_NEXTDLGCTL.previous_from_ok", IDOK, 1, false},
        {"WM_NEXTDLGCTL.handle", 101, 0, true},
    };
    for (const auto& c : next) {
        SetFocus(GetDlgItem(dlg, c.from));
        WPARAM w = c.handle ? reinterpret_cast<WPARAM>(GetDlgItem(dlg, 105)) : c.wParam;
        LRESULT r = SendMessageW(dlg, WM_NEXTDLGCTL, w, c.handle ? TRUE : FALSE);
        probe::line(c.label, probe::format("ret=%lld focus=%s", static_cast<long long>(r),
                                           id_of(GetFocus()).c_str()));
    }

    // The default button moved: Enter on a radio button then gives the new id.
    LRESULT set = SendMessageW(dlg, DM_SETDEFID, 105, 0);
    probe::line("DM_SETDEFID.105",
                probe::format("ret=%lld get=%s ok=%s other=%s", static_cast<long long>(set),
                              defid_text(defid(dlg)).c_str(), button_kind(dlg, IDOK).c_str(),
                              button_kind(dlg, 105).c_str()));
    probe::line("key.enter.after_DM_SETDEFID", key(dlg, 101, VK_RETURN));
    set = SendMessageW(dlg, DM_SETDEFID, 999, 0);
    probe::line("DM_SETDEFID.missing", probe::format("ret=%lld get=%s", static_cast<long long>(set),
                                                     defid_text(defid(dlg)).c_str()));

    // WM_SYSCOMMAND SC_CLOSE: WM_CLOSE, then IDCANCEL.
    g_log.clear();
    SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump(dlg);
    probe::line("WM_SYSCOMMAND.SC_CLOSE",
                "seen=" + g_log + " window=" + (IsWindow(dlg) ? "1" : "0"));
    g_log.clear();
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    probe::line("WM_COMMAND.IDOK.sent", "seen=" + g_log + " window=" + (IsWindow(dlg) ? "1" : "0"));

    probe::line("DestroyWindow.modeless", probe::ok(DestroyWindow(dlg)));
    probe::line("DestroyWindow.modeless.IsWindow", IsWindow(dlg) ? "1" : "0");
    SetLastError(0);
    probe::line("DestroyWindow.modeless.GetDlgItem",
                GetDlgItem(dlg, IDOK) ? "ret=control" : probe::result(0, true));

    // Without a default button: DM_GETDEFID has none, Enter gives IDOK.
    Template plain = keyboard_template(false);
    dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), plain.get(), nullptr, modeless_proc,
                                     0);
    if (dlg) {
        probe::line("DM_GETDEFID.none", defid_text(defid(dlg)));
        probe::line("key.enter.no_default", key(dlg, 101, VK_RETURN));
        DestroyWindow(dlg);
    }
}

// ---- modal dialogs ---------------------------------------------------------------------------

enum class Action {
    end_in_init,
    end_later,
    post_cancel,
    sysclose,
    post_escape,
    post_enter,
    other_thread
};
Action g_action;
HWND g_owner = nullptr;
HANDLE g_idle = nullptr;   // set when the owner gets WM_ENTERIDLE
HANDLE g_ended = nullptr;  // set once the modal dialog has returned
HWND g_modal = nullptr;
std::string g_shown;  // what the modal dialog saw of its owner and itself

INT_PTR CALLBACK modal_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            g_modal = dlg;
            g_shown = probe::format("in_init: owner_enabled=%d", IsWindowEnabled(g_owner));
            if (g_action == Action::end_in_init) {
                EndDialog(dlg, 42);
                g_log += probe::format("ended_in_init:window=%d,", IsWindow(dlg));
            } else {
                PostMessageW(dlg, WM_APP, 0, 0);
            }
            (void)lParam;
            return TRUE;
        case WM_APP:
            g_shown += probe::format(" in_loop: owner_enabled=%d visible=%d",
                                     IsWindowEnabled(g_owner), IsWindowVisible(dlg));
            switch (g_action) {
                case Action::end_later:
                    EndDialog(dlg, 7);
                    g_log += probe::format("after_EndDialog:window=%d,", IsWindow(dlg));
                    break;
                case Action::post_cancel:
                    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    break;
                case Action::sysclose:
                    SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                case Action::post_escape:
                    PostMessageW(GetDlgItem(dlg, 101), WM_KEYDOWN, VK_ESCAPE, 1);
                    break;
                case Action::post_enter:
                    PostMessageW(GetDlgItem(dlg, 101), WM_KEYDOWN, VK_RETURN, 1);
                    break;
                default:
                    break;
            }
            return TRUE;
        case WM_COMMAND:
            g_log += probe::format("WM_COMMAND:%d,", LOWORD(wParam));
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            g_log += "WM_CLOSE,";
            return FALSE;
        default:
            return FALSE;
    }
}

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENTERIDLE && g_idle)
        SetEvent(g_idle);
    if (msg == WM_APP + 1)
        return 1;  // the other thread's check that the dialog's thread waits in its loop
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The other thread: once the dialog's thread waits in its modal loop with nothing to do, it ends
// the dialog, sees whether that alone ends the loop, then posts WM_NULL.
DWORD WINAPI ender(void*) {
    std::string out;
    if (WaitForSingleObject(g_idle, kLimitMs) != WAIT_OBJECT_0) {
        probe::line("timeout", "EndDialog.other_thread: WM_ENTERIDLE");
        EndDialog(g_modal, -2);
        PostMessageW(g_modal, WM_NULL, 0, 0);
        return 0;
    }
    // The sent message is handled inside the loop's wait, which goes on waiting after it.
    SendMessageW(g_owner, WM_APP + 1, 0, 0);
    BOOL ended = EndDialog(g_modal, 9);
    bool at_once = WaitForSingleObject(g_ended, kQuietMs) == WAIT_OBJECT_0;
    PostMessageW(g_modal, WM_NULL, 0, 0);
    bool after_null = at_once || WaitForSingleObject(g_ended, kLimitMs) == WAIT_OBJECT_0;
    probe::line("EndDialog.other_thread.call", probe::ok(ended));
    probe::line("EndDialog.other_thread.ended_without_message", at_once ? "1" : "0");
    probe::line("EndDialog.other_thread.ended_after_WM_NULL", after_null ? "1" : "0");
    if (!after_null)
        probe::line("timeout", "EndDialog.other_thread: the modal loop");
    return 0;
}

void modal() {
    static const struct {
        const char* label;
        Action action;
    } cases[] = {
        {"modal.end_in_init", Action::end_in_init},         {"modal.end_later", Action::end_later},
        {"modal.WM_COMMAND_IDCANCEL", Action::post_cancel}, {"modal.SC_CLOSE", Action::sysclose},
        {"modal.key_escape", Action::post_escape},          {"modal.key_enter", Action::post_enter},
        {"modal.other_thread", Action::other_thread},
    };
    g_idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (const auto& c : cases) {
        g_action = c.action;
        g_log.clear();
        g_shown.clear();
        ResetEvent(g_idle);
        ResetEvent(g_ended);
        HANDLE thread = nullptr;
        if (c.action == Action::other_thread)
            thread = CreateThread(nullptr, 0, ender, nullptr, 0, nullptr);
        Template t = keyboard_template(true);
        INT_PTR r =
            DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), g_owner, modal_proc, 0);
        SetEvent(g_ended);
        if (thread) {
            // The other thread's calls may send to this thread's windows: keep handling them.
            const DWORD start = GetTickCount();
            while (MsgWaitForMultipleObjects(1, &thread, FALSE, kLimitMs, QS_ALLINPUT) !=
                   WAIT_OBJECT_0) {
                pump(nullptr);
                if (GetTickCount() - start > kLimitMs * 2) {
                    probe::line("timeout", "EndDialog.other_thread: the thread");
                    break;
                }
            }
            CloseHandle(thread);
        }
        // The owner's state and the dialog's visibility while the dialog runs, apart.
        probe::line(("modal_shown." + std::string(c.label + 6)).c_str(), g_shown);
        probe::line(c.label, probe::format("ret=%lld seen=%sowner_enabled=%d dialog_gone=%d",
                                           static_cast<long long>(r), g_log.c_str(),
                                           IsWindowEnabled(g_owner), !IsWindow(g_modal)));
        pump(nullptr);
    }
    g_action = Action::end_in_init;
    SetLastError(0);
    Template t = keyboard_template(true);
    INT_PTR bad = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(),
                                          reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x4321)),
                                          modal_proc, 0);
    probe::line("modal.bad_owner", probe::result(bad, bad <= 0));
    SetLastError(0);
    probe::line("EndDialog.not_a_dialog", probe::ok(EndDialog(g_owner, 1)));
    CloseHandle(g_idle);
    CloseHandle(g_ended);
    g_idle = g_ended = nullptr;
}

// ---- message boxes ---------------------------------------------------------------------------

struct Box {
    const char* label;
    HWND owner;
    UINT type;
    bool bm_click;  // press OK with BM_CLICK, else a posted WM_COMMAND IDOK
    const WCHAR* caption;
};
const Box* g_box = nullptr;
DWORD g_box_thread = 0;  // the thread that shows the box

BOOL CALLBACK collect_static(HWND hwnd, LPARAM lParam) {
    WCHAR cls[32], text[128];
    GetClassNameW(hwnd, cls, 32);
    if (lstrcmpiW(cls, TEXT("Static")) == 0 && GetWindowTextW(hwnd, text, 128) > 0)
        *reinterpret_cast<std::string*>(lParam) += probe::quote(text);
    return TRUE;
}

// Finds the box, tells what it sees, and presses OK.
DWORD WINAPI answerer(void*) {
    const Box& b = *g_box;
    const DWORD start = GetTickCount();
    HWND box = nullptr;
    // The box is made before it is shown and its owner disabled: wait until it is shown.
    while (!(box = FindWindowW(TEXT("#32770"), b.caption)) || !IsWindowVisible(box)) {
        if (GetTickCount() - start > kLimitMs) {
            probe::line("timeout", std::string(b.label) + ": the box");
            TerminateProcess(GetCurrentProcess(), 3);  // the caller would wait in its box for ever
        }
        Sleep(10);
    }
    std::string label = b.label;
    HWND owner = GetWindow(box, GW_OWNER);
    probe::line((label + ".owner").c_str(), owner == nullptr   ? "null"
                                            : owner == b.owner ? "owner"
                                                               : "other");
    DWORD tid = GetWindowThreadProcessId(box, nullptr);
    probe::line((label + ".thread").c_str(), tid == g_box_thread ? "caller" : "other");
    if (b.owner)
        probe::line((label + ".owner_enabled").c_str(),
                    probe::format("%d", IsWindowEnabled(b.owner)));
    std::string texts;
    EnumChildWindows(box, collect_static, reinterpret_cast<LPARAM>(&texts));
    probe::line((label + ".text").c_str(), texts);
    HWND ok = GetDlgItem(box, IDOK);
    WCHAR text[32] = {0};
    if (ok)
        GetWindowTextW(ok, text, 32);
    probe::line((label + ".IDOK").c_str(), ok ? "button " + probe::quote(text) : "none");
    probe::line((label + ".IDCANCEL").c_str(), GetDlgItem(box, IDCANCEL) ? "button" : "none");
    if (b.bm_click && ok)
        SendMessageW(ok, BM_CLICK, 0, 0);
    else
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return 0;
}

DWORD WINAPI show_box(void*) {
    return static_cast<DWORD>(
        MessageBoxW(g_box->owner, TEXT("The probe's message."), g_box->caption, g_box->type));
}

void message_boxes() {
    const Box boxes[] = {
        {"MessageBoxW.information", g_owner, MB_OK | MB_ICONINFORMATION, true, TEXT("Probe box 1")},
        {"MessageBoxW.question", g_owner, MB_OK | MB_ICONQUESTION, false, TEXT("Probe box 2")},
        {"MessageBoxW.plain", g_owner, MB_OK, true, TEXT("Probe box 3")},
        {"MessageBoxW.no_owner", nullptr, MB_OK | MB_ICONINFORMATION, true, TEXT("Probe box 4")},
    };
    for (const Box& b : boxes) {
        g_box = &b;
        g_box_thread = GetCurrentThreadId();
        HANDLE thread = CreateThread(nullptr, 0, answerer, nullptr, 0, nullptr);
        int r = MessageBoxW(b.owner, TEXT("The probe's message."), b.caption, b.type);
        WaitForSingleObject(thread, kLimitMs);
        CloseHandle(thread);
        probe::line(b.label, probe::result(r, r == 0) +
                                 probe::format(" owner_enabled_after=%d",
                                               b.owner ? IsWindowEnabled(b.owner) : -1));
        pump(nullptr);
    }

    // The program's completion box: shown by a worker, owned by the main thread's window, while
    // the main thread runs its loop.
    const Box worker_box = {"MessageBoxW.worker", g_owner, MB_OK | MB_ICONINFORMATION, true,
                            TEXT("Probe box 5")};
    g_box = &worker_box;
    DWORD worker_id = 0;
    HANDLE worker = CreateThread(nullptr, 0, show_box, nullptr, CREATE_SUSPENDED, &worker_id);
    g_box_thread = worker_id;
    HANDLE answer = CreateThread(nullptr, 0, answerer, nullptr, 0, nullptr);
    ResumeThread(worker);
    const DWORD start = GetTickCount();
    bool done = false;
    while (!done && GetTickCount() - start < kLimitMs) {
        DWORD w = MsgWaitForMultipleObjects(1, &worker, FALSE, kLimitMs, QS_ALLINPUT);
        if (w == WAIT_OBJECT_0)
            done = true;
        else
            pump(nullptr);
    }
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    if (!done)
        probe::line("timeout", "MessageBoxW.worker: the worker");
    WaitForSingleObject(answer, kLimitMs);
    probe::line("MessageBoxW.worker",
                probe::format("ret=%lu owner_enabled_after=%d", code, IsWindowEnabled(g_owner)));
    CloseHandle(worker);
    CloseHandle(answer);
}

}  // namespace

int wmain(int, WCHAR**) {
    g_main_thread = GetCurrentThreadId();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = owner_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TEXT("ProbeDialogsOwner");
    RegisterClassExW(&wc);
    g_owner =
        CreateWindowExW(0, TEXT("ProbeDialogsOwner"), TEXT("Dialogs probe"), WS_OVERLAPPEDWINDOW,
                        100, 100, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (!g_owner) {
        probe::line("owner", probe::result(0, true));
        return 1;
    }
    ShowWindow(g_owner, SW_SHOW);
    pump(nullptr);
    placement();
    init_and_focus();
    keyboard();
    modal();
    message_boxes();
    DestroyWindow(g_owner);
    return 0;
}
