// A conformance probe of the window class library's modal dialogs on the platform it runs on:
// which windows a thread's CBT hook is told of while a CDialog is created (the thread's default
// IME window among them), whether the dialog object is bound to its own window and OnInitDialog
// runs on it, where the dialog opens against the work area of its monitor, and whether a modal
// loop that waits for a message ends when another thread calls EndDialog (the plain function, and
// CDialog::EndDialog).
//
// Each line is "observed: ..." (what the platform does, printed to be read and compared) or
// "ok ..." / "FAIL ..." (what must hold on every platform); the exit code is the number of
// FAIL lines.
#include <afxwin.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLimitMs = 5000;  // for each wait of the probe: far more than any of them takes
const wchar_t* const kDialogCaption = L"Probe dialog";
const wchar_t* const kOwnerClass = L"ProbeOwner";
const wchar_t* const kMadeClass = L"ProbeMadeInTheHook";

int g_failures = 0;

void check(bool held, const std::wstring& what) {
    std::wprintf(L"%ls %ls\n", held ? L"ok  " : L"FAIL", what.c_str());
    if (!held)
        ++g_failures;
}

void observed(const std::wstring& what) {
    std::wprintf(L"observed: %ls\n", what.c_str());
}

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring rect_text(const RECT& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" to " +
           std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom);
}

// ---- the dialog template ----------------------------------------------------------------------

// A DLGTEMPLATE with no controls, at 0, 0 without a centring style (as the program's dialogs
// are), its caption after the empty menu and class.
struct DialogTemplate {
    DLGTEMPLATE header;
    WORD menu;
    WORD window_class;
    wchar_t caption[16];
};

const DialogTemplate* dialog_template() {
    static DialogTemplate t = [] {
        DialogTemplate d{};
        d.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        d.header.cx = 170;
        d.header.cy = 62;
        std::wcscpy(d.caption, kDialogCaption);
        return d;
    }();
    return &t;
}

// ---- what the thread's CBT hook is told of ----------------------------------------------------

// The probe's own hook, installed before DoModal installs the framework's: it is told of each
// window after the framework's hook.
thread_local HHOOK t_hook = nullptr;
thread_local std::vector<std::wstring>* t_created = nullptr;
thread_local bool t_dialog_seen = false;

LRESULT CALLBACK watch_creation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        std::wstring name = class_of(reinterpret_cast<HWND>(wParam));
        if (name == L"#32770")
            t_dialog_seen = true;
        if (t_created != nullptr)
            t_created->push_back(name);
    }
    return CallNextHookEx(t_hook, code, wParam, lParam);
}

std::wstring joined(const std::vector<std::wstring>& names) {
    std::wstring out;
    for (const auto& n : names)
        out += (out.empty() ? L"" : L", ") + n;
    return out.empty() ? L"(none)" : out;
}

// ---- the owner, which may make a window in the framework's hook's path ------------------------

// What the owner makes when it is disabled before the dialog exists (as Wine's dialog manager
// disables a modal dialog's owner before creating the dialog): a window of the IME class, or a
// plain one, or nothing.
enum class Inject { nothing, ime_window, plain_window };

thread_local Inject t_inject = Inject::nothing;
thread_local HWND t_injected = nullptr;
thread_local bool t_idle = false;  // WM_ENTERIDLE came: the dialog's queue was empty

LRESULT CALLBACK owner_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && !wParam && !t_dialog_seen && t_injected == nullptr &&
        t_inject != Inject::nothing) {
        t_injected = CreateWindowExW(0, t_inject == Inject::ime_window ? L"IME" : kMadeClass,
                                     L"made in the hook's path", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, nullptr, nullptr);
    }
    if (message == WM_ENTERIDLE)
        t_idle = true;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void register_classes() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = kOwnerClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kMadeClass;
    RegisterClassW(&wc);
}

// ---- the dialog object ------------------------------------------------------------------------

class ProbeDialog : public CDialog {
public:
    explicit ProbeDialog(CWnd* parent) { InitModalIndirect(&dialog_template()->header, parent); }

    HWND init_window = nullptr;  // m_hWnd in OnInitDialog
    std::wstring init_class;
    int init_calls = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ++init_calls;
        init_window = m_hWnd;
        init_class = class_of(m_hWnd);
        return TRUE;
    }
};

// ---- a scenario on a thread of its own --------------------------------------------------------

struct Scenario {
    const wchar_t* name;
    bool owned;
    Inject inject;
    // Set by the scenario's thread.
    std::vector<std::wstring> created;
    HWND injected = nullptr;
    ProbeDialog* dialog = nullptr;
    INT_PTR result = 0;
    int init_calls = 0;
    HWND init_window = nullptr;
    std::wstring init_class;
    HANDLE dialog_made = nullptr;  // the dialog object exists
    HANDLE done = nullptr;         // DoModal has returned
};

DWORD WINAPI run_scenario(LPVOID param) {
    auto* s = static_cast<Scenario*>(param);
    t_inject = s->inject;
    t_injected = nullptr;
    t_dialog_seen = false;
    t_created = &s->created;
    HWND owner_hwnd = nullptr;
    CWnd owner;
    if (s->owned) {
        owner_hwnd =
            CreateWindowExW(0, kOwnerClass, L"Probe owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                            100, 600, 400, nullptr, nullptr, nullptr, nullptr);
        owner.Attach(owner_hwnd);
    }
    t_hook = SetWindowsHookExW(WH_CBT, watch_creation, nullptr, GetCurrentThreadId());
    {
        ProbeDialog dlg(s->owned ? &owner : nullptr);
        s->dialog = &dlg;
        SetEvent(s->dialog_made);
        s->result = dlg.DoModal();
        s->init_calls = dlg.init_calls;
        s->init_window = dlg.init_window;
        s->init_class = dlg.init_class;
        s->dialog = nullptr;
    }
    UnhookWindowsHookEx(t_hook);
    t_created = nullptr;
    s->injected = t_injected;
    if (t_injected != nullptr)
        DestroyWindow(t_injected);
    if (owner_hwnd != nullptr) {
        owner.Detach();
        DestroyWindow(owner_hwnd);
    }
    SetEvent(s->done);
    return 0;
}

// Waits until the condition holds or the limit passes.
template <class Condition>
bool wait_for(Condition condition) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > kLimitMs)
            return false;
        Sleep(5);
    }
    return true;
}

HWND wait_for_dialog(DWORD thread) {
    HWND found = nullptr;
    wait_for([&] {
        found = FindWindowW(L"#32770", kDialogCaption);
        return found != nullptr && GetWindowThreadProcessId(found, nullptr) == thread &&
               IsWindowVisible(found);
    });
    return found;
}

void binding_scenario(const wchar_t* name, bool owned, Inject inject) {
    Scenario s{};
    s.name = name;
    s.owned = owned;
    s.inject = inject;
    s.dialog_made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD thread_id = 0;
    HANDLE thread = CreateThread(nullptr, 0, run_scenario, &s, 0, &thread_id);
    const std::wstring prefix = std::wstring(name) + L": ";

    // The dialog is shown once WM_INITDIALOG is over: whatever was bound is bound by then.
    HWND dlg = wait_for_dialog(thread_id);
    RECT shown{};
    if (dlg != nullptr)
        GetWindowRect(dlg, &shown);
    if (dlg != nullptr)
        EndDialog(dlg, 3);
    if (dlg != nullptr)
        PostMessageW(dlg, WM_NULL, 0, 0);
    WaitForSingleObject(s.done, kLimitMs);
    WaitForSingleObject(thread, kLimitMs);

    observed(prefix + L"the CBT hook was told of " + joined(s.created));
    if (inject != Inject::nothing) {
        observed(prefix + (s.injected != nullptr
                               ? L"the owner made a window while it was disabled, before the dialog"
                               : L"no window was made before the dialog (the owner was disabled "
                                 L"after the dialog was created, or not at all)"));
    }
    check(dlg != nullptr, prefix + L"the dialog was shown");
    check(s.result == 3, prefix + L"DoModal returned EndDialog's result");
    check(s.init_calls == 1 && s.init_window == dlg && s.init_class == L"#32770",
          prefix + L"OnInitDialog ran once, on the dialog (" + s.init_class + L")");

    if (!owned && dlg != nullptr) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(dlg, MONITOR_DEFAULTTONEAREST), &monitor);
        RECT work = monitor.rcWork;
        const LONG w = shown.right - shown.left, h = shown.bottom - shown.top;
        const LONG x = work.left + ((work.right - work.left) - w) / 2;
        const LONG y = work.top + ((work.bottom - work.top) - h) / 2;
        observed(prefix + L"monitor " + rect_text(monitor.rcMonitor) + L", work area " +
                 rect_text(work) + L", dialog at " + rect_text(shown));
        check(shown.left == x && shown.top == y,
              prefix + L"the dialog opened centred in its monitor's work area");
    }
    CloseHandle(thread);
    CloseHandle(s.dialog_made);
    CloseHandle(s.done);
}

// ---- EndDialog from another thread while the dialog's thread waits ----------------------------

struct EndScenario {
    bool framework;  // CDialog::EndDialog, else the plain function
    HWND owner = nullptr;
    HWND dialog = nullptr;
    ProbeDialog* object = nullptr;
    std::atomic<bool> idle{false};
    HANDLE done = nullptr;
    INT_PTR result = 0;
};

INT_PTR CALLBACK plain_dialog_proc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

thread_local EndScenario* t_end = nullptr;

LRESULT CALLBACK idle_owner_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && t_end != nullptr)
        t_end->idle = true;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD WINAPI run_end_scenario(LPVOID param) {
    auto* s = static_cast<EndScenario*>(param);
    t_end = s;
    WNDCLASSW wc{};
    wc.lpfnWndProc = idle_owner_proc;
    wc.lpszClassName = L"ProbeIdleOwner";
    RegisterClassW(&wc);
    s->owner =
        CreateWindowExW(0, L"ProbeIdleOwner", L"Probe owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                        100, 600, 400, nullptr, nullptr, nullptr, nullptr);
    if (s->framework) {
        CWnd owner;
        owner.Attach(s->owner);
        {
            ProbeDialog dlg(&owner);
            s->object = &dlg;
            s->result = dlg.DoModal();
            s->object = nullptr;
        }
        owner.Detach();
    } else {
        s->result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog_template()->header,
                                            s->owner, plain_dialog_proc, 0);
    }
    DestroyWindow(s->owner);
    t_end = nullptr;
    SetEvent(s->done);
    return 0;
}

void end_dialog_scenario(bool framework) {
    EndScenario s{};
    s.framework = framework;
    s.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD thread_id = 0;
    HANDLE thread = CreateThread(nullptr, 0, run_end_scenario, &s, 0, &thread_id);
    const std::wstring name =
        framework ? L"CDialog::EndDialog from another thread" : L"EndDialog from another thread";

    HWND dlg = wait_for_dialog(thread_id);
    // The queue was empty (WM_ENTERIDLE); once a sent message is answered the dialog's thread
    // waits in its loop again.
    const bool idle = wait_for([&] { return s.idle.load(); });
    DWORD_PTR answer = 0;
    if (dlg != nullptr)
        SendMessageTimeoutW(dlg, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &answer);
    bool ended = false;
    if (dlg != nullptr) {
        if (framework)
            s.object->EndDialog(7);
        else
            EndDialog(dlg, 7);
        ended = WaitForSingleObject(s.done, kLimitMs) == WAIT_OBJECT_0;
        if (!ended)
            PostMessageW(dlg, WM_NULL, 0, 0);  // the loop sees the mark with this message
    }
    WaitForSingleObject(s.done, kLimitMs);
    WaitForSingleObject(thread, kLimitMs);

    observed(name + L": WM_ENTERIDLE " + (idle ? L"came" : L"did not come") +
             L"; the waiting dialog " + (ended ? L"ended at once" : L"went on waiting") +
             L" (within " + std::to_wstring(kLimitMs) + L" ms)");
    check(dlg != nullptr && s.result == 7, name + L": DoModal returned EndDialog's result");
    if (framework)
        check(ended, name + L": the dialog ended while its thread had no other message");
    CloseHandle(thread);
    CloseHandle(s.done);
}

}  // namespace

int wmain() {
    AfxWinInit(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
    register_classes();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    observed(L"screen " + std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L" by " +
             std::to_wstring(GetSystemMetrics(SM_CYSCREEN)) + L", SPI_GETWORKAREA " +
             rect_text(work));

    binding_scenario(L"the thread's first window", false, Inject::nothing);
    binding_scenario(L"an IME window in the hook's path", true, Inject::ime_window);
    binding_scenario(L"a plain window in the hook's path", true, Inject::plain_window);
    end_dialog_scenario(false);
    end_dialog_scenario(true);

    std::wprintf(L"%ls\n", g_failures == 0 ? L"every check held" : L"some checks failed");
    return g_failures;
}
