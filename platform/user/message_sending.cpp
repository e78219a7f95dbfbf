// Sending messages: to a window of the calling thread directly, to another thread's through its
// queue, with or without a limit; replies.
#include "window_manager.h"

#include <algorithm>

#include "sim/threads.h"
#include "user_errors.h"

namespace sim::user {
// ---- sending ----------------------------------------------------------------------------------

LRESULT WindowManager::call_window(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        auto lock = this->lock();
        auto w = lock.windows().find_locked(hwnd);
        if (!w)
            return 0;
        proc = w->proc();
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT WindowManager::send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        broadcast(msg, wParam, lParam, std::nullopt);
        return 1;
    }
    auto w = checked_window(find(hwnd));
    if (!w)
        return 0;
    if (w->thread == current_thread_id()) {
        if (hooks_.any(WH_CALLWNDPROC)) {
            CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
            hooks_.call(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        }
        return call_window(hwnd, msg, wParam, lParam);
    }
    return send_to_thread(w, msg, wParam, lParam, SMTO_NORMAL, std::nullopt).value_or(0);
}

std::optional<LRESULT> WindowManager::send_timeout(HWND hwnd, UINT msg, WPARAM wParam,
                                                   LPARAM lParam, UINT flags, DWORD timeout_ms) {
    if (hwnd == HWND_BROADCAST) {
        broadcast(msg, wParam, lParam, timeout_ms);
        return 1;
    }
    auto w = checked_window(find(hwnd));
    if (!w)
        return std::nullopt;
    if (w->thread == current_thread_id())
        return call_window(hwnd, msg, wParam, lParam);
    return send_to_thread(w, msg, wParam, lParam, flags, timeout_ms);
}

bool WindowManager::send_notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : top_levels())
            send_notify(h, msg, wParam, lParam);
        return true;
    }
    auto w = checked_window(find(hwnd));
    if (!w)
        return false;
    if (w->thread == current_thread_id()) {
        call_window(hwnd, msg, wParam, lParam);
        return true;
    }
    auto lock = this->lock();
    ThreadQueue* target = lock.queues().find(w->thread);
    if (!target || target->ended)
        return true;
    auto sent = std::make_shared<SentMessage>(
        SentMessage{hwnd, msg, wParam, lParam, current_thread_id(), true});
    target->incoming.push_back(std::move(sent));
    ThreadQueues::wake(*target, QS_SENDMESSAGE);
    return true;
}

void WindowManager::broadcast(UINT msg, WPARAM wParam, LPARAM lParam,
                              std::optional<DWORD> timeout_ms) {
    for (HWND h : top_levels()) {
        if (timeout_ms) {
            send_timeout(h, msg, wParam, lParam, SMTO_NORMAL, *timeout_ms);
        } else {
            send(h, msg, wParam, lParam);
        }
    }
}

std::optional<LRESULT> WindowManager::send_to_thread(const std::shared_ptr<Window>& target,
                                                     UINT msg, WPARAM wParam, LPARAM lParam,
                                                     UINT flags, std::optional<DWORD> timeout_ms) {
    const DWORD me = current_thread_id();
    auto sent =
        std::make_shared<SentMessage>(SentMessage{target->handle, msg, wParam, lParam, me, false});
    const auto deadline = timeout_ms ? Clock::now() + std::chrono::milliseconds(*timeout_ms)
                                     : Clock::time_point::max();
    auto lock = this->lock();
    ThreadQueue* receiver = lock.queues().find(target->thread);
    if (!receiver || receiver->ended || !target->alive) {
        // The window's thread has ended: nobody will answer.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    receiver->incoming.push_back(sent);
    ThreadQueues::wake(*receiver, QS_SENDMESSAGE);
    ThreadQueue& mine = lock.queues().get(me);
    for (;;) {
        if (sent->done) {
            if (sent->answered)
                return sent->result;
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        if (!(flags & SMTO_BLOCK) && !mine.incoming.empty()) {
            handle_incoming(lock, mine);
            continue;
        }
        if (timeout_ms) {
            if (Clock::now() >= deadline) {
                if (!sent->taken) {
                    if (ThreadQueue* r = lock.queues().find(target->thread)) {
                        auto& in = r->incoming;
                        in.erase(std::remove(in.begin(), in.end(), sent), in.end());
                    }
                }
                sent->notify = true;
                SetLastError(ERROR_TIMEOUT);
                return std::nullopt;
            }
            lock.wait_until(mine, deadline, QueueNews::kAnswerWatch);
        } else {
            lock.wait(mine, QueueNews::kAnswerWatch);
        }
    }
}

void WindowManager::handle_incoming(Lock& lock, ThreadQueue& queue) {
    auto sent = queue.incoming.front();
    queue.incoming.pop_front();
    sent->taken = true;
    if (!lock.windows().find_locked(sent->hwnd)) {
        finish_sent(lock, sent, std::nullopt);
        return;
    }
    queue.handling.push_back(sent);
    LRESULT result = 0;
    {
        Lock::Released released(lock);
        if (hooks_.any(WH_CALLWNDPROC)) {
            CWPSTRUCT cwp{sent->lParam, sent->wParam, sent->message, sent->hwnd};
            hooks_.call(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp));
        }
        result = call_window(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    }
    auto& h = queue.handling;
    h.erase(std::remove(h.begin(), h.end(), sent), h.end());
    finish_sent(lock, sent, result);
}

void WindowManager::finish_sent(Lock& lock, const std::shared_ptr<SentMessage>& sent,
                                std::optional<LRESULT> answer) {
    if (sent->done)
        return;
    sent->done = true;
    sent->answered = answer.has_value();
    sent->result = answer.value_or(0);
    if (sent->notify)
        return;
    if (ThreadQueue* sender = lock.queues().find(sent->sender))
        sender->news.notify();
}

void WindowManager::handle_sent() {
    auto lock = this->lock();
    for (;;) {
        ThreadQueue* mine = lock.queues().find(current_thread_id());
        if (!mine || mine->incoming.empty())
            return;
        handle_incoming(lock, *mine);
    }
}

bool WindowManager::in_send() {
    auto lock = this->lock();
    ThreadQueue* q = lock.queues().find(current_thread_id());
    return q && !q->handling.empty();
}

}  // namespace sim::user
