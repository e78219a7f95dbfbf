// The threads' message queues, one a thread that uses windows or messages.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "thread_queue.h"

namespace sim::user {

// The queues have no lock of their own: they are guarded by the window manager's lock, together
// with the window table, and only WindowManager::Lock reaches them. Their condition variables
// wait on that lock.
class ThreadQueues {
public:
    // The thread's queue, made on first use.
    ThreadQueue& get(DWORD thread);
    // The same when the thread has one; else null.
    ThreadQueue* find(DWORD thread);
    const ThreadQueue* find(DWORD thread) const;
    // The thread's keyboard focus; null for a thread without a queue.
    HWND focus_of(DWORD thread) const;
    // Tells the queue's thread that messages of these kinds (QS_ bits) arrived.
    static void wake(ThreadQueue& queue, DWORD bits);

private:
    std::map<DWORD, std::unique_ptr<ThreadQueue>> queues_;
};

}  // namespace sim::user
