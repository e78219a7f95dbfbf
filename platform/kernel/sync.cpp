// Critical sections and the tick count.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/threads.h"

namespace {

// The lock behind a CRITICAL_SECTION: recursive, as on the platform.
struct CriticalSectionLock {
    std::recursive_mutex mutex;
};

CriticalSectionLock& lock_of(LPCRITICAL_SECTION section, const char* function) {
    if (!section || !section->DebugInfo) {
        std::fprintf(stderr, "%s: the critical section is not initialised\n", function);
        std::abort();
    }
    return *static_cast<CriticalSectionLock*>(section->DebugInfo);
}

const auto g_tick_origin = std::chrono::steady_clock::now();

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                  DWORD dwSpinCount) {
    if (!lpCriticalSection) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpCriticalSection->DebugInfo = new CriticalSectionLock;
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->LockSemaphore = nullptr;
    // The top bit asks for the wait event at once; the lock here needs none.
    lpCriticalSection->SpinCount = dwSpinCount & 0x00FFFFFF;
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    lock_of(lpCriticalSection, "EnterCriticalSection").mutex.lock();
    lpCriticalSection->OwningThread =
        reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(sim::current_thread_id()));
    ++lpCriticalSection->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lock_of(lpCriticalSection, "TryEnterCriticalSection").mutex.try_lock())
        return FALSE;
    lpCriticalSection->OwningThread =
        reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(sim::current_thread_id()));
    ++lpCriticalSection->RecursionCount;
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    auto& lock = lock_of(lpCriticalSection, "LeaveCriticalSection");
    if (--lpCriticalSection->RecursionCount == 0)
        lpCriticalSection->OwningThread = nullptr;
    lock.mutex.unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection || !lpCriticalSection->DebugInfo)
        return;
    delete static_cast<CriticalSectionLock*>(lpCriticalSection->DebugInfo);
    lpCriticalSection->DebugInfo = nullptr;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->RecursionCount = 0;
}

DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - g_tick_origin)
                                  .count());
}
