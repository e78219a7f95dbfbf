// Threads of the simulated process.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "sim/kernel_object.h"

namespace sim {

// The calling host thread's thread id; host threads that the platform did not start get one on
// first use.
DWORD current_thread_id();

class ThreadObject : public WaitableObject {
public:
    explicit ThreadObject(DWORD id) : id_(id) {}
    DWORD id() const { return id_; }
    DWORD exit_code() const { return exit_code_.load(); }
    int priority() const { return priority_.load(); }
    void set_priority(int p) { priority_.store(p); }

    // Suspension gate for CREATE_SUSPENDED.
    void wait_until_resumed();
    DWORD resume();  // previous suspend count
    void set_suspended() { suspend_count_ = 1; }

    void finish(DWORD exit_code);

private:
    DWORD id_;
    std::atomic<DWORD> exit_code_{STILL_ACTIVE};
    std::atomic<int> priority_{THREAD_PRIORITY_NORMAL};
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    DWORD suspend_count_ = 0;
};

// The threads that the process started and has not seen end, and the host threads that it did not
// start (the program's main thread) once they ask for themselves.
class ThreadTable {
public:
    void started(const std::shared_ptr<ThreadObject>& thread);
    void finished(const std::shared_ptr<ThreadObject>& thread);
    std::shared_ptr<ThreadObject> find(DWORD id) const;
    // The calling thread's object, as its pseudo handle names it: for a thread that the process
    // did not start, one made on first use, which stays active and is never waited for at the end.
    std::shared_ptr<ThreadObject> current();
    size_t running() const;
    // True when every started thread has ended within the limit.
    bool wait_all_ended(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    std::map<DWORD, std::shared_ptr<ThreadObject>> running_;
    std::map<DWORD, std::shared_ptr<ThreadObject>> adopted_;
};

}  // namespace sim
