// Kernel: critical sections, threads and their priorities, waits with limits, events, handles,
// local memory, the last error and the debugger output.
#include <windows.h>

#include <string>

#include "probe.h"

namespace {

const DWORD kWaitLimitMs = 30000;

std::string wait_result(DWORD value) {
    switch (value) {
        case WAIT_OBJECT_0:
            return "WAIT_OBJECT_0";
        case WAIT_TIMEOUT:
            return "WAIT_TIMEOUT";
        case WAIT_FAILED:
            return "WAIT_FAILED err=" + probe::hex(GetLastError());
        default:
            return probe::hex(value);
    }
}

// ---- A second thread that tries a critical section the main thread holds ----------------------

struct TryEnter {
    CRITICAL_SECTION* section;
    BOOL entered;
};

DWORD WINAPI try_enter(LPVOID parameter) {
    TryEnter* attempt = static_cast<TryEnter*>(parameter);
    attempt->entered = TryEnterCriticalSection(attempt->section);
    if (attempt->entered)
        LeaveCriticalSection(attempt->section);
    return 0;
}

// Runs try_enter on a thread of its own and waits for it (with a limit).
std::string try_from_another_thread(CRITICAL_SECTION* section) {
    TryEnter attempt = {section, FALSE};
    HANDLE thread = CreateThread(nullptr, 0, try_enter, &attempt, 0, nullptr);
    if (thread == nullptr)
        return "CreateThread failed err=" + probe::hex(GetLastError());
    DWORD waited = WaitForSingleObject(thread, kWaitLimitMs);
    CloseHandle(thread);
    if (waited != WAIT_OBJECT_0)
        return "the thread did not end: " + wait_result(waited);
    return probe::format("ret=%d", attempt.entered);
}

// ---- A thread that reports what it sees and waits for a go --------------------------------------

struct Worker {
    HANDLE go;          // set by the main thread
    DWORD id_seen;      // GetCurrentThreadId inside the thread
    DWORD first_error;  // GetLastError at the thread's start
    LONG ran;           // set once the thread runs
};

DWORD WINAPI worker(LPVOID parameter) {
    Worker* w = static_cast<Worker*>(parameter);
    w->first_error = GetLastError();
    w->id_seen = GetCurrentThreadId();
    w->ran = 1;
    if (WaitForSingleObject(w->go, kWaitLimitMs) != WAIT_OBJECT_0)
        return 1;
    return 42;
}

std::string exit_code(HANDLE thread) {
    DWORD code = 0;
    if (!GetExitCodeThread(thread, &code))
        return probe::ok(FALSE);
    return probe::format("ret=1 code=%lu", static_cast<unsigned long>(code));
}

}  // namespace

int wmain(int, WCHAR**) {
    // ---- Critical sections ----------------------------------------------------------------------
    CRITICAL_SECTION section;
    probe::line("InitializeCriticalSectionAndSpinCount",
                probe::ok(InitializeCriticalSectionAndSpinCount(&section, 4000)));
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);  // again on the same thread: it is recursive
    probe::line("EnterCriticalSection.recursive", "entered twice");
    probe::line("TryEnterCriticalSection.same_thread",
                probe::ok(TryEnterCriticalSection(&section)));
    probe::line("TryEnterCriticalSection.other_thread_held", try_from_another_thread(&section));
    LeaveCriticalSection(&section);  // for TryEnterCriticalSection
    LeaveCriticalSection(&section);
    probe::line("TryEnterCriticalSection.other_thread_held_once",
                try_from_another_thread(&section));
    LeaveCriticalSection(&section);
    probe::line("TryEnterCriticalSection.other_thread_free", try_from_another_thread(&section));
    DeleteCriticalSection(&section);
    probe::line("DeleteCriticalSection", "returned");

    // ---- A thread created suspended -------------------------------------------------------------
    Worker w = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0xFFFFFFFF, 0};
    DWORD id = 0;
    SetLastError(0x1234);
    HANDLE thread = CreateThread(nullptr, 0, worker, &w, CREATE_SUSPENDED, &id);
    probe::line("CreateThread.suspended", thread ? "ret=handle" : probe::ok(FALSE));
    probe::line("CreateThread.id", id != 0 ? "nonzero" : "zero");
    probe::line("WaitForSingleObject.suspended_thread_50ms",
                wait_result(WaitForSingleObject(thread, 50)));
    probe::line("CreateThread.suspended_ran", probe::format("%ld", w.ran));
    probe::line("GetExitCodeThread.suspended", exit_code(thread));

    // Priorities, set while it is suspended.
    probe::line("GetThreadPriority.new", probe::format("%d", GetThreadPriority(thread)));
    probe::line("SetThreadPriority.below_normal",
                probe::ok(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL)));
    probe::line("GetThreadPriority.below_normal", probe::format("%d", GetThreadPriority(thread)));
    probe::line("SetThreadPriority.highest",
                probe::ok(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST)));
    probe::line("SetThreadPriority.invalid_5", probe::ok(SetThreadPriority(thread, 5)));
    probe::line("GetThreadPriority.after_invalid", probe::format("%d", GetThreadPriority(thread)));
    probe::line("SetThreadPriority.normal",
                probe::ok(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL)));

    probe::line("ResumeThread.suspended",
                probe::format("%lu", (unsigned long)ResumeThread(thread)));
    // It runs now, and waits for the go: a wait on it with a limit times out.
    probe::line("WaitForSingleObject.waiting_thread_50ms",
                wait_result(WaitForSingleObject(thread, 50)));
    probe::line("ResumeThread.running", probe::format("%lu", (unsigned long)ResumeThread(thread)));
    probe::line("GetExitCodeThread.running", exit_code(thread));
    SetEvent(w.go);
    probe::line("WaitForSingleObject.thread",
                wait_result(WaitForSingleObject(thread, kWaitLimitMs)));
    probe::line("GetExitCodeThread.ended", exit_code(thread));
    probe::line("GetCurrentThreadId.in_thread",
                w.id_seen == id ? "the id CreateThread gave" : "another id");
    probe::line("GetLastError.thread_start", probe::hex(w.first_error));
    probe::line("GetCurrentThreadId.main", GetCurrentThreadId() != 0 && GetCurrentThreadId() != id
                                               ? "nonzero, another id"
                                               : "zero or the thread's");

    // ---- Handles: closing twice, using a closed handle ------------------------------------------
    probe::line("CloseHandle.thread", probe::ok(CloseHandle(thread)));
    probe::line("CloseHandle.thread_again", probe::ok(CloseHandle(thread)));
    probe::line("CloseHandle.null", probe::ok(CloseHandle(nullptr)));

    // ---- The current thread's pseudo handle -----------------------------------------------------
    probe::line("GetThreadPriority.current",
                probe::format("%d", GetThreadPriority(GetCurrentThread())));
    probe::line("SetThreadPriority.current_above_normal",
                probe::ok(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL)));
    probe::line("GetThreadPriority.current_after",
                probe::format("%d", GetThreadPriority(GetCurrentThread())));
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    probe::line("WaitForSingleObject.current_thread_0ms",
                wait_result(WaitForSingleObject(GetCurrentThread(), 0)));
    probe::line("GetExitCodeThread.current", exit_code(GetCurrentThread()));

    // ---- Events
    // ----------------------------------------------------------------------------------
    SetLastError(0x1234);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    probe::line("CreateEventW.auto",
                automatic ? "ret=handle err=" + probe::hex(GetLastError()) : probe::ok(FALSE));
    probe::line("WaitForSingleObject.auto_unset", wait_result(WaitForSingleObject(automatic, 0)));
    SetLastError(0x1234);
    probe::line("SetEvent.auto", probe::ok(SetEvent(automatic)));
    probe::line("GetLastError.after_SetEvent", probe::hex(GetLastError()));
    probe::line("WaitForSingleObject.auto_set", wait_result(WaitForSingleObject(automatic, 0)));
    probe::line("WaitForSingleObject.auto_after", wait_result(WaitForSingleObject(automatic, 0)));
    probe::line("CloseHandle.event", probe::ok(CloseHandle(automatic)));
    probe::line("SetEvent.closed", probe::ok(SetEvent(automatic)));
    probe::line("WaitForSingleObject.closed", wait_result(WaitForSingleObject(automatic, 0)));

    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    probe::line("WaitForSingleObject.manual_initial", wait_result(WaitForSingleObject(manual, 0)));
    probe::line("WaitForSingleObject.manual_again", wait_result(WaitForSingleObject(manual, 0)));
    probe::line("ResetEvent.manual", probe::ok(ResetEvent(manual)));
    probe::line("WaitForSingleObject.manual_reset_50ms",
                wait_result(WaitForSingleObject(manual, 50)));
    CloseHandle(manual);
    CloseHandle(w.go);

    // ---- Sleep, local memory, the last error
    // ------------------------------------------------------
    Sleep(0);
    probe::line("Sleep.0", "returned");
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
    bool zeroed = block != nullptr;
    for (int i = 0; block && i < 64; ++i)
        zeroed = zeroed && block[i] == 0;
    probe::line("LocalAlloc.LPTR", block ? (zeroed ? "ret=block zeroed" : "ret=block not zeroed")
                                         : "ret=null err=" + probe::hex(GetLastError()));
    probe::line("LocalFree.block", LocalFree(block) == nullptr ? "ret=null" : "ret=the block");
    HLOCAL empty = LocalAlloc(LPTR, 0);
    probe::line("LocalAlloc.zero_bytes",
                empty ? "ret=block" : "ret=null err=" + probe::hex(GetLastError()));
    LocalFree(empty);
    probe::line("LocalFree.null", LocalFree(nullptr) == nullptr ? "ret=null" : "ret=not null");
    SetLastError(0);
    HLOCAL huge = LocalAlloc(LPTR, static_cast<SIZE_T>(-64));
    probe::line("LocalAlloc.too_large",
                huge ? "ret=block" : "ret=null err=" + probe::hex(GetLastError()));
    LocalFree(huge);

    SetLastError(0xE000020B);
    probe::line("GetLastError.set", probe::hex(GetLastError()));
    SetLastError(ERROR_SUCCESS);
    probe::line("GetLastError.cleared", probe::hex(GetLastError()));

    // ---- The debugger output: what it does to the last error (a debugger's view is not read here)
    SetLastError(0x1234);
    OutputDebugStringW(TEXT("probe_kernel: a line for the debugger \n"));
    probe::line("OutputDebugStringW.last_error", probe::hex(GetLastError()));
    return 0;
}
