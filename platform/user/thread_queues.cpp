// The threads' message queues.
#include "thread_queues.h"

#include <thread>
#include <utility>

#include "busy_wait.h"

namespace sim::user {

bool QueueNews::watch(std::unique_lock<std::mutex>& lock, Clock::time_point limit) {
    const uint64_t seen = count_.load(std::memory_order_relaxed);
    lock.unlock();
    bool noticed = false;
    const auto busy_until = std::min(limit, Clock::now() + kWatch);
    while (!noticed && Clock::now() < busy_until) {
        for (int i = 0; i < 16 && !noticed; ++i) {
            relax();
            noticed = count_.load(std::memory_order_acquire) != seen;
        }
    }
    while (!noticed && Clock::now() < limit) {
        std::this_thread::yield();
        noticed = count_.load(std::memory_order_acquire) != seen;
    }
    if (noticed) {
        // The notice was given with the lock held, and its giver often keeps the lock a little
        // longer: wait for it here too rather than go to sleep on the mutex.
        lock_soon(lock, kWatch);
        return true;
    }
    lock.lock();
    return count_.load(std::memory_order_relaxed) != seen;
}

ThreadQueue& ThreadQueues::get(DWORD thread) {
    auto& slot = queues_[thread];
    if (!slot)
        slot = std::make_unique<ThreadQueue>(thread);
    return *slot;
}

ThreadQueue* ThreadQueues::find(DWORD thread) {
    return const_cast<ThreadQueue*>(std::as_const(*this).find(thread));
}

const ThreadQueue* ThreadQueues::find(DWORD thread) const {
    auto it = queues_.find(thread);
    return it == queues_.end() ? nullptr : it->second.get();
}

HWND ThreadQueues::focus_of(DWORD thread) const {
    const ThreadQueue* q = find(thread);
    return q ? q->focus : nullptr;
}

void ThreadQueues::wake(ThreadQueue& queue, DWORD bits) {
    queue.wake_bits |= bits;
    queue.news.notify();
    if (!queue.signal_raised) {
        queue.signal_raised = true;
        queue.signal->set_signalled(true);
    }
}

}  // namespace sim::user
