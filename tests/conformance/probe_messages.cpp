// Messages between threads, as the program's worker and its dialog exchange them: a send to a
// window of another thread (handled only when that thread looks at its queue, a nested send back
// while the sender waits), posted and thread messages against a sent one, the end of a thread's
// GetMessageW loop, a thread's windows after it ends; WM_DEVICECHANGE sent from another thread,
// SendDlgItemMessageW, TranslateMessage, and MapDialogRect in a dialog of the probe's own.
#include <windows.h>
#include <dbt.h>

#include <atomic>
#include <string>
#include <vector>

#include "probe.h"

namespace {

const WCHAR kClass[] = TEXT("VelmoraProbeMessages");
constexpr DWORD kLimitMs = 10000;

probe::Names g_names;
CRITICAL_SECTION g_lock;
std::vector<std::string> g_events;  // what the window procedures saw, in order, both threads
HWND g_main = nullptr;
HWND g_worker = nullptr;
DWORD g_main_thread = 0;
HANDLE g_ready = nullptr;             // the worker's window exists
HANDLE g_posted = nullptr;            // the probe has posted the worker its messages
HANDLE g_posts_handled = nullptr;     // the worker has handled the last of those posts
std::atomic<long> g_sent_handled{0};  // the worker has handled the helper's send
std::string g_worker_before;  // whether that send was handled before the worker's GetMessageW
std::string g_worker_quit;    // the worker's GetMessageW result for WM_QUIT
std::atomic<long> g_device_changes{0};
std::string g_device_seen;

void event(const std::string& text) {
    EnterCriticalSection(&g_lock);
    g_events.push_back(text);
    LeaveCriticalSection(&g_lock);
}

std::string thread_name() {
    return GetCurrentThreadId() == g_main_thread ? "main" : "other";
}

std::string name(HWND window) {
    if (window == g_main)
        return "main";
    if (window == g_worker)
        return "worker";
    return g_names.name(window, "hwnd");
}

std::string describe(HWND window, UINT message, WPARAM wparam) {
    std::string text = name(window) + " ";
    if (message > WM_APP && message < WM_APP + 16)
        text += probe::format("WM_APP+%u", message - WM_APP);
    else
        text += probe::message_name(message);
    return text + probe::format("(%d)", static_cast<int>(wparam));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const bool ours = message == WM_NULL || (message >= WM_APP && message < WM_APP + 16);
    if (ours)
        event(describe(window, message, wparam) + " on=" + thread_name() +
              (InSendMessage() ? " sent" : " direct_or_posted"));
    if (message == WM_NULL && wparam == 3 && window == g_worker)
        SetEvent(g_posts_handled);
    switch (message) {
        case WM_APP + 5:
            g_sent_handled = 1;
            return 50;
        case WM_APP + 6: {
            // While the main thread waits for this answer it handles a send back.
            const LRESULT back = SendMessageW(g_main, WM_APP + 7, 0, 0);
            return 600 + back;
        }
        case WM_APP + 7:
            return 7;
        case WM_APP + 8:
            return InSendMessage() ? 81 : 80;
        case WM_APP + 9:
            PostQuitMessage(4);
            return 0;
        case WM_DEVICECHANGE: {
            std::string seen = probe::format("event=0x%04x", static_cast<unsigned>(wparam));
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam);
            if (header != nullptr)
                seen += probe::format(" size=%lu type=%lu",
                                      static_cast<unsigned long>(header->dbch_size),
                                      static_cast<unsigned long>(header->dbch_devicetype));
            seen += " on=" + thread_name() + (InSendMessage() ? " sent" : " not_sent");
            g_device_seen = seen;
            ++g_device_changes;
            return TRUE;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND create_window(const WCHAR* text) {
    return CreateWindowExW(0, kClass, text, WS_OVERLAPPED, 0, 0, 100, 80, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Waits until the thread has a sent message in its queue, without handling it.
bool wait_for_sent_message() {
    const DWORD start = GetTickCount();
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kLimitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kLimitMs - elapsed, QS_SENDMESSAGE);
    }
    return true;
}

DWORD WINAPI worker(void*) {
    g_worker = create_window(TEXT("Worker"));
    SetEvent(g_ready);
    if (!g_worker)
        return 1;
    if (WaitForSingleObject(g_posted, kLimitMs) != WAIT_OBJECT_0) {
        g_worker_before = "timeout: the probe's posts";
        return 1;
    }
    if (!wait_for_sent_message()) {
        g_worker_before = "timeout: the helper's send";
    } else {
        g_worker_before = probe::format("queued=1 handled=%ld", g_sent_handled.load());
    }
    MSG msg{};
    BOOL result;
    while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (msg.hwnd == nullptr)
            event(describe(nullptr, msg.message, msg.wParam) + " thread_message");
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    g_worker_quit =
        probe::format("ret=%d message=%s wparam=%d", result,
                      probe::message_name(msg.message).c_str(), static_cast<int>(msg.wParam));
    return 0;
}

struct Send {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
};

DWORD WINAPI sender(void* parameter) {
    auto* send = static_cast<Send*>(parameter);
    send->result = SendMessageW(send->window, send->message, send->wparam, send->lparam);
    return 0;
}

// Handles the thread's messages until done() holds; false, with a line, when the limit passes.
template <typename Done>
bool pump_until(const char* what, Done done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            break;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kLimitMs) {
            probe::line("timeout", what);
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kLimitMs - elapsed, QS_ALLINPUT);
    }
    return true;
}

bool join(HANDLE thread, const char* what) {
    const bool ended = WaitForSingleObject(thread, kLimitMs) == WAIT_OBJECT_0;
    if (!ended)
        probe::line("timeout", what);
    CloseHandle(thread);
    return ended;
}

void print_events(const char* phase) {
    EnterCriticalSection(&g_lock);
    std::vector<std::string> events;
    events.swap(g_events);
    LeaveCriticalSection(&g_lock);
    for (size_t i = 0; i < events.size(); ++i)
        probe::line(probe::format("%s.msg.%zu", phase, i + 1).c_str(), events[i]);
    probe::line(probe::format("%s.msg.count", phase).c_str(), probe::format("%zu", events.size()));
}

void same_thread(HWND item) {
    probe::line(
        "SendMessageW.same_thread",
        probe::format("ret=%lld", static_cast<long long>(SendMessageW(g_main, WM_APP + 8, 1, 0))));
    SetLastError(0);
    probe::line("SendDlgItemMessageW.settext",
                probe::format("ret=%lld", static_cast<long long>(SendDlgItemMessageW(
                                              g_main, 100, WM_SETTEXT, 0,
                                              reinterpret_cast<LPARAM>(TEXT("Item text"))))));
    WCHAR text[32] = {0};
    GetWindowTextW(item, text, 32);
    probe::line("SendDlgItemMessageW.text", probe::quote(text));
    probe::line("SendDlgItemMessageW.app",
                probe::format("ret=%lld", static_cast<long long>(
                                              SendDlgItemMessageW(g_main, 100, WM_APP + 8, 0, 0))));
    SetLastError(0);
    const LRESULT missing = SendDlgItemMessageW(g_main, 999, WM_APP + 8, 0, 0);
    probe::line("SendDlgItemMessageW.unknown_id",
                probe::format("ret=%lld err=0x%lx", static_cast<long long>(missing),
                              static_cast<unsigned long>(GetLastError())));
    print_events("same_thread");
}

void posted_against_sent() {
    PostMessageW(g_worker, WM_APP + 3, 1, 0);
    PostThreadMessageW(GetWindowThreadProcessId(g_worker, nullptr), WM_APP + 4, 2, 0);
    PostMessageW(g_worker, WM_NULL, 3, 0);
    Send send{g_worker, WM_APP + 5, 4, 0, -1};
    HANDLE helper = CreateThread(nullptr, 0, sender, &send, 0, nullptr);
    SetEvent(g_posted);
    if (join(helper, "the helper's send to the worker"))
        probe::line("SendMessageW.other_thread",
                    probe::format("ret=%lld", static_cast<long long>(send.result)));
    // The worker handles the posts after the send; a send of our own once they are through.
    if (WaitForSingleObject(g_posts_handled, kLimitMs) != WAIT_OBJECT_0)
        probe::line("timeout", "the worker's posts");
    probe::line("SendMessageW.after_posts",
                probe::format("ret=%lld",
                              static_cast<long long>(SendMessageW(g_worker, WM_APP + 8, 5, 0))));
    probe::line("worker.before_GetMessageW", g_worker_before);
    print_events("posted");
}

void nested() {
    const LRESULT answer = SendMessageW(g_worker, WM_APP + 6, 6, 0);
    probe::line("SendMessageW.nested", probe::format("ret=%lld", static_cast<long long>(answer)));
    print_events("nested");
}

void device_change() {
    DEV_BROADCAST_HDR header{};
    header.dbch_size = sizeof header;
    header.dbch_devicetype = DBT_DEVTYP_PORT;
    Send send{g_main, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&header), -1};
    HANDLE helper = CreateThread(nullptr, 0, sender, &send, 0, nullptr);
    pump_until("WM_DEVICECHANGE", [] { return g_device_changes.load() > 0; });
    if (join(helper, "the WM_DEVICECHANGE send"))
        probe::line("WM_DEVICECHANGE.result",
                    probe::format("ret=%lld", static_cast<long long>(send.result)));
    probe::line("WM_DEVICECHANGE.seen", g_device_seen);
    probe::line("WM_DEVICECHANGE.default.nodes",
                probe::format("ret=%lld", static_cast<long long>(DefWindowProcW(
                                              g_main, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0))));
    probe::line("WM_DEVICECHANGE.default.arrival",
                probe::format("ret=%lld", static_cast<long long>(DefWindowProcW(
                                              g_main, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                              reinterpret_cast<LPARAM>(&header)))));
    print_events("device_change");
}

void translate() {
    PostMessageW(g_main, WM_KEYDOWN, 'A', 0x001E0001);
    MSG msg{};
    std::string seen;
    if (PeekMessageW(&msg, g_main, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        probe::line("TranslateMessage.keydown",
                    probe::format("ret=%d", TranslateMessage(&msg) ? 1 : 0));
        DispatchMessageW(&msg);
        MSG next{};
        if (PeekMessageW(&next, g_main, 0, 0, PM_REMOVE))
            seen = probe::message_name(next.message) +
                   probe::format(" 0x%x", static_cast<unsigned>(next.wParam));
        else
            seen = "none";
    } else {
        seen = "keydown not posted";
    }
    probe::line("TranslateMessage.next", seen);
    MSG other{};
    other.hwnd = g_main;
    other.message = WM_APP;
    probe::line("TranslateMessage.other",
                probe::format("ret=%d", TranslateMessage(&other) ? 1 : 0));
    probe::line("DispatchMessageW.ret",
                probe::format("ret=%lld", static_cast<long long>(DispatchMessageW(&other))));
    print_events("translate");
}

void ending(HANDLE thread) {
    const DWORD worker_thread = GetWindowThreadProcessId(g_worker, nullptr);
    PostMessageW(g_worker, WM_APP + 9, 0, 0);
    if (!join(thread, "the worker's end"))
        return;
    probe::line("worker.GetMessageW.WM_QUIT", g_worker_quit);
    probe::line("IsWindow.worker_ended", probe::format("%d", IsWindow(g_worker) ? 1 : 0));
    SetLastError(0);
    probe::line("SendMessageW.ended",
                probe::result(SendMessageW(g_worker, WM_APP + 8, 0, 0), true));
    probe::line("PostMessageW.ended", probe::ok(PostMessageW(g_worker, WM_APP, 0, 0)));
    probe::line("PostThreadMessageW.ended",
                probe::ok(PostThreadMessageW(worker_thread, WM_APP, 0, 0)));
    probe::line("PostMessageW.null", probe::ok(PostMessageW(nullptr, WM_APP + 10, 0, 0)));
    MSG msg{};
    const BOOL got = PeekMessageW(&msg, nullptr, WM_APP + 10, WM_APP + 10, PM_REMOVE);
    probe::line("PostMessageW.null.arrived",
                got ? "thread_message hwnd=" + name(msg.hwnd) : "none");
    print_events("ending");
}

// A dialog template in memory: a pop-up dialog with the shell font and no controls.
INT_PTR CALLBACK dialog_proc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

void map_dialog_rect() {
    alignas(4) WORD words[64] = {0};
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words);
    dialog->style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    dialog->cx = 100;
    dialog->cy = 50;
    WORD* p = reinterpret_cast<WORD*>(dialog + 1);
    *p++ = 0;  // no menu
    *p++ = 0;  // the dialog class
    *p++ = 0;  // no title
    *p++ = 8;  // point size
    for (const WCHAR* c = TEXT("MS Shell Dlg"); *c; ++c)
        *p++ = static_cast<WORD>(*c);
    *p++ = 0;
    HWND window =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog, nullptr, dialog_proc, 0);
    probe::line("CreateDialogIndirectParamW", window ? "ret=dialog" : probe::result(0, true));
    if (!window)
        return;
    RECT units{0, 0, 4, 8};
    const BOOL mapped = MapDialogRect(window, &units);
    probe::line("MapDialogRect", probe::ok(mapped));
    probe::line("MapDialogRect.positive",
                units.right > 0 && units.bottom > units.right
                    ? "cx>0 cy>cx"
                    : probe::format("%ld,%ld", static_cast<long>(units.right),
                                    static_cast<long>(units.bottom)));
    RECT client{};
    GetClientRect(window, &client);
    RECT whole{0, 0, 100, 50};
    MapDialogRect(window, &whole);
    probe::line("MapDialogRect.client", client.right == whole.right && client.bottom == whole.bottom
                                            ? "template_size"
                                            : "other");
    RECT not_dialog{0, 0, 4, 8};
    SetLastError(0);
    const BOOL on_window = MapDialogRect(g_main, &not_dialog);
    probe::line("MapDialogRect.not_dialog", probe::format("ret=%d rect=%ld,%ld", on_window ? 1 : 0,
                                                          static_cast<long>(not_dialog.right),
                                                          static_cast<long>(not_dialog.bottom)));
    DestroyWindow(window);
}

}  // namespace

int wmain(int, WCHAR**) {
    InitializeCriticalSection(&g_lock);
    g_main_thread = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    if (!RegisterClassW(&wc)) {
        probe::line("RegisterClassW", probe::result(0, true));
        return 1;
    }
    g_main = create_window(TEXT("Main"));
    HWND item = CreateWindowExW(0, kClass, TEXT(""), WS_CHILD, 0, 0, 10, 10, g_main,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)),
                                GetModuleHandleW(nullptr), nullptr);
    g_names.give(item, "item");
    g_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_posted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_posts_handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (WaitForSingleObject(g_ready, kLimitMs) != WAIT_OBJECT_0 || !g_worker) {
        probe::line("timeout", "the worker's window");
        return 1;
    }
    DWORD process = 0;
    probe::line("GetWindowThreadProcessId.worker",
                GetWindowThreadProcessId(g_worker, &process) != GetCurrentThreadId() &&
                        process == GetCurrentProcessId()
                    ? "other_thread this_process"
                    : "wrong");
    same_thread(item);
    posted_against_sent();
    nested();
    device_change();
    translate();
    map_dialog_rect();
    ending(thread);
    DestroyWindow(g_main);
    CloseHandle(g_ready);
    CloseHandle(g_posted);
    CloseHandle(g_posts_handled);
    DeleteCriticalSection(&g_lock);
    return 0;
}
