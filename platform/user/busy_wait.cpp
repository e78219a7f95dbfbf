// Short busy waits.
#include "busy_wait.h"

#include <thread>

namespace sim::user {

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void lock_soon(std::unique_lock<std::mutex>& lock, std::chrono::microseconds tries) {
    if (lock.try_lock())
        return;
    const auto give_up = std::chrono::steady_clock::now() + tries;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            relax();
            if (lock.try_lock())
                return;
        }
        if (std::chrono::steady_clock::now() >= give_up)
            break;
    }
    lock.lock();
}

}  // namespace sim::user
