// A program for velmora-wine to run in Velmora.exe's place, to hold its list of the processes
// that the program started to what the program itself started:
//   process-witness          asks for the window of a desktop of its own (Wine starts that
//                            desktop's process, explorer.exe /desktop, as a child of this
//                            process), starts one process of its own, hidden, then shows its box
//                            ("process-witness", the program's name, as Velmora's dialog bears
//                            its) until it is answered
//   process-witness child    the process it starts: it ends with the process that started it
// Every wait has a limit; the exit code is 0 when all of it could be done.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const DWORD kLimitMs = 60000;
const wchar_t kName[] = L"process-witness";

struct DesktopThread {
    HDESK desktop = NULL;
    HANDLE ready = NULL;  // set once the desktop's window is owned by a running process
    HANDLE done = NULL;   // set when the program ends
};

// On the desktop of our own: the first to ask for its window, so that Wine starts the desktop's
// process from within this process. The thread stays there, a user of the desktop, until the end.
DWORD WINAPI desktop_thread(void* parameter) {
    DesktopThread* thread = static_cast<DesktopThread*>(parameter);
    if (!SetThreadDesktop(thread->desktop))
        return 1;
    const ULONGLONG end = GetTickCount64() + kLimitMs;
    DWORD owner = 0;
    while (GetWindowThreadProcessId(GetDesktopWindow(), &owner), owner == 0) {
        if (GetTickCount64() > end)
            return 1;
        Sleep(20);
    }
    SetEvent(thread->ready);
    WaitForSingleObject(thread->done, kLimitMs);
    return 0;
}

int child(DWORD parent_id) {
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parent_id);
    if (parent == NULL)
        return 1;
    WaitForSingleObject(parent, kLimitMs);
    CloseHandle(parent);
    return 0;
}

bool start_child() {
    wchar_t self[MAX_PATH] = L"";
    if (GetModuleFileNameW(NULL, self, MAX_PATH) == 0)
        return false;
    std::wstring command_line =
        L"\"" + std::wstring(self) + L"\" child " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(self, &command_line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"child") == 0)
        return child(static_cast<DWORD>(std::wcstoul(argv[2], NULL, 10)));

    DesktopThread desktop;
    desktop.desktop = CreateDesktopW(kName, NULL, NULL, 0, GENERIC_ALL, NULL);
    desktop.ready = CreateEventW(NULL, TRUE, FALSE, NULL);
    desktop.done = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (desktop.desktop == NULL || desktop.ready == NULL || desktop.done == NULL)
        return 1;
    HANDLE thread = CreateThread(NULL, 0, desktop_thread, &desktop, 0, NULL);
    if (thread == NULL)
        return 1;
    HANDLE waits[] = {desktop.ready, thread};
    bool ready = WaitForMultipleObjects(2, waits, FALSE, kLimitMs) == WAIT_OBJECT_0;
    int status = ready && start_child() ? 0 : 1;
    MessageBoxW(NULL, status == 0 ? L"Started." : L"Not started.", kName, MB_OK);
    SetEvent(desktop.done);
    WaitForSingleObject(thread, kLimitMs);
    CloseHandle(thread);
    CloseDesktop(desktop.desktop);
    return status;
}
