// Threads of the simulated process.
#include <windows.h>

#include <system_error>
#include <thread>

#include "sim/kernel_process.h"
#include "sim/threads.h"

namespace sim {
namespace {

std::atomic<DWORD> g_next_thread_id{0x1000};
thread_local DWORD t_thread_id = 0;

}  // namespace

DWORD current_thread_id() {
    if (t_thread_id == 0)
        t_thread_id = g_next_thread_id.fetch_add(4);
    return t_thread_id;
}

void ThreadObject::wait_until_resumed() {
    std::unique_lock lock(gate_mutex_);
    gate_.wait(lock, [this] { return suspend_count_ == 0; });
}

DWORD ThreadObject::resume() {
    DWORD previous;
    {
        std::lock_guard lock(gate_mutex_);
        previous = suspend_count_;
        if (suspend_count_ > 0)
            --suspend_count_;
    }
    gate_.notify_all();
    return previous;
}

void ThreadObject::finish(DWORD exit_code) {
    exit_code_.store(exit_code);
    set_signalled(true);
}

void ThreadTable::started(const std::shared_ptr<ThreadObject>& thread) {
    std::lock_guard lock(mutex_);
    running_[thread->id()] = thread;
}

void ThreadTable::finished(const std::shared_ptr<ThreadObject>& thread) {
    // Notified under the lock: the waiter may destroy the table as soon as it sees no thread.
    std::lock_guard lock(mutex_);
    running_.erase(thread->id());
    ended_.notify_all();
}

std::shared_ptr<ThreadObject> ThreadTable::find(DWORD id) const {
    std::lock_guard lock(mutex_);
    auto it = running_.find(id);
    return it == running_.end() ? nullptr : it->second;
}

std::shared_ptr<ThreadObject> ThreadTable::current() {
    const DWORD id = current_thread_id();
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(id); it != running_.end())
        return it->second;
    auto& adopted = adopted_[id];
    if (!adopted)
        adopted = std::make_shared<ThreadObject>(id);
    return adopted;
}

size_t ThreadTable::running() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

bool ThreadTable::wait_all_ended(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return running_.empty(); });
}

}  // namespace sim

namespace {

std::shared_ptr<sim::ThreadObject> thread_object(HANDLE handle) {
    auto& process = sim::Process::current();
    if (handle == GetCurrentThread())
        return process.threads().current();
    return process.handles().get_as<sim::ThreadObject>(handle);
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    auto& process = sim::Process::current();
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (process.thread_start_fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto thread = std::make_shared<sim::ThreadObject>(sim::g_next_thread_id.fetch_add(4));
    if (dwCreationFlags & CREATE_SUSPENDED)
        thread->set_suspended();
    process.threads().started(thread);
    try {
        std::thread([&process, thread, lpStartAddress, lpParameter] {
            sim::t_thread_id = thread->id();
            thread->wait_until_resumed();
            DWORD exit_code = lpStartAddress(lpParameter);
            process.notify_thread_exit(thread->id());
            thread->finish(exit_code);
            process.threads().finished(thread);
        }).detach();
    } catch (const std::system_error&) {
        process.threads().finished(thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId)
        *lpThreadId = thread->id();
    SetLastError(ERROR_SUCCESS);
    return process.handles().insert(thread);
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = thread_object(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return thread->resume();
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    auto thread = thread_object(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The levels of a process of the normal priority class; those between are for real-time
    // processes only.
    const bool level =
        (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
        nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!level) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->set_priority(nPriority);
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
    auto thread = thread_object(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return thread->priority();
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = thread_object(hThread);
    if (!thread || !lpExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = thread->exit_code();
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId() {
    return sim::current_thread_id();
}

HANDLE WINAPI GetCurrentThread() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

HANDLE WINAPI GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}
