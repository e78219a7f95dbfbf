// Threads' message queues: posting, retrieving in the platform's order, waiting, key state and
// timers.
#include "window_manager.h"

#include <algorithm>

#include "sim/threads.h"
#include "user_errors.h"

namespace sim::user {
namespace {

// Keeps each thread's message queue and takes messages from it in the platform's order. The post
// functions add to a queue under the manager's lock and wake its thread; get_message handles sent
// messages first and then looks for posted messages, the quit flag, input, paint and timers. Paint
// and timer messages are never stored but made up at retrieval from the windows' update state and
// the timers' due times. The wake bits tie this together: they record news for a queue, and
// get_message, msg_wait, wait_message and queue_status read or clear them.
bool is_key_message(UINT msg) {
    return msg >= WM_KEYFIRST && msg <= WM_KEYLAST;
}

// The key state after a key or button message leaves the queue.
void note_key(ThreadQueue& q, const MSG& m) {
    // In a key's state 0x80 means down and 0x01 is the toggle, as in the platform's key table. A
    // first press takes 0x00 to 0x81, the release leaves 0x01, and the next press gives 0x80.
    int vk = static_cast<int>(m.wParam & 0xFF);
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            BYTE& s = q.keys[vk];
            // The toggle flips only when the key was up. Auto-repeat sends further key-down
            // messages for a held key, and they would otherwise switch it back and forth.
            if (!(s & 0x80))
                s ^= 0x01;
            s |= 0x80;
            // The left and right keys also set the general code, since callers such as
            // TranslateMessage ask for VK_SHIFT alone.
            if (vk == VK_LSHIFT || vk == VK_RSHIFT)
                q.keys[VK_SHIFT] |= 0x80;
            if (vk == VK_LCONTROL || vk == VK_RCONTROL)
                q.keys[VK_CONTROL] |= 0x80;
            if (vk == VK_LMENU || vk == VK_RMENU)
                q.keys[VK_MENU] |= 0x80;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            q.keys[vk] &= static_cast<BYTE>(~0x80);
            if (vk == VK_LSHIFT || vk == VK_RSHIFT)
                q.keys[VK_SHIFT] &= 0x7F;
            if (vk == VK_LCONTROL || vk == VK_RCONTROL)
                q.keys[VK_CONTROL] &= 0x7F;
            if (vk == VK_LMENU || vk == VK_RMENU)
                q.keys[VK_MENU] &= 0x7F;
            break;
        case WM_LBUTTONDOWN:
            q.keys[VK_LBUTTON] |= 0x80;
            break;
        case WM_LBUTTONUP:
            q.keys[VK_LBUTTON] &= 0x7F;
            break;
        default:
            break;
    }
}

}  // namespace

// ---- queues -----------------------------------------------------------------------------------

ThreadQueue* WindowManager::live_queue_of(Lock& lock, HWND hwnd) {
    // The pointer returned is into the shared queues, so callers use it only while they hold the
    // same lock. A window whose thread has ended its queue counts as an invalid window, like an
    // unknown handle.
    auto w = lock.windows().find_locked(hwnd);
    ThreadQueue* q = w ? lock.queues().find(w->thread) : nullptr;
    if (!q || q->ended) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return q;
}

// ---- posting ----------------------------------------------------------------------------------

bool WindowManager::post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Each recursive call takes the lock itself, so the broadcast runs before this function locks.
    // It reports success even when a single window could not be posted to, for instance because it
    // has gone in the meantime.
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : top_levels())
            post(h, msg, wParam, lParam);
        return true;
    }
    // Without a window the message goes to the calling thread's own queue, with a null hwnd.
    if (!hwnd)
        return post_thread(current_thread_id(), msg, wParam, lParam);
    auto lock = this->lock();
    ThreadQueue* q = live_queue_of(lock, hwnd);
    if (!q)
        return false;
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}, 0});
    ThreadQueues::wake(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool WindowManager::post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto lock = this->lock();
    ThreadQueue* q = live_queue_of(lock, hwnd);
    if (!q)
        return false;
    q->input.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}, 0});
    // Anything that is not a key message is announced as QS_MOUSEBUTTON; queue_status sorts the
    // stored input in the same way.
    ThreadQueues::wake(*q, is_key_message(msg) ? QS_KEY : QS_MOUSEBUTTON);
    return true;
}

bool WindowManager::post_input_sequence(const std::vector<MSG>& messages) {
    auto lock = this->lock();
    // All the queues are found before the first message is added, so one bad window fails the
    // whole sequence and leaves nothing half sent. The lock held throughout keeps other input from
    // coming in between.
    std::vector<ThreadQueue*> queues;
    for (const auto& m : messages) {
        ThreadQueue* q = live_queue_of(lock, m.hwnd);
        if (!q)
            return false;
        queues.push_back(q);
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        MSG m = messages[i];
        // The caller's time is replaced by the moment of queueing; the rest of the message is
        // kept.
        m.time = GetTickCount();
        queues[i]->input.push_back(m);
        ThreadQueues::wake(*queues[i], is_key_message(m.message) ? QS_KEY : QS_MOUSEBUTTON);
    }
    return true;
}

bool WindowManager::post_thread(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto lock = this->lock();
    ThreadQueue* q = lock.queues().find(thread);
    // A queue is made on first use, for the calling thread or for another that the process knows,
    // so posting works before the target has asked for a message. Only an unknown thread or an
    // ended queue fails.
    if (!q && thread == current_thread_id())
        q = &lock.queues().get(thread);
    if (!q && process_.threads().find(thread))
        q = &lock.queues().get(thread);
    if (!q || q->ended) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {}, 0});
    ThreadQueues::wake(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

void WindowManager::post_ahead(const MSG& msg) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    // In front of the posted messages, which get_message searches before the input. The WM_CHAR of
    // a key is therefore found before the next key press.
    q.posted.push_front(msg);
    ThreadQueues::wake(q, QS_POSTMESSAGE);
}

void WindowManager::post_quit(int code) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    // Quitting is a flag and not a queued message. get_message looks at it after the posted
    // messages, so those are delivered first even if they were posted after this call. A second
    // call before retrieval only replaces the code.
    q.quit = true;
    q.quit_code = code;
    ThreadQueues::wake(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

// ---- retrieving -------------------------------------------------------------------------------

bool WindowManager::message_matches(Lock& lock, const MSG& m, HWND filter, UINT min, UINT max) {
    if (min != 0 || max != 0) {
        // A max of 0 with a min set means no upper limit: min 0x100 and max 0 accept everything
        // from 0x100 up. Both 0 means no filter at all.
        UINT lo = min, hi = max ? max : ~0u;
        if (m.message < lo || m.message > hi)
            return false;
    }
    if (!filter)
        return true;
    // A filter of -1 asks for the messages that belong to no window, such as those of post_thread.
    if (filter == reinterpret_cast<HWND>(-1))
        return m.hwnd == nullptr;
    return m.hwnd == filter || lock.windows().is_descendant(filter, m.hwnd);
}

bool WindowManager::take_posted(Lock& lock, ThreadQueue& q, std::deque<MSG>& from, MSG* out,
                                HWND filter, UINT min, UINT max, bool remove) {
    // Messages that do not match are passed over and keep their place, so a filtered call can take
    // a later message before an earlier one.
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (!message_matches(lock, *it, filter, min, max))
            continue;
        *out = *it;
        if (remove) {
            // The key state follows the input that the thread has actually taken: peeking without
            // removal does not change it, and neither does a key message that was merely posted.
            // It has to be noted before the erase, which ends the life of *it.
            if (&from == &q.input)
                note_key(q, *it);
            from.erase(it);
        }
        return true;
    }
    return false;
}

bool WindowManager::take_paint(Lock& lock, ThreadQueue& q, MSG* out, HWND filter, UINT min,
                               UINT max) {
    // Stands in for the message of each candidate window, so paint obeys the same window and range
    // filter as the queued messages.
    MSG probe{nullptr, WM_PAINT, 0, 0, 0, {}, 0};
    const Window* best = nullptr;
    for (const auto& [k, w] : lock.windows().all()) {
        if (w->thread != q.thread || !w->has_update() || !w->alive)
            continue;
        if (!lock.windows().visible_with_ancestors(w->handle))
            continue;
        probe.hwnd = w->handle;
        if (!message_matches(lock, probe, filter, min, max))
            continue;
        // The lowest serial wins, whatever the order of the map. Nothing is removed here, so the
        // same window is offered again until it no longer has an update pending.
        if (!best || w->serial < best->serial)
            best = w.get();
    }
    if (!best)
        return false;
    *out = MSG{best->handle, WM_PAINT, 0, 0, GetTickCount(), {}, 0};
    return true;
}

bool WindowManager::take_timer(Lock& lock, ThreadQueue& q, MSG* out, HWND filter, UINT min,
                               UINT max, bool remove) {
    auto now = Clock::now();
    for (auto& t : q.timers) {
        if (t.due > now)
            continue;
        // The procedure travels in lParam, where dispatch looks for it; a null one leaves the
        // message to the window.
        MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {}, 0};
        if (!message_matches(lock, m, filter, min, max))
            continue;
        *out = m;
        // The next period starts from now and not from the missed due time, so a late thread gets
        // one message and no backlog. With a period of 100, a timer due at 1000 and taken at 1350
        // is next due at 1450. When only peeked at, it stays due.
        if (remove)
            t.due = now + std::chrono::milliseconds(t.elapse);
        return true;
    }
    return false;
}

int WindowManager::get_message(MSG* msg, HWND filter, UINT min, UINT max, UINT remove_flags,
                               bool wait) {
    const bool remove = (remove_flags & PM_REMOVE) != 0;
    const DWORD me = current_thread_id();
    int result = 0;
    {
        auto lock = this->lock();
        if (filter && filter != reinterpret_cast<HWND>(-1) && !lock.windows().find_locked(filter)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        ThreadQueue& q = lock.queues().get(me);
        for (;;) {
            // Cleared before the search, so a bit that is set by the end of it stands for
            // something that arrived meanwhile. The loop then searches again and does not go to
            // sleep over it.
            q.wake_bits = 0;
            // The signal is what msg_wait waits on beside the objects. It is lowered along with
            // the bits, so that it does not report news that this search is about to look at.
            if (q.signal_raised) {
                q.signal_raised = false;
                q.signal->set_signalled(false);
            }
            // Sent messages are handled inside the retrieval and are never returned to the caller,
            // whatever the filter says.
            while (!q.incoming.empty())
                handle_incoming(lock, q);
            if (take_posted(lock, q, q.posted, msg, filter, min, max, remove)) {
                // 2 marks WM_QUIT internally, including one that was posted as an ordinary
                // message; it becomes the return value 0 at the end.
                result = msg->message == WM_QUIT ? 2 : 1;
                break;
            }
            // The quit flag ignores the window and range filters. A peek without PM_REMOVE leaves
            // it set, so the next call finds WM_QUIT again.
            if (q.quit) {
                *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(),
                           {},      0};
                if (remove)
                    q.quit = false;
                result = 2;
                break;
            }
            if (take_posted(lock, q, q.input, msg, filter, min, max, remove)) {
                result = 1;
                break;
            }
            // A message sent during the search comes before paint and timers, so the search starts
            // over.
            if (!q.incoming.empty())
                continue;
            if (take_paint(lock, q, msg, filter, min, max)) {
                result = 1;
                break;
            }
            if (take_timer(lock, q, msg, filter, min, max, remove)) {
                result = 1;
                break;
            }
            // Leaves *msg as the caller passed it, which PeekMessageW relies on to tell an empty
            // queue from WM_QUIT, and skips the hook.
            if (!wait)
                return 0;
            auto next_timer = Clock::time_point::max();
            for (const auto& t : q.timers)
                next_timer = std::min(next_timer, t.due);
            if (q.wake_bits == 0) {
                if (next_timer == Clock::time_point::max()) {
                    lock.wait(q);
                } else {
                    lock.wait_until(q, next_timer);
                }
            }
        }
        q.last = *msg;
    }
    // Called after the lock's scope has closed, because a hook procedure is foreign code that may
    // call back into the window manager. It gets the caller's own message and may change it.
    if (hooks_.any(WH_GETMESSAGE)) {
        hooks_.call(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
                    reinterpret_cast<LPARAM>(msg));
    }
    return result == 2 ? 0 : 1;
}

DWORD WindowManager::msg_wait(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                              bool wait_all, DWORD timeout_ms, DWORD wake_mask) {
    const DWORD me = current_thread_id();
    const DWORD n = static_cast<DWORD>(objects.size());
    std::shared_ptr<QueueSignal> signal;
    // Also fetches the queue's signal for the wait below, under the lock, so it must run before
    // signal is used. A sent message still waiting counts even when its wake bit has been cleared.
    auto queue_ready = [&] {
        auto lock = this->lock();
        ThreadQueue& q = lock.queues().get(me);
        signal = q.signal;
        if (q.wake_bits & wake_mask)
            return true;
        if (!q.incoming.empty() && (wake_mask & QS_SENDMESSAGE))
            return true;
        return false;
    };
    const bool forever = timeout_ms == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);
    for (;;) {
        // Looked at before any waiting, so queue news already there wins over signalled objects.
        // The result n is the place after the last object: with 3 objects it is WAIT_OBJECT_0 + 3.
        if (queue_ready())
            return WAIT_OBJECT_0 + n;
        std::vector<std::shared_ptr<WaitableObject>> all = objects;
        DWORD remaining = INFINITE;
        if (!forever) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Kept at 0 once the deadline has passed, since a negative count would turn into a
            // huge DWORD. A timeout of 0 still tests the objects once.
            remaining = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        }
        std::optional<size_t> index;
        if (wait_all && n > 0) {
            // The queue's signal cannot join a wait for all, so the objects are waited for in
            // slices of at most 20 ms and the queue is checked between them. With 50 ms left the
            // slices are about 20, 20 and 10.
            index = sim::wait_for(objects, true,
                                  remaining == INFINITE ? 20 : std::min<DWORD>(remaining, 20));
            if (index)
                return WAIT_OBJECT_0;
            if (!forever && Clock::now() >= deadline)
                return WAIT_TIMEOUT;
            continue;
        }
        // The signal goes last, so an index below n is one of the caller's objects and n itself is
        // the queue.
        all.push_back(signal);
        index = sim::wait_for(all, false, remaining);
        if (!index)
            return WAIT_TIMEOUT;
        if (*index < n)
            return WAIT_OBJECT_0 + static_cast<DWORD>(*index);
        if (queue_ready())
            return WAIT_OBJECT_0 + n;
        auto lock = this->lock();
        lock.queues().get(me).wake_bits &= wake_mask;
    }
}

bool WindowManager::wait_message() {
    const DWORD me = current_thread_id();
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(me);
    for (;;) {
        bool handled = false;
        while (!q.incoming.empty()) {
            handle_incoming(lock, q);
            handled = true;
        }
        // Having handled a sent message is reason enough to return, as the caller's own conditions
        // may have changed through it.
        if (handled)
            return true;
        // Messages left over from earlier count too, not just new ones. QS_SENDMESSAGE is masked
        // out because the sent messages have just been dealt with above.
        if (!q.posted.empty() || !q.input.empty() || q.quit || (q.wake_bits & ~QS_SENDMESSAGE)) {
            return true;
        }
        for (const auto& [k, w] : lock.windows().all()) {
            if (w->thread == me && w->has_update() &&
                lock.windows().visible_with_ancestors(w->handle)) {
                return true;
            }
        }
        auto next_timer = Clock::time_point::max();
        for (const auto& t : q.timers)
            next_timer = std::min(next_timer, t.due);
        // A timer already due must return here; time_point::max() means that there is no timer,
        // and the wait then has no end time.
        if (next_timer <= Clock::now())
            return true;
        if (next_timer == Clock::time_point::max()) {
            lock.wait(q);
        } else {
            lock.wait_until(q, next_timer);
        }
    }
}

DWORD WindowManager::queue_status(UINT flags) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    DWORD current = 0;
    if (!q.posted.empty() || q.quit)
        current |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const auto& m : q.input)
        current |= is_key_message(m.message) ? QS_KEY : QS_MOUSEBUTTON;
    if (!q.incoming.empty())
        current |= QS_SENDMESSAGE;
    for (const auto& [k, w] : lock.windows().all()) {
        if (w->thread == q.thread && w->has_update())
            current |= QS_PAINT;
    }
    auto now = Clock::now();
    for (const auto& t : q.timers) {
        if (t.due <= now)
            current |= QS_TIMER;
    }
    DWORD fresh = q.wake_bits;
    q.wake_bits = 0;
    // The low word holds what is new since the bits were last cleared, the high word what is there
    // now. For one new posted message and flags of QS_POSTMESSAGE (0x08) the first call gives
    // 0x00080008 and a second 0x00080000, as reading uses up the news.
    return MAKELONG(fresh & flags, current & flags);
}

LRESULT WindowManager::dispatch(const MSG& msg) {
    // A timer with a procedure needs no window, so it is called before the window checks; wParam
    // carries the timer's id.
    if (msg.message == WM_TIMER && msg.lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
        proc(msg.hwnd, WM_TIMER, msg.wParam, GetTickCount());
        return 0;
    }
    if (!msg.hwnd)
        return 0;
    if (!is_window(msg.hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return call_window(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

SHORT WindowManager::key_state(int vk) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    auto it = q.keys.find(vk & 0xFF);
    BYTE s = it == q.keys.end() ? 0 : it->second;
    // A key that is down sets the high bits, which makes the SHORT negative, and that is what
    // callers test for: 0x81 gives 0xFF81, or -127. A key without an entry reads as up and not
    // toggled.
    return static_cast<SHORT>(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

void WindowManager::set_key_states(const BYTE* states) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    q.keys.clear();
    // states must hold 256 bytes. Only the down and toggle bits are kept, and a key with neither
    // gets no entry, which key_state reads as 0.
    for (int vk = 0; vk < 256; ++vk) {
        if (states[vk] & 0x81)
            q.keys[vk] = states[vk] & 0x81;
    }
}

UINT_PTR WindowManager::set_timer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    auto lock = this->lock();
    DWORD thread = current_thread_id();
    if (hwnd) {
        auto w = checked_window(lock.windows().find_locked(hwnd));
        if (!w)
            return 0;
        // A timer lives in the queue of the thread that sets it, so a window of another thread is
        // refused.
        if (w->thread != thread) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    ThreadQueue& q = lock.queues().get(thread);
    // Periods below 10 ms are raised to 10, so an elapse of 0 cannot leave a timer permanently
    // due.
    elapse = std::max<UINT>(elapse, 10);
    // Without a window the caller's id is ignored and a fresh one is made. Such a timer can be
    // stopped only with the id returned here.
    if (!hwnd)
        id = reinterpret_cast<UINT_PTR>(new_handle());
    auto due = Clock::now() + std::chrono::milliseconds(elapse);
    // Setting a window's timer again with the same id replaces its period and procedure in place
    // and restarts the count, so no second timer appears.
    for (auto& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t = Timer{hwnd, id, elapse, proc, due};
            return hwnd ? id : t.id;
        }
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
    q.news.notify();
    // 0 would mean failure to the caller, so a window's timer with id 0 is reported as 1, though
    // it is stored and killed under 0.
    return hwnd ? (id ? id : 1) : id;
}

bool WindowManager::kill_timer(HWND hwnd, UINT_PTR id) {
    auto lock = this->lock();
    ThreadQueue& q = lock.queues().get(current_thread_id());
    // Searches only the calling thread's timers. Since WM_TIMER is made at retrieval, removing the
    // entry also does away with a tick that was due but not yet taken.
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    q.timers.erase(it);
    return true;
}

}  // namespace sim::user
