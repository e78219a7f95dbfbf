// Menus: the system menu of an overlapped window and of a dialog, menus of the probe's own,
// WM_SYSCOMMAND as the window procedure gets it, and strings from the probe's resources.
#include <windows.h>

#include <string>
#include <vector>

#include "probe.h"

namespace {

probe::Names g_names;
std::string g_log;  // what the window procedure saw

LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SYSCOMMAND:
            g_log += "WM_SYSCOMMAND:" + probe::hex(static_cast<unsigned long>(wParam)) + ",";
            break;
        case WM_CLOSE:
            g_log += "WM_CLOSE,";
            return 0;  // the window stays
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Every item of a menu: id, string and state.
std::string items(HMENU menu) {
    int count = GetMenuItemCount(menu);
    std::string out = probe::format("count=%d", count);
    for (int i = 0; i < count; ++i) {
        WCHAR text[64] = {0};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        out += probe::format(
            " [%s %s state=%s]", probe::hex(GetMenuItemID(menu, i)).c_str(),
            probe::quote(text).c_str(),
            probe::hex(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)).c_str());
    }
    return out;
}

// EnableMenuItem's BOOL: the previous state, or -1.
std::string enabled(BOOL previous) {
    return probe::hex(static_cast<DWORD>(previous));
}

// A menu handle by name; GetMenu and GetSubMenu set no error of their own.
std::string menu_name(HMENU menu) {
    return menu ? "ret=" + g_names.name(menu, "menu") : "ret=null";
}

std::string menu_result(HMENU menu) {
    if (menu == nullptr)
        return "ret=null err=" + probe::hex(GetLastError());
    return "ret=" + g_names.name(menu, "menu");
}

std::string string_result(int length, const WCHAR* text) {
    std::string out = probe::result(length, length == 0);
    if (length > 0)
        out += " text=" + probe::quote(text);
    return out;
}

INT_PTR CALLBACK dialog_proc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// A dialog template with a caption and a system menu and no controls.
std::vector<WORD> sysmenu_dialog() {
    std::vector<WORD> t;
    auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    t.push_back(1);
    t.push_back(0xFFFF);
    dword(0);  // help id
    dword(0);  // extended style
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    t.push_back(0);  // items
    t.push_back(0);
    t.push_back(0);
    t.push_back(100);
    t.push_back(50);
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    for (const WCHAR* c = TEXT("Menus probe dialog"); *c; ++c)
        t.push_back(*c);
    t.push_back(0);
    return t;
}

void system_menus(HWND host) {
    HMENU sys = GetSystemMenu(host, FALSE);
    probe::line("GetSystemMenu.overlapped", menu_result(sys));
    probe::line("GetSystemMenu.overlapped.items", items(sys));
    probe::line("GetSystemMenu.overlapped.again_same",
                GetSystemMenu(host, FALSE) == sys ? "1" : "0");
    static const struct {
        const char* label;
        UINT id;
    } standard[] = {
        {"SC_RESTORE", SC_RESTORE},   {"SC_MOVE", SC_MOVE},         {"SC_SIZE", SC_SIZE},
        {"SC_MINIMIZE", SC_MINIMIZE}, {"SC_MAXIMIZE", SC_MAXIMIZE}, {"SC_CLOSE", SC_CLOSE},
    };
    for (const auto& item : standard) {
        WCHAR text[64] = {0};
        int length = GetMenuStringW(sys, item.id, text, 64, MF_BYCOMMAND);
        std::string label = std::string("GetSystemMenu.overlapped.") + item.label;
        probe::line(label.c_str(), string_result(length, text) + " state=" +
                                       probe::hex(GetMenuState(sys, item.id, MF_BYCOMMAND)));
    }

    // The program's additions: a separator and an item of its own.
    int before = GetMenuItemCount(sys);
    probe::line("AppendMenuW.system.separator",
                probe::ok(AppendMenuW(sys, MF_SEPARATOR, 0, nullptr)));
    probe::line("AppendMenuW.system.item",
                probe::ok(AppendMenuW(sys, MF_STRING, 0x10, TEXT("&About Probe..."))));
    int after = GetMenuItemCount(sys);
    probe::line("AppendMenuW.system.added", probe::format("%d", after - before));
    probe::line("AppendMenuW.system.last_id", probe::hex(GetMenuItemID(sys, after - 1)));
    probe::line("AppendMenuW.system.separator_id", probe::hex(GetMenuItemID(sys, after - 2)));
    probe::line("AppendMenuW.system.separator_state",
                probe::hex(GetMenuState(sys, static_cast<UINT>(after - 2), MF_BYPOSITION)));
    WCHAR text[64] = {0};
    int length = GetMenuStringW(sys, 0x10, text, 64, MF_BYCOMMAND);
    probe::line("AppendMenuW.system.text", string_result(length, text));

    // Reverting: the copy goes, GetSystemMenu(FALSE) then gives the standard menu again.
    HMENU reverted = GetSystemMenu(host, TRUE);
    probe::line("GetSystemMenu.revert", reverted ? "ret=menu" : "ret=null");
    HMENU fresh = GetSystemMenu(host, FALSE);
    probe::line("GetSystemMenu.after_revert.count",
                probe::format("%d", GetMenuItemCount(fresh) - (before)));
    probe::line("GetSystemMenu.after_revert.has_0x10",
                probe::hex(GetMenuState(fresh, 0x10, MF_BYCOMMAND)));

    // A dialog with WS_SYSMENU.
    std::vector<WORD> t = sysmenu_dialog();
    HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                          reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), host,
                                          dialog_proc, 0);
    probe::line("CreateDialogIndirectParamW.sysmenu", dlg ? "ret=dialog" : probe::result(0, true));
    if (dlg) {
        HMENU dsys = GetSystemMenu(dlg, FALSE);
        probe::line("GetSystemMenu.dialog", menu_result(dsys));
        probe::line("GetSystemMenu.dialog.items", items(dsys));
        probe::line("GetMenu.dialog", menu_name(GetMenu(dlg)));
        DestroyWindow(dlg);
    }
    probe::line("GetSystemMenu.null_window", menu_result(GetSystemMenu(nullptr, FALSE)));
}

void system_commands(HWND host) {
    static const struct {
        const char* label;
        WPARAM id;
    } cases[] = {
        {"WM_SYSCOMMAND.0x10", 0x10},         {"WM_SYSCOMMAND.0x1F", 0x1F},
        {"WM_SYSCOMMAND.0x10010", 0x10010},   {"WM_SYSCOMMAND.SC_CLOSE_low_bits", SC_CLOSE | 0x3},
        {"WM_SYSCOMMAND.SC_CLOSE", SC_CLOSE},
    };
    for (const auto& c : cases) {
        g_log.clear();
        LRESULT r = SendMessageW(host, WM_SYSCOMMAND, c.id, 0);
        probe::line(c.label,
                    probe::format("ret=%lld seen=%s", static_cast<long long>(r), g_log.c_str()));
    }
}

void own_menus(HWND host) {
    HMENU bar = CreateMenu();
    probe::line("CreateMenu", menu_result(bar));
    HMENU popup = CreatePopupMenu();
    probe::line("CreatePopupMenu", menu_result(popup));
    probe::line("GetMenuItemCount.empty", probe::format("%d", GetMenuItemCount(popup)));

    probe::line("AppendMenuW.first", probe::ok(AppendMenuW(popup, MF_STRING, 201, TEXT("First"))));
    probe::line("AppendMenuW.third", probe::ok(AppendMenuW(popup, MF_STRING, 203, TEXT("Third"))));
    probe::line("InsertMenuW.by_position",
                probe::ok(InsertMenuW(popup, 1, MF_BYPOSITION | MF_STRING, 202, TEXT("Second"))));
    probe::line("InsertMenuW.by_command",
                probe::ok(InsertMenuW(popup, 201, MF_BYCOMMAND | MF_STRING, 200, TEXT("Zeroth"))));
    probe::line("InsertMenuW.end",
                probe::ok(InsertMenuW(popup, static_cast<UINT>(-1), MF_BYPOSITION | MF_SEPARATOR, 0,
                                      nullptr)));
    probe::line("popup.items", items(popup));

    probe::line(
        "AppendMenuW.popup",
        probe::ok(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), TEXT("&File"))));
    probe::line("AppendMenuW.bar_item", probe::ok(AppendMenuW(bar, MF_STRING, 300, TEXT("&Help"))));
    probe::line("GetSubMenu.0", menu_name(GetSubMenu(bar, 0)));
    probe::line("GetSubMenu.1", menu_name(GetSubMenu(bar, 1)));
    probe::line("GetSubMenu.out_of_range", menu_name(GetSubMenu(bar, 5)));
    probe::line("GetMenuItemID.popup_item", probe::hex(GetMenuItemID(bar, 0)));
    probe::line("GetMenuItemID.out_of_range", probe::hex(GetMenuItemID(bar, 7)));
    probe::line("GetMenuState.popup_item", probe::hex(GetMenuState(bar, 0, MF_BYPOSITION)));
    probe::line("GetMenuState.in_submenu_by_command",
                probe::hex(GetMenuState(bar, 202, MF_BYCOMMAND)));
    probe::line("GetMenuState.missing", probe::hex(GetMenuState(bar, 999, MF_BYCOMMAND)));

    WCHAR text[64];
    probe::line("GetMenuStringW.length_only",
                probe::format("ret=%d", GetMenuStringW(popup, 202, nullptr, 0, MF_BYCOMMAND)));
    int length = GetMenuStringW(popup, 202, text, 4, MF_BYCOMMAND);
    probe::line("GetMenuStringW.short_buffer", string_result(length, text));
    length = GetMenuStringW(bar, 203, text, 64, MF_BYCOMMAND);
    probe::line("GetMenuStringW.in_submenu", string_result(length, text));
    SetLastError(0);
    length = GetMenuStringW(popup, 999, text, 64, MF_BYCOMMAND);
    probe::line("GetMenuStringW.missing", probe::format("ret=%d", length));

    // EnableMenuItem and CheckMenuItem give the previous state.
    probe::line("EnableMenuItem.gray",
                enabled(EnableMenuItem(popup, 202, MF_BYCOMMAND | MF_GRAYED)));
    probe::line("EnableMenuItem.gray_again",
                enabled(EnableMenuItem(popup, 202, MF_BYCOMMAND | MF_GRAYED)));
    probe::line("GetMenuState.grayed", probe::hex(GetMenuState(popup, 202, MF_BYCOMMAND)));
    probe::line("EnableMenuItem.enable_by_position",
                enabled(EnableMenuItem(popup, 2, MF_BYPOSITION | MF_ENABLED)));
    probe::line("EnableMenuItem.missing", enabled(EnableMenuItem(popup, 999, MF_BYCOMMAND)));
    probe::line("CheckMenuItem.check",
                probe::hex(CheckMenuItem(popup, 203, MF_BYCOMMAND | MF_CHECKED)));
    probe::line("CheckMenuItem.check_again",
                probe::hex(CheckMenuItem(popup, 203, MF_BYCOMMAND | MF_CHECKED)));
    probe::line("GetMenuState.checked", probe::hex(GetMenuState(popup, 203, MF_BYCOMMAND)));
    probe::line("CheckMenuItem.uncheck",
                probe::hex(CheckMenuItem(popup, 203, MF_BYCOMMAND | MF_UNCHECKED)));
    probe::line("CheckMenuItem.missing", probe::hex(CheckMenuItem(popup, 999, MF_BYCOMMAND)));

    probe::line("ModifyMenuW.by_command",
                probe::ok(ModifyMenuW(popup, 200, MF_BYCOMMAND | MF_STRING, 210, TEXT("Renamed"))));
    probe::line("ModifyMenuW.missing",
                probe::ok(ModifyMenuW(popup, 999, MF_BYCOMMAND | MF_STRING, 211, TEXT("X"))));
    probe::line("popup.items.modified", items(popup));

    probe::line("DeleteMenu.item", probe::ok(DeleteMenu(popup, 210, MF_BYCOMMAND)));
    probe::line("DeleteMenu.missing", probe::ok(DeleteMenu(popup, 999, MF_BYCOMMAND)));
    probe::line("RemoveMenu.separator", probe::ok(RemoveMenu(popup, 3, MF_BYPOSITION)));
    probe::line("popup.items.after_delete", items(popup));

    // RemoveMenu keeps a submenu; DeleteMenu destroys it.
    HMENU second = CreatePopupMenu();
    AppendMenuW(second, MF_STRING, 401, TEXT("Inner"));
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(second), TEXT("&Edit"));
    probe::line("RemoveMenu.popup", probe::ok(RemoveMenu(bar, 0, MF_BYPOSITION)));
    probe::line("RemoveMenu.popup.submenu_count", probe::format("%d", GetMenuItemCount(popup)));
    probe::line("DeleteMenu.popup", probe::ok(DeleteMenu(bar, 1, MF_BYPOSITION)));
    SetLastError(0);
    int gone = GetMenuItemCount(second);
    probe::line("DeleteMenu.popup.submenu_count", probe::result(gone, gone < 0));
    probe::line("bar.items", items(bar));

    probe::line("GetMenu.none", menu_name(GetMenu(host)));
    HWND with_menu =
        CreateWindowExW(0, TEXT("ProbeMenusHost"), TEXT("with menu"), WS_OVERLAPPEDWINDOW, 0, 0,
                        200, 100, nullptr, bar, GetModuleHandleW(nullptr), nullptr);
    probe::line("GetMenu.created_with",
                GetMenu(with_menu) == bar ? "bar" : menu_name(GetMenu(with_menu)));
    DestroyWindow(with_menu);
    SetLastError(0);
    int after_window = GetMenuItemCount(bar);
    probe::line("GetMenu.after_DestroyWindow.count", probe::result(after_window, after_window < 0));

    // A command that is not in the menu.
    HMENU other = CreatePopupMenu();
    AppendMenuW(other, MF_STRING, 501, TEXT("Only"));
    probe::line("InsertMenuW.missing_command",
                probe::ok(InsertMenuW(other, 999, MF_BYCOMMAND | MF_STRING, 502, TEXT("X"))));
    probe::line("InsertMenuW.missing_command.items", items(other));
    DestroyMenu(other);

    probe::line("DestroyMenu.popup", probe::ok(DestroyMenu(popup)));
    probe::line("DestroyMenu.again", probe::ok(DestroyMenu(popup)));
    SetLastError(0);
    int destroyed = GetMenuItemCount(popup);
    probe::line("GetMenuItemCount.destroyed", probe::result(destroyed, destroyed < 0));
}

void strings() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    WCHAR text[64];
    int length = LoadStringW(self, 101, text, 64);
    probe::line("LoadStringW.101", string_result(length, text));
    length = LoadStringW(self, 102, text, 64);
    probe::line("LoadStringW.102", string_result(length, text));
    length = LoadStringW(self, 200, text, 64);
    probe::line("LoadStringW.200", string_result(length, text));
    length = LoadStringW(self, 101, text, 5);
    probe::line("LoadStringW.short_buffer", string_result(length, text));
    const WCHAR* in_place = nullptr;
    length = LoadStringW(self, 101, reinterpret_cast<LPWSTR>(&in_place), 0);
    probe::line("LoadStringW.in_place",
                probe::result(length, length == 0) +
                    (in_place ? " text=" + probe::quote(in_place, length) : " text=null"));
    text[0] = 'x';
    text[1] = 0;
    SetLastError(0);
    length = LoadStringW(self, 103, text, 64);
    probe::line("LoadStringW.missing_in_block",
                probe::format("ret=%d buffer=%s", length, probe::quote(text).c_str()));
    SetLastError(0);
    length = LoadStringW(self, 999, text, 64);
    probe::line("LoadStringW.missing_block",
                probe::format("ret=%d err=%s buffer=%s", length, probe::hex(GetLastError()).c_str(),
                              probe::quote(text).c_str()));
}

}  // namespace

int wmain(int, WCHAR**) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TEXT("ProbeMenusHost");
    RegisterClassExW(&wc);
    HWND host = CreateWindowExW(0, TEXT("ProbeMenusHost"), TEXT("Menus probe"), WS_OVERLAPPEDWINDOW,
                                0, 0, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    probe::line("host", host ? "ret=window" : probe::result(0, true));
    if (!host)
        return 1;
    system_menus(host);
    system_commands(host);
    own_menus(host);
    strings();
    DestroyWindow(host);
    return 0;
}
