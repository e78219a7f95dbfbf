// The threads' message queues.
#include "thread_queues.h"

namespace sim::user {

ThreadQueue& ThreadQueues::get(DWORD thread) {
    auto& slot = queues_[thread];
    if (!slot)
        slot = std::make_unique<ThreadQueue>(thread);
    return *slot;
}

ThreadQueue* ThreadQueues::find(DWORD thread) {
    auto it = queues_.find(thread);
    return it == queues_.end() ? nullptr : it->second.get();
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
    queue.changed.notify_all();
    if (!queue.signal_raised) {
        queue.signal_raised = true;
        queue.signal->set_signalled(true);
    }
}

}  // namespace sim::user
