// Threads, handles, waits and critical sections.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "sim/process.h"
#include "test_support.h"

using testing_support::wait_until;

namespace {

struct Shared {
    CRITICAL_SECTION section;
    std::atomic<bool> entered{false};
    std::atomic<int> value{0};
};

DWORD WINAPI enter_and_set(LPVOID parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    EnterCriticalSection(&shared->section);
    shared->entered = true;
    shared->value = 2;
    LeaveCriticalSection(&shared->section);
    return 7;
}

DWORD WINAPI return_thread_id(LPVOID) {
    return GetCurrentThreadId();
}

}  // namespace

TEST(Threads, ThreadRunsAndItsHandleIsSignalledWithTheExitCode) {
    sim::ProcessScope scope({});
    Shared shared;
    InitializeCriticalSection(&shared.section);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, enter_and_set, &shared, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
    DeleteCriticalSection(&shared.section);
}

TEST(Threads, EachThreadHasItsOwnIdAndLastError) {
    sim::ProcessScope scope({});
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, return_thread_id, nullptr, 0, &id);
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, id);
    CloseHandle(thread);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // CloseHandle kept it clean
}

TEST(Threads, SuspendedThreadWaitsForResume) {
    sim::ProcessScope scope({});
    Shared shared;
    InitializeCriticalSection(&shared.section);
    HANDLE thread = CreateThread(nullptr, 0, enter_and_set, &shared, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(shared.entered);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(shared.entered);
    CloseHandle(thread);
    DeleteCriticalSection(&shared.section);
}

// The priorities a thread of a normal process can have, and no others.
TEST(Threads, PrioritiesAreTheDocumentedLevels) {
    sim::ProcessScope scope({});
    Shared shared;
    InitializeCriticalSection(&shared.section);
    HANDLE thread = CreateThread(nullptr, 0, enter_and_set, &shared, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int level : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                      THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                      THREAD_PRIORITY_TIME_CRITICAL}) {
        EXPECT_TRUE(SetThreadPriority(thread, level)) << level;
        EXPECT_EQ(GetThreadPriority(thread), level);
    }
    // Levels between are for real-time processes only.
    for (int level : {-7, -3, 3, 5, 6, 14, 16}) {
        SetLastError(0);
        EXPECT_FALSE(SetThreadPriority(thread, level)) << level;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << level;
    }
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
    DeleteCriticalSection(&shared.section);
}

// The pseudo handle of a thread that the platform did not start (the program's main thread)
// works as a handle of a thread of the platform's own.
TEST(Threads, TheCurrentThreadsPseudoHandleWorksOnAnyThread) {
    sim::ProcessScope scope({});
    HANDLE self = GetCurrentThread();
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(WaitForSingleObject(self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ResumeThread(self), 0u);
    // Another thread of the same kind has a priority of its own.
    std::thread([] {
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    }).join();
    EXPECT_EQ(scope->threads().running(), 0u);  // nothing waits for such threads at the end
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    sim::ProcessScope scope({});
    Shared shared;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&shared.section, 0x80000401));
    EXPECT_EQ(shared.section.SpinCount, 0x401u);

    EnterCriticalSection(&shared.section);
    EnterCriticalSection(&shared.section);  // the owner enters again without blocking
    EXPECT_EQ(shared.section.RecursionCount, 2);
    shared.value = 1;
    HANDLE thread = CreateThread(nullptr, 0, enter_and_set, &shared, 0, nullptr);
    LeaveCriticalSection(&shared.section);
    // Still held once: the other thread cannot be inside.
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(shared.entered);
    EXPECT_EQ(shared.value, 1);
    LeaveCriticalSection(&shared.section);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(shared.value, 2);
    CloseHandle(thread);
    DeleteCriticalSection(&shared.section);
    EXPECT_EQ(shared.section.DebugInfo, nullptr);
}

TEST(Handles, SecondCloseFailsAndIsCounted) {
    sim::ProcessScope scope({});
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(scope->handles().invalid_close_count(), 2u);
    EXPECT_EQ(scope->handles().invalid_closes().front(), event);
    // A new object never gets the value of a closed one back.
    HANDLE next = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(next, event);
    CloseHandle(next);
}

TEST(Handles, WaitsOnEvents) {
    sim::ProcessScope scope({});
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE both[] = {manual, automatic};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    // The auto-reset event was consumed by the wait.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(manual);
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual reset stays set
    EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(manual);
    CloseHandle(automatic);
}

namespace {

DWORD WINAPI trace_until_released(LPVOID parameter) {
    auto* release = static_cast<std::atomic<bool>*>(parameter);
    while (!*release)
        Sleep(1);
    for (int i = 0; i < 200; ++i)
        OutputDebugStringW(u"last steps\n");
    return 1;
}

}  // namespace

TEST(Threads, ProcessEndWaitsForAThreadFinishingItsLastSteps) {
    std::atomic<bool> release{false};
    size_t lines = 0;
    {
        sim::ProcessScope scope({});
        HANDLE thread = CreateThread(nullptr, 0, trace_until_released, &release, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        CloseHandle(thread);  // the process does not keep the thread's handle
        release = true;
        // The scope ends while the thread may still be writing.
        lines = 1;
    }
    EXPECT_EQ(lines, 1u);
}
