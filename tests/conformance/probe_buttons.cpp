// Buttons and statics: the BM_ messages the framework's CButton sends, BM_CLICK and the
// BN_CLICKED it sends the parent, a disabled button, and the text of a button and a static.
#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <string>

#include "controls_host.h"
#include "probe.h"

namespace {

constexpr int kPushId = 1000;  // the program's Install button
constexpr int kCheckId = 1010;
constexpr int kAutoCheckId = 1011;
constexpr int kAuto3StateId = 1012;
constexpr int kRadioId = 1013;
constexpr int kStaticId = 1020;

std::string g_commands;  // the WM_COMMANDs the host was sent, "id:code " each
probe::Names g_names;

LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(window, message, wparam, lparam);
}

std::string number(LRESULT value) {
    return probe::format("%lld", static_cast<long long>(value));
}

std::string hex(LRESULT value) {
    return probe::hex(static_cast<unsigned long>(static_cast<DWORD>(value)));
}

std::string handle(LRESULT value, const char* kind) {
    return g_names.name(reinterpret_cast<const void*>(value), kind);
}

HWND create(HWND host, const WCHAR* class_name, const WCHAR* text, DWORD style, int id, int y) {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y,
                           120, 24, host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// What BM_CLICK did: the commands the host was sent, the check and the focus after it.
std::string click(HWND button) {
    g_commands.clear();
    const LRESULT r = send(button, BM_CLICK, 0, 0);
    return "ret=" + number(r) + " commands=[" + g_commands +
           "] check=" + number(send(button, BM_GETCHECK, 0, 0)) +
           (GetFocus() == button ? " focus=button" : " focus=elsewhere");
}

std::string text_of(HWND window, int size) {
    WCHAR buffer[64];
    for (auto& unit : buffer)
        unit = TEXT('#');
    const LRESULT copied =
        send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
    return "ret=" + number(copied) + " " + probe::quote(buffer, size < 1 ? 1 : size);
}

// BM_SETCHECK with each value in turn: its return, then BM_GETCHECK and BM_GETSTATE.
std::string set_checks(HWND button, std::initializer_list<WPARAM> values) {
    std::string out;
    for (WPARAM value : values) {
        const LRESULT r = send(button, BM_SETCHECK, value, 0);
        out += number(static_cast<LRESULT>(value)) + ":ret=" + number(r) +
               "/check=" + number(send(button, BM_GETCHECK, 0, 0)) +
               "/state=" + hex(send(button, BM_GETSTATE, 0, 0)) + " ";
    }
    return out;
}

void checks(HWND push, HWND check, HWND auto_check, HWND three_state, HWND radio) {
    struct Button {
        const char* name;
        HWND window;
    };
    const Button buttons[] = {{"push", push},
                              {"checkbox", check},
                              {"autocheckbox", auto_check},
                              {"auto3state", three_state},
                              {"radio", radio}};
    for (const Button& b : buttons) {
        const std::string name = b.name;
        probe::line(("BM_GETCHECK.initial." + name).c_str(),
                    number(send(b.window, BM_GETCHECK, 0, 0)));
        probe::line(("BM_GETSTATE.initial." + name).c_str(),
                    hex(send(b.window, BM_GETSTATE, 0, 0)));
        probe::line(("BM_SETCHECK." + name).c_str(),
                    set_checks(b.window, {BST_CHECKED, BST_UNCHECKED}));
    }
    // The indeterminate state, which only three-state buttons are documented to take, and a
    // value that is no state at all.
    std::string others;
    for (const Button& b : buttons) {
        others += std::string(b.name) + "{" + set_checks(b.window, {BST_INDETERMINATE, 5}) + "} ";
        send(b.window, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    probe::line("BM_SETCHECK.other_values", others);
}

// "ret=N" of a call and what after reads, in that order.
template <class Call, class After>
std::string then(Call call, After after) {
    const LRESULT r = call();
    return "ret=" + number(r) + " " + after();
}

void states(HWND push) {
    auto state = [&] { return "state=" + hex(send(push, BM_GETSTATE, 0, 0)); };
    probe::line("BM_SETSTATE.pushed",
                then([&] { return send(push, BM_SETSTATE, TRUE, 0); }, state));
    probe::line("BM_SETSTATE.released",
                then([&] { return send(push, BM_SETSTATE, FALSE, 0); }, state));
    // The style: a push button made the default one and back.
    auto style = [&] {
        return hex(static_cast<LRESULT>(GetWindowLongW(push, GWL_STYLE) & 0xFFFF)) +
               " dlgcode=" + hex(send(push, WM_GETDLGCODE, 0, 0));
    };
    probe::line("BM_SETSTYLE.before", style());
    probe::line("BM_SETSTYLE.default",
                then([&] { return send(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE); }, style));
    probe::line("BM_SETSTYLE.push",
                then([&] { return send(push, BM_SETSTYLE, BS_PUSHBUTTON, TRUE); }, style));
}

void images(HWND push) {
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    g_names.give(icon, "IDI_APPLICATION");
    probe::line("BM_GETIMAGE.initial", handle(send(push, BM_GETIMAGE, IMAGE_ICON, 0), "image"));
    probe::line("BM_SETIMAGE.icon",
                "ret=" + handle(send(push, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)),
                                "image"));
    probe::line("BM_GETIMAGE.icon", handle(send(push, BM_GETIMAGE, IMAGE_ICON, 0), "image"));
    probe::line("BM_GETIMAGE.as_bitmap", handle(send(push, BM_GETIMAGE, IMAGE_BITMAP, 0), "image"));
    probe::line("BM_SETIMAGE.again",
                "ret=" + handle(send(push, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)),
                                "image"));
    probe::line("BM_SETIMAGE.none",
                "ret=" + handle(send(push, BM_SETIMAGE, IMAGE_ICON, 0), "image"));
    probe::line("BM_GETIMAGE.none", handle(send(push, BM_GETIMAGE, IMAGE_ICON, 0), "image"));
    probe::line(
        "BM_SETIMAGE.bad_type",
        "ret=" + handle(send(push, BM_SETIMAGE, 7, reinterpret_cast<LPARAM>(icon)), "image"));
    probe::line("BM_GETIMAGE.after_bad_type",
                handle(send(push, BM_GETIMAGE, IMAGE_ICON, 0), "image"));
}

void clicks(HWND push, HWND check, HWND auto_check, HWND three_state, HWND radio) {
    probe::line("BM_CLICK.push", click(push));
    probe::line("BM_CLICK.checkbox", click(check));
    std::string cycle;
    for (int i = 0; i < 3; ++i)
        cycle += click(auto_check) + "; ";
    probe::line("BM_CLICK.autocheckbox", cycle);
    cycle.clear();
    for (int i = 0; i < 4; ++i)
        cycle += click(three_state) + "; ";
    probe::line("BM_CLICK.auto3state", cycle);
    probe::line("BM_CLICK.radio", click(radio));
    probe::line("BM_CLICK.radio_again", click(radio));
}

void enabling(HWND push, HWND auto_check) {
    SetFocus(nullptr);
    probe::line("EnableWindow.disable", number(EnableWindow(push, FALSE)));
    probe::line("IsWindowEnabled.disabled", number(IsWindowEnabled(push)));
    probe::line("EnableWindow.disable_again", number(EnableWindow(push, FALSE)));
    // BM_CLICK on a disabled push button and a disabled check box.
    std::string disabled = "push{" + click(push) + "}";
    probe::line("BM_GETSTATE.disabled", hex(send(push, BM_GETSTATE, 0, 0)));
    EnableWindow(auto_check, FALSE);
    send(auto_check, BM_SETCHECK, BST_UNCHECKED, 0);
    disabled += " autocheckbox{" + click(auto_check) + "}";
    probe::line("BM_CLICK.disabled", disabled);
    send(auto_check, BM_SETCHECK, BST_UNCHECKED, 0);
    // BM_SETCHECK still sets a disabled button's check.
    probe::line("BM_SETCHECK.disabled",
                then([&] { return send(auto_check, BM_SETCHECK, BST_CHECKED, 0); },
                     [&] { return "check=" + number(send(auto_check, BM_GETCHECK, 0, 0)); }));
    probe::line("EnableWindow.enable", number(EnableWindow(push, TRUE)));
    probe::line("IsWindowEnabled.enabled", number(IsWindowEnabled(push)));
    probe::line("EnableWindow.enable_again", number(EnableWindow(push, TRUE)));
    EnableWindow(auto_check, TRUE);
    probe::line("BM_CLICK.enabled_again", click(push));
}

void texts(HWND push, HWND label) {
    struct Window {
        const char* name;
        HWND window;
        const WCHAR* text;
    };
    for (const Window& w :
         {Window{"button", push, TEXT("Uninstall")}, Window{"static", label, TEXT("Drivers")}}) {
        const std::string name = w.name;
        probe::line(("WM_GETTEXT.initial." + name).c_str(), text_of(w.window, 64));
        probe::line(("WM_SETTEXT." + name).c_str(),
                    number(send(w.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.text))));
        probe::line(("WM_GETTEXTLENGTH." + name).c_str(),
                    number(send(w.window, WM_GETTEXTLENGTH, 0, 0)));
        probe::line(("WM_GETTEXT." + name).c_str(), text_of(w.window, 64));
        probe::line(("WM_GETTEXT.small." + name).c_str(), text_of(w.window, 4));
        probe::line(("WM_GETTEXT.zero." + name).c_str(), text_of(w.window, 0));
        probe::line(("WM_SETTEXT.empty." + name).c_str(),
                    number(send(w.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TEXT("")))));
        probe::line(("WM_GETTEXTLENGTH.empty." + name).c_str(),
                    number(send(w.window, WM_GETTEXTLENGTH, 0, 0)));
    }
}

void run_cases(HWND host) {
    HWND push = create(host, TEXT("Button"), TEXT("Install"), BS_PUSHBUTTON, kPushId, 10);
    HWND check = create(host, TEXT("Button"), TEXT("Check"), BS_CHECKBOX, kCheckId, 40);
    HWND auto_check = create(host, TEXT("Button"), TEXT("Auto"), BS_AUTOCHECKBOX, kAutoCheckId, 70);
    HWND three_state =
        create(host, TEXT("Button"), TEXT("Three"), BS_AUTO3STATE, kAuto3StateId, 100);
    HWND radio = create(host, TEXT("Button"), TEXT("Radio"), BS_AUTORADIOBUTTON, kRadioId, 130);
    HWND label = create(host, TEXT("Static"), TEXT("Log"), SS_LEFT, kStaticId, 160);
    const bool created = push && check && auto_check && three_state && radio && label;
    probe::line("CreateWindowExW.controls", created ? "created" : probe::result(0, true));
    if (!created)
        return;
    SetForegroundWindow(host);
    SetActiveWindow(host);
    checks(push, check, auto_check, three_state, radio);
    states(push);
    images(push);
    clicks(push, check, auto_check, three_state, radio);
    enabling(push, auto_check);
    texts(push, label);
}

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_APP:
            run_cases(window);
            DestroyWindow(window);
            return 0;
        case WM_COMMAND:
            g_commands += probe::format("%u:%u ", static_cast<unsigned>(LOWORD(wparam)),
                                        static_cast<unsigned>(HIWORD(wparam)));
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int wmain(int, WCHAR**) {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    probe::line("InitCommonControlsEx.win95", probe::ok(InitCommonControlsEx(&icc)));
    HWND host = probe::create_host(TEXT("ProbeButtonsHost"), host_proc, 300, 260);
    if (!host)
        return 1;
    PostMessageW(host, WM_APP, 0, 0);
    return probe::run_loop(20000, "the button cases") ? 0 : 1;
}
