// What a person sees of a running program, sampled from outside.
#include "watch.h"

#include <commctrl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <iterator>

#include "icons.h"
#include "text.h"

namespace wine_tools {
namespace {

constexpr DWORD kSampleMs = 5;
// The control answers a reading within this, or it is read again at a later sample.
constexpr UINT kReadLimitMs = 10000;

struct WindowList {
    DWORD process_id;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect_window(HWND window, LPARAM data) {
    auto* list = reinterpret_cast<WindowList*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == list->process_id)
        list->windows.push_back(window);
    return TRUE;
}

BOOL CALLBACK collect_child(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// Layout of the start-up parameters of a process, as the native API keeps them (x86-64).
constexpr size_t kParametersOffset = 0x20;   // in the process environment block
constexpr size_t kCommandLineOffset = 0x70;  // UNICODE_STRING
constexpr size_t kWindowFlagsOffset = 0xA4;
constexpr size_t kShowWindowOffset = 0xA8;

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The command line and the show setting a process was started with, when its start-up
// parameters have a command line (not the zeros of parameters still being built).
void read_start_parameters(HANDLE process, SeenProcess& seen) {
    static auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (!query)
        return;
    PROCESS_BASIC_INFORMATION basic = {};
    if (query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return;
    const char* peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
    const char* parameters = nullptr;
    if (!peb || !read_remote(process, peb + kParametersOffset, parameters) || !parameters)
        return;
    UNICODE_STRING line = {};
    if (!read_remote(process, parameters + kCommandLineOffset, line) || !line.Buffer ||
        line.Length == 0)
        return;
    std::wstring text(line.Length / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, line.Buffer, text.data(), line.Length, &read) ||
        read != line.Length || text.find(L'\0') != std::wstring::npos)
        return;
    ULONG window_flags = 0;
    ULONG show = 0;
    if (!read_remote(process, parameters + kWindowFlagsOffset, window_flags) ||
        !read_remote(process, parameters + kShowWindowOffset, show))
        return;
    seen.command_line = std::move(text);
    seen.hidden = (window_flags & STARTF_USESHOWWINDOW) != 0 && show == SW_HIDE;
}

// Wine's desktop process, explorer.exe of the system directory started with "/desktop" (or
// "/desktop=NAME"). Wine starts it from within whichever process first asks for a desktop's window
// while the desktop has none, the program included; it is Wine's own, not the program's.
bool is_wine_desktop(const SeenProcess& process) {
    wchar_t system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (!process.command_line || length == 0 || length >= MAX_PATH ||
        _wcsicmp(process.path.c_str(), (std::wstring(system, length) + L"\\explorer.exe").c_str()))
        return false;
    const std::wstring& line = *process.command_line;
    size_t at = line.rfind(L'"', 0) == 0 ? line.find(L'"', 1) : line.find(L' ');
    if (at == std::wstring::npos)
        return false;
    at = line.find_first_not_of(L' ', at + 1);
    const std::wstring option = L"/desktop";
    if (at == std::wstring::npos || _wcsnicmp(line.c_str() + at, option.c_str(), option.size()))
        return false;
    wchar_t next = line.c_str()[at + option.size()];
    return next == L'\0' || next == L' ' || next == L'=';
}

// The threads of a process but one, suspended while this lives. Those that use windows (those
// with a message queue) are known to have stopped (GetThreadContext waits for that); the others
// are not waited for (a thread that has been made but has not started yet would never answer
// GetThreadContext), so one of them may still finish the call it was in, and when it has become
// a thread with a queue meanwhile it may have sent a message before it stopped.
class HeldThreads {
public:
    HeldThreads(DWORD process_id, DWORD except) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more;
             more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != process_id || entry.th32ThreadID == except)
                continue;
            HANDLE thread =
                OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
            if (!thread)
                continue;
            if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
                CloseHandle(thread);
                continue;
            }
            threads_.push_back(thread);
            if (has_queue(entry.th32ThreadID)) {
                CONTEXT context = {};
                context.ContextFlags = CONTEXT_CONTROL;
                GetThreadContext(thread, &context);
            } else {
                without_queue_.push_back(entry.th32ThreadID);
            }
        }
        CloseHandle(snapshot);
    }
    ~HeldThreads() {
        for (HANDLE thread : threads_) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    HeldThreads(const HeldThreads&) = delete;
    HeldThreads& operator=(const HeldThreads&) = delete;

    // Whether a thread held without a message queue has one now.
    bool one_gained_a_queue() const {
        return std::any_of(without_queue_.begin(), without_queue_.end(), has_queue);
    }

private:
    static bool has_queue(DWORD thread) {
        GUITHREADINFO gui = {};
        gui.cbSize = sizeof(gui);
        return GetGUIThreadInfo(thread, &gui) != FALSE;
    }

    std::vector<HANDLE> threads_;
    std::vector<DWORD> without_queue_;
};

// A program that a person starts has the foreground, and so has each window it shows next: the
// window a person types into is the active one, drawn with the active caption. Wine makes a
// window the foreground on request from another process; when the window already was its
// thread's active window it is not told again (WM_NCACTIVATE) and its caption stays drawn as
// inactive, so it is told here, once it is both.
void bring_to_foreground(HWND window) {
    if (!SetForegroundWindow(window) || GetForegroundWindow() != window)
        return;
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
        info.hwndActive == window)
        send(window, WM_NCACTIVATE, TRUE, 0, kReadLimitMs);
}

}  // namespace

Watch::Watch(HANDLE process, DWORD process_id, long long start_ms, std::wstring app_name,
             std::filesystem::path shots)
    : process_(process),
      process_id_(process_id),
      start_ms_(start_ms),
      app_name_(std::move(app_name)),
      shots_(std::move(shots)),
      thread_([this] { loop(); }) {}

Watch::~Watch() {
    stop();
}

void Watch::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Watch::set_main_thread(DWORD thread) {
    std::lock_guard lock(mutex_);
    main_thread_ = thread;
}

DWORD Watch::main_thread() const {
    std::lock_guard lock(mutex_);
    return main_thread_;
}

long long Watch::elapsed_ms() const {
    return now_ms() - start_ms_;
}

HWND Watch::dialog() const {
    std::lock_guard lock(mutex_);
    return dialog_;
}

HWND Watch::message_box() const {
    std::lock_guard lock(mutex_);
    return box_;
}

std::vector<HWND> Watch::shown_windows() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

bool Watch::is_shown(HWND window) const {
    std::lock_guard lock(mutex_);
    return std::find(shown_.begin(), shown_.end(), window) != shown_.end();
}

std::vector<SeenWindow> Watch::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

std::vector<SeenPosition> Watch::positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
}

std::optional<std::pair<int, int>> Watch::range() const {
    std::lock_guard lock(mutex_);
    return range_;
}

std::vector<std::pair<int, bool>> Watch::buttons() const {
    std::lock_guard lock(mutex_);
    return buttons_;
}

std::vector<SeenMessageBox> Watch::message_boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<SeenProcess> Watch::processes() const {
    std::lock_guard lock(mutex_);
    std::vector<SeenProcess> started;
    std::copy_if(processes_.begin(), processes_.end(), std::back_inserter(started),
                 [](const SeenProcess& process) { return !is_wine_desktop(process); });
    return started;
}

std::vector<std::wstring> Watch::system_menu() const {
    std::lock_guard lock(mutex_);
    return system_menu_;
}

std::optional<std::wstring> Watch::log_text() const {
    std::lock_guard lock(mutex_);
    return log_text_;
}

std::vector<ColoredRun> Watch::log_runs() const {
    std::lock_guard lock(mutex_);
    return log_runs_;
}

void Watch::loop() {
    while (!stopping_) {
        sample();
        ++samples_;
        Sleep(kSampleMs);
    }
}

bool Watch::wait_for_sample(long long limit_ms) const {
    // The sample under way may have begun before the call; the one after it has not.
    unsigned long long wanted = samples_ + 2;
    long long start = now_ms();
    while (samples_ < wanted) {
        if (stopping_ || now_ms() - start > limit_ms)
            return false;
        Sleep(1);
    }
    return true;
}

void Watch::sample() {
    sample_windows();
    if (HWND main = dialog()) {
        sample_dialog(main);
        sample_log(main);
    }
    if (HWND box = message_box())
        sample_box(box);
    sample_processes();
}

SeenMessageBox Watch::read_message_box(HWND box) {
    SeenMessageBox seen;
    seen.hwnd = box;
    seen.caption = window_text(box);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.thread = GetWindowThreadProcessId(box, nullptr);
    seen.t_ms = elapsed_ms();
    std::vector<HWND> children;
    EnumChildWindows(box, collect_child, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        std::wstring kind = class_name(child);
        if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            LONG style = GetWindowLongW(child, GWL_STYLE);
            if ((style & SS_TYPEMASK) == SS_ICON) {
                seen.icon_control = child;
                auto icon = send(child, STM_GETICON, 0, 0);
                if (icon)
                    seen.type = standard_icon(reinterpret_cast<HICON>(*icon));
            } else {
                std::wstring text = window_text(child);
                if (text.size() > seen.text.size())
                    seen.text = text;
            }
        } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && GetDlgCtrlID(child) != IDOK &&
                   IsWindowVisible(child)) {
            seen.only_ok = false;
        }
    }
    if (!seen.only_ok)
        seen.type.reset();  // other buttons than OK: the box's type is not MB_OK
    return seen;
}

bool Watch::box_read(HWND box) const {
    std::lock_guard lock(mutex_);
    return std::any_of(boxes_.begin(), boxes_.end(), [&](const SeenMessageBox& seen) {
        return seen.hwnd == box && seen.complete;
    });
}

// A box shown now is read again until it has been read whole: its texts are set after it is
// made, and its icon is told from the screen once it is drawn.
void Watch::sample_box(HWND box) {
    if (box_read(box))
        return;
    SeenMessageBox again = read_message_box(box);
    bool icon_wanted = !again.type && again.only_ok && again.icon_control && !shots_.empty();
    if (icon_wanted && !again.text.empty()) {
        RedrawWindow(box, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        again.type = shown_standard_icon(shots_, again.icon_control);
        icon_wanted = !again.type;
    }
    again.complete = !again.text.empty() && !icon_wanted;
    if (!IsWindowVisible(box))
        return;  // answered meanwhile: what was read may be of a box going away
    std::lock_guard lock(mutex_);
    for (auto& seen : boxes_) {
        if (seen.hwnd == box) {
            again.t_ms = seen.t_ms;
            seen = std::move(again);
        }
    }
}

void Watch::sample_windows() {
    WindowList list{process_id_, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&list));
    DWORD main_thread = this->main_thread();
    std::vector<HWND> shown;
    HWND box = nullptr;
    HWND main = dialog();
    HWND newest = nullptr;
    for (HWND window : list.windows) {
        if (!IsWindowVisible(window) || class_name(window) != L"#32770")
            continue;
        shown.push_back(window);
        // A window may be shown before its caption is set: it is read again until it has one.
        std::wstring caption;
        bool listed_box = false;
        {
            std::lock_guard lock(mutex_);
            auto seen = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const SeenWindow& w) { return w.hwnd == window; });
            if (seen == windows_.end()) {
                newest = window;
                windows_.push_back({window,
                                    L"#32770",
                                    {},
                                    GetWindowThreadProcessId(window, nullptr),
                                    elapsed_ms()});
                seen = windows_.end() - 1;
            }
            caption = seen->caption;
            for (const auto& seen_box : boxes_)
                listed_box = listed_box || seen_box.hwnd == window;
        }
        if (caption.empty()) {
            caption = window_text(window);
            std::lock_guard lock(mutex_);
            for (auto& seen : windows_) {
                if (seen.hwnd == window)
                    seen.caption = caption;
            }
        }
        if (caption != app_name_)
            continue;
        if (!main && GetWindowThreadProcessId(window, nullptr) == main_thread) {
            main = window;
            std::lock_guard lock(mutex_);
            dialog_ = window;
        } else if (window != main) {
            // The program's message boxes bear the application's name as their caption.
            if (!listed_box) {
                SeenMessageBox message = read_message_box(window);
                std::lock_guard lock(mutex_);
                boxes_.push_back(std::move(message));
            }
            box = window;
        }
    }
    if (newest)
        bring_to_foreground(newest);
    std::lock_guard lock(mutex_);
    shown_ = std::move(shown);
    box_ = box;
}

void Watch::sample_dialog(HWND dialog) {
    if (!IsWindow(dialog))
        return;
    if (HWND bar = GetDlgItem(dialog, kProgressControl)) {
        auto pos = send(bar, PBM_GETPOS, 0, 0, 1000);
        auto low = send(bar, PBM_GETRANGE, TRUE, 0, 1000);
        auto high = send(bar, PBM_GETRANGE, FALSE, 0, 1000);
        std::lock_guard lock(mutex_);
        if (pos && (positions_.empty() || positions_.back().pos != static_cast<int>(*pos)))
            positions_.push_back({static_cast<int>(*pos), elapsed_ms()});
        if (low && high)
            range_ = std::make_pair(static_cast<int>(*low), static_cast<int>(*high));
    }
    std::vector<std::pair<int, bool>> buttons;
    for (int id : {kInstallButton, kUninstallButton}) {
        if (HWND button = GetDlgItem(dialog, id))
            buttons.emplace_back(id, IsWindowEnabled(button) != FALSE);
    }
    std::vector<std::wstring> menu_items;
    if (!menu_tried_.exchange(true)) {
        HMENU menu = GetSystemMenu(dialog, FALSE);
        int count = menu ? GetMenuItemCount(menu) : 0;
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
            menu_items.emplace_back(text);
        }
    }
    std::lock_guard lock(mutex_);
    if (!buttons.empty())
        buttons_ = std::move(buttons);
    if (!menu_items.empty())
        system_menu_ = std::move(menu_items);
}

void Watch::sample_processes() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != process_id_)
            continue;
        SeenProcess seen;
        {
            std::lock_guard lock(mutex_);
            auto known = std::find_if(processes_.begin(), processes_.end(),
                                      [&](const auto& p) { return p.id == entry.th32ProcessID; });
            if (known != processes_.end())
                seen = *known;
            else
                seen.t_ms = elapsed_ms();
        }
        seen.id = entry.th32ProcessID;
        if (seen.path.empty())
            seen.path = entry.szExeFile;
        // Read again at every sample while it runs: a process that has only just been made may
        // not answer yet, and while it starts it builds its start-up parameters afresh (under
        // Wine), the command line first, then the show setting; they stand once it has started.
        if (HANDLE child = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE,
                                       entry.th32ProcessID)) {
            wchar_t path[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            if (QueryFullProcessImageNameW(child, 0, path, &size))
                seen.path.assign(path, size);
            read_start_parameters(child, seen);
            CloseHandle(child);
        }
        std::lock_guard lock(mutex_);
        auto known = std::find_if(processes_.begin(), processes_.end(),
                                  [&](const auto& p) { return p.id == seen.id; });
        if (known != processes_.end())
            *known = std::move(seen);
        else
            processes_.push_back(std::move(seen));
    }
    CloseHandle(snapshot);
}

// The log is read again whenever its length changes. Its colours are read by a train of messages
// that moves the selection (RichEditTrain), queued while the program's other threads are held:
// none of them can send the control a message of its own into the middle of the train, and each
// message a thread sends later comes after it, when the selection and the format it set are
// back. The threads are let go as soon as the train is queued, before it is handled.
void Watch::sample_log(HWND dialog) {
    HWND log = GetDlgItem(dialog, kLogControl);
    if (!log)
        return;
    auto length = send(log, WM_GETTEXTLENGTH, 0, 0, kReadLimitMs);
    {
        std::lock_guard lock(mutex_);
        if (!length || length == log_length_)
            return;
    }
    auto text = rich_edit_text(process_, log);
    if (!text)
        return;
    RichEditTrain train(process_, log, text->size());
    if (!train.prepare())
        return;
    bool queued = false;
    bool interrupted = false;
    {
        HeldThreads held(process_id_, GetWindowThreadProcessId(log, nullptr));
        queued = train.queue();
        interrupted = held.one_gained_a_queue();
    }
    auto reading = queued ? train.wait(kReadLimitMs) : std::nullopt;
    if (!reading || interrupted)
        return;  // the dialog went, did not answer, or the text changed: read at a later sample
    std::lock_guard lock(mutex_);
    log_text_ = std::move(reading->text);
    log_runs_ = std::move(reading->runs);
    log_length_ = length;
}

bool Watch::other_threads_running() const {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    DWORD main = main_thread();
    bool running = false;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more && !running;
         more = Thread32Next(snapshot, &entry))
        running = entry.th32OwnerProcessID == process_id_ && entry.th32ThreadID != main;
    CloseHandle(snapshot);
    return running;
}

bool Watch::log_read() const {
    HWND main = dialog();
    HWND log = main ? GetDlgItem(main, kLogControl) : nullptr;
    if (!log)
        return true;
    auto length = send(log, WM_GETTEXTLENGTH, 0, 0, kReadLimitMs);
    std::lock_guard lock(mutex_);
    return !length || length == log_length_;
}

}  // namespace wine_tools
