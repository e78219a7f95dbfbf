// Hooks: the chains of hook procedures that threads set.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "handle_space.h"
#include "user_objects.h"

namespace sim::user {

// The process's hooks, newest first. Each method takes the chain's lock itself; no hook
// procedure runs under it.
class Hooks {
public:
    explicit Hooks(HandleSpace& handles) : handles_(handles) {}

    // A hook of the type for the thread (0: every thread); null with the last error set for a
    // type out of range or no procedure.
    HHOOK set(int type, HOOKPROC proc, DWORD thread);
    bool unhook(HHOOK hook);
    // Runs the calling thread's newest hook of a type; its result, 0 when there is none.
    LRESULT call(int type, int code, WPARAM wParam, LPARAM lParam);
    // Runs the calling thread's next hook of the same type after `hook`; 0 when there is none.
    LRESULT call_next(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
    bool any(int type) const;
    // The hooks of a thread go with it.
    void drop_thread(DWORD thread);

private:
    HandleSpace& handles_;
    mutable std::mutex mutex_;
    std::vector<Hook> hooks_;
};

}  // namespace sim::user
