// Windows: a window class of the probe's own, a top-level window with children and an owned
// pop-up, the messages they are sent in order, their geometry, longs, relations, text, state,
// focus and icons; painting, the thread's WH_CBT hook, timers, the monitor and the end of a
// GetMessageW loop with WM_QUIT.
//
// The message lists ("PHASE.msg.N") keep the messages the program and the framework depend on
// (creation, showing, placement, focus, enabling, text, icons, destruction, timers and the
// probe's own); those whose presence depends on the display (non-client painting, activation,
// hit-testing, cursors, the IME's) are left out.
#include <windows.h>

#include <string>
#include <vector>

#include "probe.h"

namespace {

const WCHAR kClass[] = TEXT("VelmoraProbeWindow");
const WCHAR kClosingClass[] = TEXT("VelmoraProbeClosing");
constexpr DWORD kLimitMs = 10000;

probe::Names g_names;
std::vector<std::string> g_messages;  // the current phase's messages
bool g_recording = false;
int g_paint_count = 0;
std::string g_paint_rect;  // how BeginPaint's rectangle relates to the client area
HWND g_help_from = nullptr;
std::vector<std::string> g_cbt;  // the WH_CBT hook's notifications
HHOOK g_hook = nullptr;

std::string name(HWND window) {
    if (window == GetDesktopWindow())
        return "desktop";
    return g_names.name(window, "hwnd");
}

bool watched(UINT message) {
    switch (message) {
        case WM_NCCREATE:
        case WM_CREATE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
        case WM_MOVE:
        case WM_SIZE:
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SETTEXT:
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_PARENTNOTIFY:
        case WM_SETICON:
        case WM_QUERYDRAGICON:
        case WM_ICONERASEBKGND:
        case WM_HELP:
        case WM_PAINT:
        case WM_TIMER:
        case WM_APP:
            return true;
        default:
            return false;
    }
}

// The documented SWP_ flags only; the system may add flags of its own.
std::string swp_flags(UINT flags) {
    static const struct {
        UINT flag;
        const char* name;
    } known[] = {{SWP_NOSIZE, "NOSIZE"},         {SWP_NOMOVE, "NOMOVE"},
                 {SWP_NOZORDER, "NOZORDER"},     {SWP_NOACTIVATE, "NOACTIVATE"},
                 {SWP_SHOWWINDOW, "SHOWWINDOW"}, {SWP_HIDEWINDOW, "HIDEWINDOW"}};
    std::string out;
    for (const auto& entry : known) {
        if (flags & entry.flag)
            out += (out.empty() ? "" : "|") + std::string(entry.name);
    }
    return out.empty() ? "0" : out;
}

std::string client_size_check(HWND window, LPARAM lparam) {
    RECT client{};
    GetClientRect(window, &client);
    const bool same = LOWORD(lparam) == client.right && HIWORD(lparam) == client.bottom;
    return same ? "client" : probe::format("%d,%d", LOWORD(lparam), HIWORD(lparam));
}

std::string client_origin_check(HWND window, LPARAM lparam) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    if (GetParent(window) != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, GetParent(window), &origin, 1);
    const bool same = static_cast<short>(LOWORD(lparam)) == origin.x &&
                      static_cast<short>(HIWORD(lparam)) == origin.y;
    return same ? "client_origin" : "elsewhere";
}

std::string essentials(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SHOWWINDOW:
            return probe::format("show=%d status=%d", static_cast<int>(wparam),
                                 static_cast<int>(lparam));
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
            std::string out = "flags=" + swp_flags(pos->flags);
            if (!(pos->flags & SWP_NOMOVE))
                out += probe::format(" at=%d,%d", pos->x, pos->y);
            if (!(pos->flags & SWP_NOSIZE))
                out += probe::format(" size=%d,%d", pos->cx, pos->cy);
            return out;
        }
        case WM_MOVE:
            return client_origin_check(window, lparam);
        case WM_SIZE:
            return probe::format("type=%d ", static_cast<int>(wparam)) +
                   client_size_check(window, lparam);
        case WM_ENABLE:
            return probe::format("enabled=%d", static_cast<int>(wparam));
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return "other=" + name(reinterpret_cast<HWND>(wparam));
        case WM_SETTEXT:
            return probe::quote(reinterpret_cast<const WCHAR*>(lparam));
        case WM_PARENTNOTIFY:
            return "event=" + probe::message_name(LOWORD(wparam));
        case WM_SETICON:
            return probe::format("type=%d", static_cast<int>(wparam));
        case WM_TIMER:
            return probe::format("id=%d", static_cast<int>(wparam));
        case WM_APP:
            return probe::format("%d", static_cast<int>(wparam));
        default:
            return "";
    }
}

void record(HWND window, UINT message, WPARAM wparam, LPARAM lparam, const char* through = "") {
    if (!g_recording || !watched(message))
        return;
    std::string entry = name(window) + " " + probe::message_name(message);
    const std::string detail = essentials(window, message, wparam, lparam);
    if (!detail.empty())
        entry += " " + detail;
    g_messages.push_back(entry + through);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    record(window, message, wparam, lparam);
    switch (message) {
        case WM_PAINT: {
            ++g_paint_count;
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            g_paint_rect =
                std::string(dc ? "dc" : "no_dc") + " " +
                ((paint.rcPaint.left == 0 && paint.rcPaint.top == 0 &&
                  paint.rcPaint.right == client.right && paint.rcPaint.bottom == client.bottom)
                     ? "whole_client"
                     : "part");
            EndPaint(window, &paint);
            return 0;
        }
        case WM_HELP:
            g_help_from =
                reinterpret_cast<const HELPINFO*>(lparam)->hItemHandle
                    ? static_cast<HWND>(reinterpret_cast<const HELPINFO*>(lparam)->hItemHandle)
                    : nullptr;
            return TRUE;
        case WM_APP:
            return 100 + static_cast<LRESULT>(wparam);
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

WNDPROC g_original = nullptr;
int g_subclassed = 0;

LRESULT CALLBACK subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP)
        ++g_subclassed;
    return CallWindowProcW(g_original, window, message, wparam, lparam);
}

const char* cbt_code(int code) {
    switch (code) {
        case HCBT_CREATEWND:
            return "HCBT_CREATEWND";
        case HCBT_DESTROYWND:
            return "HCBT_DESTROYWND";
        case HCBT_ACTIVATE:
            return "HCBT_ACTIVATE";
        default:
            return nullptr;
    }
}

LRESULT CALLBACK cbt_proc(int code, WPARAM wparam, LPARAM lparam) {
    const char* what = code >= 0 ? cbt_code(code) : nullptr;
    if (what != nullptr) {
        HWND window = reinterpret_cast<HWND>(wparam);
        WCHAR class_name[64] = {0};
        GetClassNameW(window, class_name, 64);
        g_cbt.push_back(std::string(what) + " " + probe::utf8(class_name));
    }
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

// Prints the phase's messages and starts the next phase.
void flush(const char* phase) {
    for (size_t i = 0; i < g_messages.size(); ++i)
        probe::line(probe::format("%s.msg.%zu", phase, i + 1).c_str(), g_messages[i]);
    probe::line(probe::format("%s.msg.count", phase).c_str(),
                probe::format("%zu", g_messages.size()));
    g_messages.clear();
}

void begin() {
    g_messages.clear();
    g_recording = true;
}

std::string rect(const RECT& r) {
    return probe::format("%ld,%ld,%ld,%ld", static_cast<long>(r.left), static_cast<long>(r.top),
                         static_cast<long>(r.right), static_cast<long>(r.bottom));
}

std::string handle_result(const void* handle, const char* kind) {
    if (handle != nullptr)
        return std::string("ret=") + kind;
    return probe::result(0, true);
}

HWND create(DWORD style, const WCHAR* text, int x, int y, int cx, int cy, HWND parent, int id) {
    return CreateWindowExW(0, kClass, text, style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

bool register_classes() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    const ATOM atom = RegisterClassW(&wc);
    probe::line("RegisterClassW", atom ? "ret=atom" : probe::result(0, true));
    probe::line("RegisterClassW.again", RegisterClassW(&wc) ? "ret=atom" : probe::result(0, true));
    WNDCLASSW closing = wc;
    closing.lpfnWndProc = DefWindowProcW;
    closing.lpszClassName = kClosingClass;
    return atom != 0 && RegisterClassW(&closing) != 0;
}

void creation(HWND& top, HWND& child1, HWND& child2, HWND& owned) {
    begin();
    top = create(WS_OVERLAPPEDWINDOW, TEXT("Top"), 100, 100, 300, 200, nullptr, 0);
    g_names.give(top, "top");
    flush("create.top");
    begin();
    child1 = create(WS_CHILD | WS_VISIBLE, TEXT("One"), 10, 20, 100, 50, top, 101);
    g_names.give(child1, "child1");
    flush("create.child1");
    child2 = create(WS_CHILD | WS_VISIBLE | WS_DISABLED, TEXT("Two"), 10, 80, 100, 50, top, 102);
    g_names.give(child2, "child2");
    begin();
    owned = create(WS_POPUP, TEXT("Owned"), 50, 60, 120, 90, top, 0);
    g_names.give(owned, "owned");
    flush("create.owned");
    g_recording = false;
    probe::line("CreateWindowExW.top", top ? "ret=top" : probe::result(0, true));
    probe::line("CreateWindowExW.child1", child1 ? "ret=child1" : probe::result(0, true));
    probe::line("CreateWindowExW.owned", owned ? "ret=owned" : probe::result(0, true));
    HWND bad = CreateWindowExW(0, TEXT("VelmoraNoSuchClass"), TEXT(""), WS_POPUP, 0, 0, 1, 1,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    probe::line("CreateWindowExW.unknown_class", handle_result(bad, "window"));
    HWND orphan = create(WS_CHILD, TEXT(""), 0, 0, 1, 1, nullptr, 0);
    probe::line("CreateWindowExW.child_without_parent", handle_result(orphan, "window"));
    if (orphan)
        DestroyWindow(orphan);
}

void showing(HWND top, HWND child1) {
    probe::line("IsWindowVisible.child_of_hidden", probe::format("%d", IsWindowVisible(child1)));
    begin();
    const BOOL was = ShowWindow(top, SW_SHOWNORMAL);
    flush("show");
    probe::line("ShowWindow.shown", probe::format("was_visible=%d", was ? 1 : 0));
    probe::line("ShowWindow.again",
                probe::format("was_visible=%d", ShowWindow(top, SW_SHOW) ? 1 : 0));
    probe::line("IsWindowVisible.top", probe::format("%d", IsWindowVisible(top)));
    probe::line("IsWindowVisible.child", probe::format("%d", IsWindowVisible(child1)));
    probe::line("style.top",
                probe::hex(static_cast<unsigned long>(GetWindowLongW(top, GWL_STYLE))));
    probe::line("style.child1",
                probe::hex(static_cast<unsigned long>(GetWindowLongW(child1, GWL_STYLE))));
    begin();
    UpdateWindow(top);
    g_recording = false;
    g_messages.clear();
}

void geometry(HWND top, HWND child1, HWND owned) {
    RECT r{};
    probe::line("GetWindowRect.top", GetWindowRect(top, &r) ? rect(r) : probe::result(0, true));
    // A child's place in its parent's client area; the frame around that area is the display's.
    POINT parent_origin{0, 0};
    ClientToScreen(top, &parent_origin);
    if (GetWindowRect(child1, &r)) {
        r.left -= parent_origin.x;
        r.right -= parent_origin.x;
        r.top -= parent_origin.y;
        r.bottom -= parent_origin.y;
    }
    probe::line("GetWindowRect.child1", rect(r));
    probe::line("GetClientRect.child1",
                GetClientRect(child1, &r) ? rect(r) : probe::result(0, true));
    probe::line("GetClientRect.owned", GetClientRect(owned, &r) ? rect(r) : probe::result(0, true));
    RECT window{}, client{};
    GetWindowRect(top, &window);
    GetClientRect(top, &client);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    const bool inside = origin.x >= window.left && origin.y >= window.top &&
                        origin.x + client.right <= window.right &&
                        origin.y + client.bottom <= window.bottom && client.left == 0 &&
                        client.top == 0 && client.right > 0 && client.bottom > 0;
    probe::line("GetClientRect.top", inside ? "inside_window" : rect(client));
    POINT point{15, 25};
    ClientToScreen(child1, &point);
    RECT child_window{};
    GetWindowRect(child1, &child_window);
    probe::line("ClientToScreen.child1",
                probe::format("%ld,%ld", static_cast<long>(point.x - child_window.left),
                              static_cast<long>(point.y - child_window.top)));
    ScreenToClient(child1, &point);
    probe::line("ScreenToClient.child1",
                probe::format("%ld,%ld", static_cast<long>(point.x), static_cast<long>(point.y)));
    POINT far_point{-5, 2000};
    ScreenToClient(owned, &far_point);
    probe::line("ScreenToClient.owned", probe::format("%ld,%ld", static_cast<long>(far_point.x),
                                                      static_cast<long>(far_point.y)));
    probe::line("ClientToScreen.bad", probe::ok(ClientToScreen(nullptr, &far_point)));

    begin();
    probe::line("SetWindowPos.child1",
                probe::ok(SetWindowPos(child1, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER)));
    flush("SetWindowPos.move");
    begin();
    probe::line("SetWindowPos.size",
                probe::ok(SetWindowPos(child1, nullptr, 0, 0, 60, 70, SWP_NOMOVE | SWP_NOZORDER)));
    flush("SetWindowPos.size");
    begin();
    probe::line("SetWindowPos.same",
                probe::ok(SetWindowPos(child1, nullptr, 30, 40, 60, 70, SWP_NOZORDER)));
    flush("SetWindowPos.same");
    begin();
    probe::line("MoveWindow.child1", probe::ok(MoveWindow(child1, 5, 6, 80, 90, TRUE)));
    flush("MoveWindow");
    GetWindowRect(top, &window);
    GetWindowRect(child1, &r);
    POINT top_origin{0, 0};
    ClientToScreen(top, &top_origin);
    probe::line("GetWindowRect.child1.in_parent",
                probe::format("%ld,%ld", static_cast<long>(r.left - top_origin.x),
                              static_cast<long>(r.top - top_origin.y)));
    begin();
    probe::line("MoveWindow.owned", probe::ok(MoveWindow(owned, 70, 80, 130, 100, FALSE)));
    flush("MoveWindow.owned");
    probe::line("GetWindowRect.owned", GetWindowRect(owned, &r) ? rect(r) : "failed");
    probe::line("MoveWindow.bad", probe::ok(MoveWindow(nullptr, 0, 0, 1, 1, FALSE)));
}

// A pop-up of its own, shown and hidden by SetWindowPos and by ShowWindow.
void popup_placement(HWND top) {
    HWND popup = create(WS_POPUP, TEXT("Popup"), 20, 30, 40, 50, top, 0);
    g_names.give(popup, "popup");
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    begin();
    probe::line("SetWindowPos.popup.show",
                probe::ok(SetWindowPos(popup, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW)));
    flush("SetWindowPos.popup.show");
    probe::line("IsWindowVisible.popup.shown", probe::format("%d", IsWindowVisible(popup)));
    begin();
    probe::line("SetWindowPos.popup.hide",
                probe::ok(SetWindowPos(popup, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW)));
    flush("SetWindowPos.popup.hide");
    probe::line("IsWindowVisible.popup.hidden", probe::format("%d", IsWindowVisible(popup)));
    begin();
    ShowWindow(popup, SW_SHOWNA);
    flush("ShowWindow.popup.show");
    begin();
    ShowWindow(popup, SW_HIDE);
    flush("ShowWindow.popup.hide");
    DestroyWindow(popup);
}

void longs(HWND top, HWND child1) {
    const LONG style = GetWindowLongW(child1, GWL_STYLE);
    const LONG previous = SetWindowLongW(child1, GWL_STYLE, style | WS_BORDER);
    probe::line("SetWindowLongW.style", previous == style ? "ret=previous" : probe::hex(previous));
    probe::line("GetWindowLongW.style.after",
                probe::hex(static_cast<unsigned long>(GetWindowLongW(child1, GWL_STYLE))));
    SetWindowLongW(child1, GWL_STYLE, style);
    probe::line("GetWindowLongW.id",
                probe::format("%ld", static_cast<long>(GetWindowLongW(child1, GWL_ID))));
    probe::line(
        "GetWindowLongPtrW.userdata.initial",
        probe::format("%lld", static_cast<long long>(GetWindowLongPtrW(top, GWLP_USERDATA))));
    SetLastError(0);
    const LONG_PTR old = SetWindowLongPtrW(top, GWLP_USERDATA, 1234);
    probe::line("SetWindowLongPtrW.userdata",
                probe::format("ret=%lld err=0x%lx", static_cast<long long>(old),
                              static_cast<unsigned long>(GetLastError())));
    probe::line(
        "GetWindowLongPtrW.userdata",
        probe::format("%lld", static_cast<long long>(GetWindowLongPtrW(top, GWLP_USERDATA))));
    probe::line("GetWindowLongPtrW.hinstance",
                reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(top, GWLP_HINSTANCE)) ==
                        GetModuleHandleW(nullptr)
                    ? "module"
                    : "other");
    const LONG_PTR proc = GetWindowLongPtrW(top, GWLP_WNDPROC);
    probe::line("GetWindowLongPtrW.wndproc",
                proc == reinterpret_cast<LONG_PTR>(window_proc) ? "class_proc" : "other");
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    probe::line("SetWindowLongPtrW.wndproc",
                g_original == window_proc ? "ret=class_proc" : "ret=other");
    const LRESULT answer = SendMessageW(top, WM_APP, 5, 0);
    probe::line("subclass.SendMessageW",
                probe::format("ret=%lld seen=%d", static_cast<long long>(answer), g_subclassed));
    const LONG_PTR back =
        SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
    probe::line("SetWindowLongPtrW.restore",
                back == reinterpret_cast<LONG_PTR>(subclass_proc) ? "ret=subclass" : "ret=other");
    SendMessageW(top, WM_APP, 6, 0);
    probe::line("subclass.after_restore", probe::format("seen=%d", g_subclassed));
    probe::line("GetWindowLongW.bad", probe::result(GetWindowLongW(nullptr, GWL_STYLE), true));
    probe::line("GetWindowLongW.bad_index", probe::result(GetWindowLongW(top, 4096), true));
}

void relations(HWND top, HWND child1, HWND child2, HWND owned) {
    probe::line("GetParent.child1", name(GetParent(child1)));
    probe::line("GetParent.top", name(GetParent(top)));
    probe::line("GetParent.owned", name(GetParent(owned)));
    probe::line("GetAncestor.child1.parent", name(GetAncestor(child1, GA_PARENT)));
    probe::line("GetAncestor.child1.root", name(GetAncestor(child1, GA_ROOT)));
    probe::line("GetAncestor.top.parent", name(GetAncestor(top, GA_PARENT)));
    probe::line("GetAncestor.owned.parent", name(GetAncestor(owned, GA_PARENT)));
    probe::line("GetAncestor.owned.rootowner", name(GetAncestor(owned, GA_ROOTOWNER)));
    probe::line("GetWindow.owned.owner", name(GetWindow(owned, GW_OWNER)));
    probe::line("GetWindow.top.owner", name(GetWindow(top, GW_OWNER)));
    probe::line("GetWindow.child1.owner", name(GetWindow(child1, GW_OWNER)));
    probe::line("GetWindow.top.child", name(GetWindow(top, GW_CHILD)));
    probe::line("GetWindow.child1.next", name(GetWindow(child1, GW_HWNDNEXT)));
    probe::line("GetWindow.child2.next", name(GetWindow(child2, GW_HWNDNEXT)));
    probe::line("GetWindow.child1.child", name(GetWindow(child1, GW_CHILD)));
    probe::line("IsWindow.top", probe::format("%d", IsWindow(top) ? 1 : 0));
    probe::line("IsWindow.null", probe::format("%d", IsWindow(nullptr) ? 1 : 0));
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(child1, &process);
    probe::line("GetWindowThreadProcessId",
                std::string(thread == GetCurrentThreadId() ? "this_thread" : "other_thread") +
                    (process == GetCurrentProcessId() ? " this_process" : " other_process"));
    SetLastError(0);
    probe::line("GetWindowThreadProcessId.bad",
                probe::result(GetWindowThreadProcessId(nullptr, &process), true));
}

void state(HWND top, HWND child1, HWND child2) {
    probe::line("IsWindowEnabled.child2", probe::format("%d", IsWindowEnabled(child2) ? 1 : 0));
    begin();
    probe::line("EnableWindow.disable",
                probe::format("was_disabled=%d", EnableWindow(child1, FALSE) ? 1 : 0));
    probe::line("EnableWindow.disable_again",
                probe::format("was_disabled=%d", EnableWindow(child1, FALSE) ? 1 : 0));
    probe::line("IsWindowEnabled.child1", probe::format("%d", IsWindowEnabled(child1) ? 1 : 0));
    probe::line("EnableWindow.enable",
                probe::format("was_disabled=%d", EnableWindow(child1, TRUE) ? 1 : 0));
    flush("enable");
    begin();
    probe::line("ShowWindow.minimize",
                probe::format("was_visible=%d", ShowWindow(top, SW_MINIMIZE) ? 1 : 0));
    g_recording = false;
    g_messages.clear();
    probe::line("IsIconic.minimized", probe::format("%d", IsIconic(top) ? 1 : 0));
    probe::line("IsZoomed.minimized", probe::format("%d", IsZoomed(top) ? 1 : 0));
    ShowWindow(top, SW_MAXIMIZE);
    probe::line("IsIconic.maximized", probe::format("%d", IsIconic(top) ? 1 : 0));
    probe::line("IsZoomed.maximized", probe::format("%d", IsZoomed(top) ? 1 : 0));
    ShowWindow(top, SW_RESTORE);
    probe::line("IsZoomed.restored", probe::format("%d", IsZoomed(top) ? 1 : 0));
    RECT r{};
    GetWindowRect(top, &r);
    probe::line("GetWindowRect.top.restored", rect(r));
    probe::line("GetKeyState.shift",
                probe::format("down=%d", (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0));
    probe::line("GetKeyState.f1", probe::format("down=%d", (GetKeyState(VK_F1) & 0x8000) ? 1 : 0));
}

void text(HWND child1) {
    begin();
    probe::line("SetWindowTextW", probe::ok(SetWindowTextW(child1, TEXT("Hello probe"))));
    flush("SetWindowTextW");
    probe::line("GetWindowTextLengthW", probe::format("%d", GetWindowTextLengthW(child1)));
    static const int sizes[] = {12, 11, 5, 1};
    for (int size : sizes) {
        WCHAR buffer[16];
        for (WCHAR& c : buffer)
            c = 'x';
        const int copied = GetWindowTextW(child1, buffer, size);
        probe::line(probe::format("GetWindowTextW.%d", size).c_str(),
                    probe::format("ret=%d ", copied) + probe::quote(buffer, size));
    }
    WCHAR untouched[4] = {'x', 'x', 'x', 0};
    probe::line("GetWindowTextW.0", probe::format("ret=%d ", GetWindowTextW(child1, untouched, 0)) +
                                        probe::quote(untouched));
    SetWindowTextW(child1, TEXT(""));
    probe::line("GetWindowTextLengthW.empty", probe::format("%d", GetWindowTextLengthW(child1)));
    SetLastError(0);
    probe::line("GetWindowTextLengthW.bad", probe::result(GetWindowTextLengthW(nullptr), true));
    probe::line("SetWindowTextW.bad", probe::ok(SetWindowTextW(nullptr, TEXT("x"))));
}

void focus(HWND top, HWND child1, HWND child2) {
    EnableWindow(child2, TRUE);
    SetActiveWindow(top);
    begin();
    const HWND before = SetFocus(child1);
    flush("SetFocus.child1");
    probe::line("SetFocus.child1", "ret=" + name(before));
    begin();
    probe::line("SetFocus.child2", "ret=" + name(SetFocus(child2)));
    flush("SetFocus.child2");
    probe::line("GetFocus", name(GetFocus()));
    EnableWindow(child2, FALSE);
    probe::line("GetFocus.after_disable", name(GetFocus()));
    SetFocus(child1);
    begin();
    probe::line("SetFocus.null", "ret=" + name(SetFocus(nullptr)));
    flush("SetFocus.null");
    probe::line("GetFocus.null", name(GetFocus()));
    SetLastError(0);
    probe::line("SetFocus.bad",
                "ret=" + name(SetFocus(reinterpret_cast<HWND>(0x1234))) +
                    probe::format(" err=0x%lx", static_cast<unsigned long>(GetLastError())));
}

void icons(HWND top, HWND child1) {
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    probe::line("LoadIconW.IDI_APPLICATION", handle_result(icon, "icon"));
    probe::line("LoadIconW.again", LoadIconW(nullptr, IDI_APPLICATION) == icon ? "same" : "other");
    probe::line("LoadCursorW.IDC_ARROW", handle_result(LoadCursorW(nullptr, IDC_ARROW), "cursor"));
    probe::line(
        "LoadIconW.unknown",
        handle_result(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(4711)), "icon"));
    probe::line("GetSystemMetrics.icon",
                probe::format("%dx%d", GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    begin();
    const LRESULT first = SendMessageW(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    probe::line("WM_SETICON.big", "ret=" + g_names.name(reinterpret_cast<HICON>(first), "icon"));
    const LRESULT second = SendMessageW(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    probe::line("WM_SETICON.big.again",
                reinterpret_cast<HICON>(second) == icon ? "ret=previous" : "ret=other");
    flush("WM_SETICON");
    const LRESULT big = SendMessageW(top, WM_GETICON, ICON_BIG, 0);
    probe::line("WM_GETICON.big", reinterpret_cast<HICON>(big) == icon ? "ret=set" : "ret=other");
    probe::line(
        "WM_GETICON.small",
        "ret=" + g_names.name(reinterpret_cast<HICON>(SendMessageW(top, WM_GETICON, ICON_SMALL, 0)),
                              "icon"));
    probe::line("WM_GETICON.child", "ret=" + g_names.name(reinterpret_cast<HICON>(SendMessageW(
                                                              child1, WM_GETICON, ICON_BIG, 0)),
                                                          "icon"));
    const LRESULT drag = DefWindowProcW(top, WM_QUERYDRAGICON, 0, 0);
    probe::line("WM_QUERYDRAGICON.default", drag == 0                               ? "ret=null"
                                            : reinterpret_cast<HICON>(drag) == icon ? "ret=set"
                                                                                    : "ret=other");
    HDC dc = GetDC(top);
    const LRESULT erased = DefWindowProcW(top, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    probe::line("WM_ICONERASEBKGND.default",
                probe::format("ret=%lld", static_cast<long long>(erased)));
    ReleaseDC(top, dc);
}

void help(HWND top, HWND child1) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = 101;
    info.hItemHandle = child1;
    g_help_from = nullptr;
    begin();
    const LRESULT passed = DefWindowProcW(child1, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    flush("WM_HELP.child");
    probe::line("WM_HELP.child", probe::format("ret=%lld item=", static_cast<long long>(passed)) +
                                     name(g_help_from));
    begin();
    const LRESULT top_help = DefWindowProcW(top, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    flush("WM_HELP.top");
    probe::line("WM_HELP.top", probe::format("ret=%lld", static_cast<long long>(top_help)));
}

void painting(HWND top) {
    UpdateWindow(top);
    g_paint_count = 0;
    RECT update{};
    probe::line("InvalidateRect", probe::ok(InvalidateRect(top, nullptr, FALSE)));
    probe::line("GetUpdateRect.invalid",
                probe::format("%d", GetUpdateRect(top, &update, FALSE) ? 1 : 0));
    probe::line("UpdateWindow", probe::ok(UpdateWindow(top)));
    probe::line("UpdateWindow.painted",
                probe::format("count=%d %s", g_paint_count, g_paint_rect.c_str()));
    probe::line("GetUpdateRect.after",
                probe::format("%d", GetUpdateRect(top, &update, FALSE) ? 1 : 0));
    g_paint_count = 0;
    probe::line("UpdateWindow.nothing", probe::ok(UpdateWindow(top)));
    probe::line("UpdateWindow.nothing.painted", probe::format("count=%d", g_paint_count));
    RECT part{0, 0, 10, 10};
    InvalidateRect(top, &part, TRUE);
    probe::line("ValidateRect", probe::ok(ValidateRect(top, nullptr)));
    UpdateWindow(top);
    probe::line("ValidateRect.painted", probe::format("count=%d", g_paint_count));
    InvalidateRect(top, &part, FALSE);
    UpdateWindow(top);
    probe::line("InvalidateRect.part.painted",
                probe::format("count=%d %s", g_paint_count, g_paint_rect.c_str()));
    probe::line("InvalidateRect.bad",
                probe::ok(InvalidateRect(reinterpret_cast<HWND>(0x1234), nullptr, FALSE)));

    HDC dc = GetDC(top);
    probe::line("GetDC", handle_result(dc, "dc"));
    probe::line("WindowFromDC", name(WindowFromDC(dc)));
    RECT box{0, 0, 200, 100};
    const int height = DrawTextW(dc, TEXT("Hello"), -1, &box, DT_SINGLELINE | DT_CALCRECT);
    probe::line("DrawTextW.calcrect",
                height > 0 && box.right > 0 ? "height>0 width>0" : probe::format("%d", height));
    RECT box2{0, 0, 200, 100};
    const int drawn = DrawTextW(dc, TEXT("Hello"), 5, &box2, DT_LEFT | DT_TOP);
    probe::line("DrawTextW.draw", drawn > 0 ? "height>0" : probe::format("%d", drawn));
    RECT box3{0, 0, 200, 100};
    const int empty = DrawTextW(dc, TEXT(""), 0, &box3, DT_SINGLELINE);
    probe::line("DrawTextW.empty", empty == height ? "line_height" : probe::format("%d", empty));
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    probe::line("DrawIcon", probe::ok(DrawIcon(dc, 0, 0, icon)));
    probe::line("DrawIcon.null", probe::ok(DrawIcon(dc, 0, 0, nullptr)));
    probe::line("ReleaseDC", probe::format("ret=%d", ReleaseDC(top, dc)));
    probe::line("WindowFromDC.released", name(WindowFromDC(dc)));
}

void monitor(HWND top) {
    HMONITOR monitor = MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST);
    probe::line("MonitorFromWindow", handle_result(monitor, "monitor"));
    probe::line("MonitorFromWindow.primary",
                MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY) == monitor ? "same" : "other");
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const BOOL got = GetMonitorInfoW(monitor, &info);
    probe::line("GetMonitorInfoW", probe::ok(got));
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    probe::line("GetMonitorInfoW.monitor", info.rcMonitor.left == 0 && info.rcMonitor.top == 0 &&
                                                   info.rcMonitor.right == cx &&
                                                   info.rcMonitor.bottom == cy
                                               ? "0,0,SM_CXSCREEN,SM_CYSCREEN"
                                               : rect(info.rcMonitor));
    const bool work_inside = info.rcWork.left >= 0 && info.rcWork.top >= 0 &&
                             info.rcWork.right <= cx && info.rcWork.bottom <= cy &&
                             info.rcWork.right > info.rcWork.left &&
                             info.rcWork.bottom > info.rcWork.top;
    probe::line("GetMonitorInfoW.work", work_inside ? "inside_monitor" : rect(info.rcWork));
    probe::line("GetMonitorInfoW.flags", probe::hex(info.dwFlags));
    MONITORINFO small{};
    small.cbSize = 8;
    probe::line("GetMonitorInfoW.small_size", probe::ok(GetMonitorInfoW(monitor, &small)));
    probe::line("GetSystemMetrics.screen", cx > 0 && cy > 0 ? "positive" : "zero");
}

void destruction(HWND top, HWND child1, HWND child2, HWND owned) {
    // The owned pop-up was moved while hidden, and is shown now.
    begin();
    ShowWindow(owned, SW_SHOWNA);
    flush("show.owned");
    begin();
    probe::line("DestroyWindow.top", probe::ok(DestroyWindow(top)));
    flush("destroy");
    probe::line("IsWindow.destroyed",
                probe::format("%d%d%d%d", IsWindow(top) ? 1 : 0, IsWindow(child1) ? 1 : 0,
                              IsWindow(child2) ? 1 : 0, IsWindow(owned) ? 1 : 0));
    probe::line("DestroyWindow.again", probe::ok(DestroyWindow(top)));
    SetLastError(0);
    probe::line("SendMessageW.destroyed", probe::result(SendMessageW(top, WM_APP, 0, 0), true));

    // WM_CLOSE through DefWindowProcW destroys the window.
    HWND closing = CreateWindowExW(0, kClosingClass, TEXT("Closing"), WS_OVERLAPPED, 0, 0, 50, 50,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    const LRESULT closed = SendMessageW(closing, WM_CLOSE, 0, 0);
    probe::line("WM_CLOSE.default",
                probe::format("ret=%lld window=%s", static_cast<long long>(closed),
                              IsWindow(closing) ? "alive" : "destroyed"));
}

// Waits in GetMessageW for a message that satisfies done, dispatching the others; a watchdog
// thread posts WM_APP + 1 to the thread when the limit passes first.
struct Watchdog {
    DWORD thread;
    HANDLE stop;
};

DWORD WINAPI watchdog(void* parameter) {
    auto* dog = static_cast<Watchdog*>(parameter);
    if (WaitForSingleObject(dog->stop, kLimitMs) == WAIT_TIMEOUT)
        PostThreadMessageW(dog->thread, WM_APP + 1, 0, 0);
    return 0;
}

template <typename Done>
bool wait_in_get_message(const char* what, Done done, MSG& got) {
    Watchdog dog{GetCurrentThreadId(), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, watchdog, &dog, 0, nullptr);
    bool found = false;
    for (;;) {
        const BOOL result = GetMessageW(&got, nullptr, 0, 0);
        if (result <= 0)
            break;
        if (got.hwnd == nullptr && got.message == WM_APP + 1) {
            probe::line("timeout", what);
            break;
        }
        if (done(got)) {
            found = true;
            break;
        }
        TranslateMessage(&got);
        DispatchMessageW(&got);
    }
    SetEvent(dog.stop);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(dog.stop);
    return found;
}

void timers() {
    HWND window = CreateWindowExW(0, kClass, TEXT("Timers"), WS_POPUP, 0, 0, 50, 50, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    g_names.give(window, "timers");
    probe::line("SetTimer", probe::format("ret=%llu", static_cast<unsigned long long>(
                                                          SetTimer(window, 7, 10, nullptr))));
    MSG msg{};
    const bool got = wait_in_get_message(
        "WM_TIMER", [](const MSG& m) { return m.message == WM_TIMER; }, msg);
    if (got)
        probe::line("GetMessageW.WM_TIMER",
                    name(msg.hwnd) + probe::format(" id=%d lparam=%s", static_cast<int>(msg.wParam),
                                                   msg.lParam ? "proc" : "null"));
    probe::line("KillTimer", probe::ok(KillTimer(window, 7)));
    probe::line("KillTimer.again", probe::ok(KillTimer(window, 7)));
    probe::line("KillTimer.unknown", probe::ok(KillTimer(window, 99)));
    const UINT_PTR thread_timer = SetTimer(nullptr, 0, 10, nullptr);
    probe::line("SetTimer.thread", thread_timer ? "ret=id" : probe::result(0, true));
    const bool got_thread = wait_in_get_message(
        "WM_TIMER.thread", [](const MSG& m) { return m.message == WM_TIMER; }, msg);
    if (got_thread)
        probe::line("GetMessageW.WM_TIMER.thread",
                    name(msg.hwnd) + (msg.wParam == thread_timer ? " id=returned" : " id=other"));
    probe::line("KillTimer.thread", probe::ok(KillTimer(nullptr, thread_timer)));
    probe::line("SetTimer.bad_window",
                probe::result(static_cast<long long>(
                                  SetTimer(reinterpret_cast<HWND>(0x1234), 1, 10, nullptr)),
                              true));
    DestroyWindow(window);
}

void quit() {
    PostMessageW(nullptr, WM_APP, 9, 0);
    PostQuitMessage(3);
    PostMessageW(nullptr, WM_APP, 10, 0);
    MSG msg{};
    std::string seen;
    const BOOL result = [&] {
        for (;;) {
            const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
            if (r <= 0)
                return r;
            seen += probe::message_name(msg.message) +
                    probe::format("(%d) ", static_cast<int>(msg.wParam));
        }
    }();
    probe::line("GetMessageW.before_quit", seen);
    probe::line("GetMessageW.WM_QUIT",
                probe::format("ret=%d message=%s wparam=%d hwnd=%s", result,
                              probe::message_name(msg.message).c_str(),
                              static_cast<int>(msg.wParam), name(msg.hwnd).c_str()));
    MSG after{};
    probe::line("PeekMessageW.after_quit",
                PeekMessageW(&after, nullptr, 0, 0, PM_REMOVE)
                    ? probe::message_name(after.message) +
                          probe::format("(%d)", static_cast<int>(after.wParam))
                    : "empty");
}

}  // namespace

int wmain(int, WCHAR**) {
    g_hook = SetWindowsHookExW(WH_CBT, cbt_proc, nullptr, GetCurrentThreadId());
    probe::line("SetWindowsHookExW", g_hook ? "ret=hook" : probe::result(0, true));
    if (!register_classes())
        return 1;
    HWND top = nullptr, child1 = nullptr, child2 = nullptr, owned = nullptr;
    creation(top, child1, child2, owned);
    if (!top || !child1 || !child2 || !owned)
        return 1;
    showing(top, child1);
    geometry(top, child1, owned);
    popup_placement(top);
    longs(top, child1);
    relations(top, child1, child2, owned);
    state(top, child1, child2);
    text(child1);
    focus(top, child1, child2);
    icons(top, child1);
    help(top, child1);
    painting(top);
    monitor(top);
    destruction(top, child1, child2, owned);
    for (size_t i = 0; i < g_cbt.size(); ++i)
        probe::line(probe::format("cbt.%zu", i + 1).c_str(), g_cbt[i]);
    probe::line("cbt.count", probe::format("%zu", g_cbt.size()));
    probe::line("UnhookWindowsHookEx", probe::ok(UnhookWindowsHookEx(g_hook)));
    probe::line("UnhookWindowsHookEx.again", probe::ok(UnhookWindowsHookEx(g_hook)));
    timers();
    quit();
    return 0;
}
