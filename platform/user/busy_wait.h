// Short busy waits: what the window manager's threads do for the few microseconds that another
// thread usually needs to answer or to let go of a lock, since waking a thread that went to sleep
// takes tens of microseconds on many machines.
#pragma once

#include <chrono>
#include <mutex>

namespace sim::user {

// One step of a busy wait: lets the core's other hardware thread run.
void relax();

// How long lock_soon tries before it sleeps on the mutex, unless told otherwise.
inline constexpr std::chrono::microseconds kLockTries{20};

// Takes the lock's mutex, trying for up to `tries` before sleeping on it.
void lock_soon(std::unique_lock<std::mutex>& lock, std::chrono::microseconds tries = kLockTries);

}  // namespace sim::user
