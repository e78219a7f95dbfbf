// A thread's message queue: its posted, input and sent messages, its timers, focus and keys.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/kernel_object.h"

namespace sim::user {

using Clock = std::chrono::steady_clock;

// A message sent from one thread to a window of another.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD sender;
    bool notify = false;  // no one waits for the result
    bool taken = false;
    bool done = false;
    bool answered = false;  // false when done: the window or its thread went first
    LRESULT result = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

// Wakes MsgWaitForMultipleObjects when new messages arrive for the thread.
// It stays signalled until the thread next looks at its queue.
class QueueSignal : public WaitableObject {};

// The news of a queue: what tells its thread that something for it changed, and what the thread
// waits on. Notices are given with the window manager's lock held. A waiter first watches the
// count of notices with that lock released, because the answer to a send or the next sent message
// usually comes within microseconds, and sleeps on the condition variable only after that: a
// notice given while it watched shows in the count, which it reads again under the lock, and one
// given later wakes the sleep. Waking a thread that sleeps takes tens of microseconds on many
// machines, so a sender waiting for its answer watches longer than a thread waiting for work: the
// receiver may have to be woken first, and a sender that slept too would need waking as well.
class QueueNews {
public:
    // How long a thread waiting for messages watches before it sleeps.
    static constexpr std::chrono::microseconds kWatch{50};
    // How long a sender waiting for its answer watches; after kWatch it yields the processor
    // between looks, so that a loaded machine loses little to it.
    static constexpr std::chrono::microseconds kAnswerWatch{400};

    void notify() {
        count_.fetch_add(1, std::memory_order_release);
        changed_.notify_all();
    }
    // Returns after a notice, or spuriously: the caller checks its condition again, under the
    // lock, which is held on return.
    void wait(std::unique_lock<std::mutex>& lock, std::chrono::microseconds watch_for = kWatch) {
        if (!watch(lock, Clock::now() + watch_for))
            changed_.wait(lock);
    }
    // The same, returning at the latest at the time.
    void wait_until(std::unique_lock<std::mutex>& lock, Clock::time_point until,
                    std::chrono::microseconds watch_for = kWatch) {
        if (!watch(lock, std::min(until, Clock::now() + watch_for)))
            changed_.wait_until(lock, until);
    }

private:
    // True when a notice came before the time, or before the lock was taken again.
    bool watch(std::unique_lock<std::mutex>& lock, Clock::time_point limit);

    std::condition_variable changed_;  // with the manager's mutex
    std::atomic<uint64_t> count_{0};
};

// One message queue per thread that uses the window manager.
struct ThreadQueue {
    explicit ThreadQueue(DWORD id) : thread(id), signal(std::make_shared<QueueSignal>()) {}
    DWORD thread;
    QueueNews news;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<std::shared_ptr<SentMessage>> handling;  // sends being handled, innermost last
    int direct_sends = 0;
    bool quit = false;
    int quit_code = 0;
    DWORD wake_bits = 0;  // QS_ bits of what arrived since the thread last looked
    std::shared_ptr<QueueSignal> signal;
    bool signal_raised = false;
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::map<int, BYTE> keys;  // bit 0x80 down, bit 0x01 toggled
    std::vector<Timer> timers;
    MSG last{};
    bool ended = false;
    // The default IME window, made with the thread's first top-level window and destroyed with
    // its last one.
    HWND default_ime = nullptr;
    bool making_default_ime = false;
};

}  // namespace sim::user
