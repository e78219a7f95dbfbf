// Hooks: setting, removing and calling them in order, newest first.
#include "window_hooks.h"

#include <algorithm>

#include "sim/threads.h"
#include "user_errors.h"

namespace sim::user {

HHOOK Hooks::set(int type, HOOKPROC proc, DWORD thread) {
    if (!proc || type < WH_MSGFILTER || type > WH_MOUSE_LL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    Hook hook{static_cast<HHOOK>(handles_.next()), type, proc, thread};
    hooks_.insert(hooks_.begin(), hook);  // the newest runs first
    return hook.handle;
}

bool Hooks::unhook(HHOOK hook) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks_.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return false;
    }
    hooks_.erase(it);
    return true;
}

bool Hooks::any(int type) const {
    std::lock_guard lock(mutex_);
    const DWORD me = current_thread_id();
    return std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook& h) {
        return h.type == type && (h.thread == 0 || h.thread == me);
    });
}

LRESULT Hooks::call(int type, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        const DWORD me = current_thread_id();
        for (const auto& h : hooks_) {
            if (h.type == type && (h.thread == 0 || h.thread == me)) {
                proc = h.proc;
                break;
            }
        }
    }
    return proc ? proc(code, wParam, lParam) : 0;
}

LRESULT Hooks::call_next(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        const DWORD me = current_thread_id();
        auto it = std::find_if(hooks_.begin(), hooks_.end(),
                               [&](const Hook& h) { return h.handle == hook; });
        if (it == hooks_.end())
            return 0;
        int type = it->type;
        for (++it; it != hooks_.end(); ++it) {
            if (it->type == type && (it->thread == 0 || it->thread == me)) {
                proc = it->proc;
                break;
            }
        }
    }
    return proc ? proc(code, wParam, lParam) : 0;
}

void Hooks::drop_thread(DWORD thread) {
    std::lock_guard lock(mutex_);
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [&](const Hook& h) { return h.thread == thread; }),
                 hooks_.end());
}

}  // namespace sim::user
