// A thread's message queue: its posted, input and sent messages, its timers, focus and keys.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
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

// One message queue per thread that uses the window manager.
struct ThreadQueue {
    explicit ThreadQueue(DWORD id) : thread(id), signal(std::make_shared<QueueSignal>()) {}
    DWORD thread;
    std::condition_variable changed;  // with the manager's mutex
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
