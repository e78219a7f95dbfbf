// Windows and their threads: sending, posting, the queue's order, hooks and broadcasts.
#include <thread>

#include "user_fixture.h"

namespace user_tests {
namespace {

using testing_support::wait_until;

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kRelay = WM_APP + 2;

// A window owned by a thread of its own that pumps messages until told to quit.
class WindowThread {
public:
    explicit WindowThread(Handler handler)
        : handler_(std::move(handler)), thread_([this] {
              hwnd_.store(lambda_window(&handler_));
              pump();
          }) {
        wait_until([this] { return hwnd_.load() != nullptr; });
    }
    ~WindowThread() {
        PostThreadMessageW(thread_.id(), WM_QUIT, 0, 0);
        PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_.load(); }
    DWORD thread_id() const { return thread_.id(); }

private:
    Handler handler_;
    std::atomic<HWND> hwnd_{nullptr};
    PlatformThread thread_;
};

class MessagesTest : public UserTest {};

TEST_F(MessagesTest, CrossThreadSendReturnsOnlyAfterTheOwnerHandledIt) {
    std::atomic<bool> handled{false};
    std::atomic<DWORD> handled_on{0};
    WindowThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing) {
            handled_on = GetCurrentThreadId();
            handled = true;
            return static_cast<LRESULT>(w * 2);
        }
        return DefWindowProcW(h, m, w, l);
    });
    LRESULT r = SendMessageW(owner.hwnd(), kPing, 21, 0);
    EXPECT_TRUE(handled.load());
    EXPECT_EQ(r, 42);
    EXPECT_EQ(handled_on.load(), owner.thread_id());
    EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd(), nullptr), owner.thread_id());
}

TEST_F(MessagesTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    // Each thread sends to the other's window from inside its own window procedure, at the same
    // time, with neither in a message loop: each serves the other's send while it waits.
    std::atomic<HWND> window_a{nullptr}, window_b{nullptr};
    std::atomic<int> arrived{0}, finished{0};
    std::atomic<LRESULT> result_a{0}, result_b{0};
    Handler handler_a = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing)
            return 1;
        return DefWindowProcW(h, m, w, l);
    };
    Handler handler_b = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing)
            return 2;
        return DefWindowProcW(h, m, w, l);
    };
    auto body = [&](Handler* handler, std::atomic<HWND>& mine, std::atomic<HWND>& theirs,
                    std::atomic<LRESULT>& result) {
        mine = lambda_window(handler);
        wait_until([&] { return theirs.load() != nullptr; });
        ++arrived;
        wait_until([&] { return arrived.load() == 2; });
        result = SendMessageW(theirs.load(), kPing, 0, 0);
        // The window stays until the other thread has had its answer too.
        ++finished;
        MSG msg;
        while (finished.load() < 2) {
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
            } else {
                Sleep(1);
            }
        }
        DestroyWindow(mine.load());
    };
    {
        PlatformThread a([&] { body(&handler_a, window_a, window_b, result_a); });
        PlatformThread b([&] { body(&handler_b, window_b, window_a, result_b); });
        ASSERT_TRUE(a.join());
        ASSERT_TRUE(b.join());
    }
    EXPECT_EQ(result_a.load(), 2);
    EXPECT_EQ(result_b.load(), 1);
}

TEST_F(MessagesTest, ASendRelayedBackToTheWaitingSenderIsServed) {
    // The main thread sends to B; B's procedure sends to the main thread's window, which the
    // main thread handles while it still waits for its own send.
    std::atomic<bool> main_handled{false};
    Handler main_handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing) {
            main_handled = GetCurrentThreadId() == sim::Process::current().main_thread_id();
            return 7;
        }
        return DefWindowProcW(h, m, w, l);
    };
    HWND mine = lambda_window(&main_handler);
    WindowThread other([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kRelay)
            return SendMessageW(mine, kPing, 0, 0) + 1;
        return DefWindowProcW(h, m, w, l);
    });
    EXPECT_EQ(SendMessageW(other.hwnd(), kRelay, 0, 0), 8);
    EXPECT_TRUE(main_handled.load());
    DestroyWindow(mine);
}

TEST_F(MessagesTest, BackToBackSendsFromTwoThreadsAreAllAnsweredWhateverTheirTiming) {
    // The answers come at once or after a while, so that each side's wait sees its news both
    // while it watches for it and after it has gone to sleep. A wake-up lost on the way shows as
    // a send that runs into its limit.
    WindowThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::microseconds(w % 7 * 9);
            while (std::chrono::steady_clock::now() < until) {
            }
            return static_cast<LRESULT>(w + 1);
        }
        return DefWindowProcW(h, m, w, l);
    });
    constexpr int kSends = 400;
    std::atomic<int> wrong{0};
    auto sender = [&](WPARAM first) {
        for (WPARAM i = first; i < first + kSends; ++i) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(owner.hwnd(), kPing, i, 0, SMTO_NORMAL, 10000, &result) ||
                result != i + 1) {
                ++wrong;
                return;
            }
        }
    };
    {
        PlatformThread a([&] { sender(0); });
        PlatformThread b([&] { sender(kSends); });
        ASSERT_TRUE(a.join());
        ASSERT_TRUE(b.join());
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(MessagesTest, ASendToAWindowWhoseThreadEndsReturnsZero) {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> leave{false};
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kPing)
            return 99;
        return DefWindowProcW(h, m, w, l);
    };
    std::atomic<LRESULT> result{-1};
    {
        // The owner never pumps: it ends once the send is waiting in its queue.
        PlatformThread owner([&] {
            hwnd = lambda_window(&handler);
            while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
                Sleep(1);
            leave = true;
        });
        wait_until([&] { return hwnd.load() != nullptr; });
        PlatformThread sender([&] { result = SendMessageW(hwnd.load(), kPing, 0, 0); });
        ASSERT_TRUE(sender.join());
        ASSERT_TRUE(owner.join());
    }
    EXPECT_TRUE(leave.load());
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(IsWindow(hwnd.load()));
    EXPECT_EQ(SendMessageW(hwnd.load(), kPing, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessagesTest, SendMessageTimeoutGivesUpOnAThreadThatDoesNotAnswer) {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> release{false};
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); };
    PlatformThread owner([&] {
        hwnd = lambda_window(&handler);
        while (!release)
            Sleep(1);
        DestroyWindow(hwnd.load());
    });
    wait_until([&] { return hwnd.load() != nullptr; });
    DWORD_PTR out = 5;
    EXPECT_EQ(SendMessageTimeoutW(hwnd.load(), kPing, 0, 0, SMTO_NORMAL, 30, &out), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(out, 5u);
    release = true;
}

TEST_F(MessagesTest, SendMessageTimeoutHasNoAnswerWhenTheWindowOrItsThreadGoesFirst) {
    // The owner waits until the send is in its queue, then either destroys the window or ends,
    // without ever handling the send.
    for (bool destroy_window : {true, false}) {
        SCOPED_TRACE(destroy_window ? "window destroyed" : "thread ended");
        std::atomic<HWND> hwnd{nullptr};
        Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) {
            return m == kPing ? 7 : DefWindowProcW(h, m, w, l);
        };
        std::atomic<LRESULT> sent{-1};
        std::atomic<DWORD> error{0};
        DWORD_PTR out = 5;
        {
            PlatformThread owner([&] {
                hwnd = lambda_window(&handler);
                while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
                    Sleep(1);
                if (destroy_window) {
                    DestroyWindow(hwnd.load());
                    MSG msg;
                    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessageW(&msg);
                }
            });
            wait_until([&] { return hwnd.load() != nullptr; });
            PlatformThread sender([&] {
                sent = SendMessageTimeoutW(hwnd.load(), kPing, 0, 0, SMTO_NORMAL, 60000, &out);
                error = GetLastError();
            });
            ASSERT_TRUE(sender.join());
            ASSERT_TRUE(owner.join());
        }
        EXPECT_EQ(sent.load(), 0);
        EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_EQ(out, 5u);
    }
}

TEST_F(MessagesTest, TheQueueGivesPostedMessagesThenQuitThenInputThenPaint) {
    std::vector<UINT> seen;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            seen.push_back(m);
            ValidateRect(h, nullptr);
            return 0;
        }
        if (m >= WM_APP || m == WM_KEYDOWN) {
            seen.push_back(m);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = lambda_window(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    MSG drain;
    while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&drain);
    seen.clear();

    InvalidateRect(hwnd, nullptr, TRUE);
    sim::test::press_key(sim::test::Key::Enter);  // input: WM_KEYDOWN, WM_KEYUP
    PostMessageW(hwnd, WM_APP + 1, 0, 0);
    PostQuitMessage(3);
    PostMessageW(hwnd, WM_APP + 2, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 3, 0, 0);

    MSG msg;
    std::vector<UINT> order;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_APP + 3}));
    // Input and the repaint come after the quit request.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_APP + 3, WM_KEYDOWN, WM_KEYUP,
                                        WM_PAINT}));
    DestroyWindow(hwnd);
}

TEST_F(MessagesTest, SentMessagesAreHandledInsidePeekMessageBeforePostedOnes) {
    std::vector<UINT> seen;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m >= WM_APP) {
            seen.push_back(m);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = lambda_window(&handler);
    PostMessageW(hwnd, WM_APP + 1, 0, 0);
    std::thread sender([&] { SendMessageW(hwnd, WM_APP + 2, 0, 0); });
    wait_until([] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; });
    EXPECT_TRUE(seen.empty());  // a send waits until the thread looks at its queue
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_APP + 2, WM_APP + 1}));
    DestroyWindow(hwnd);
}

TEST_F(MessagesTest, MsgWaitWakesForAnObjectOrForNewMessages) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD me = GetCurrentThreadId();
    std::thread([&] { PostThreadMessageW(me, WM_APP, 0, 0); }).join();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
    std::thread([&] { SetEvent(event); }).join();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(event);
}

TEST_F(MessagesTest, ATimerComesAsWmTimerUntilKilled) {
    Handler handler;
    HWND hwnd = lambda_window(&handler);
    ASSERT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    DestroyWindow(hwnd);
}

TEST_F(MessagesTest, BroadcastReachesEveryTopLevelWindowInOrderOnItsOwnThread) {
    std::vector<std::pair<int, DWORD>> calls;
    std::mutex mutex;
    auto recorder = [&](int which) {
        return [&, which](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DEVICECHANGE && w == 0x8000) {
                std::lock_guard lock(mutex);
                calls.emplace_back(which, GetCurrentThreadId());
                return TRUE;
            }
            return DefWindowProcW(h, m, w, l);
        };
    };
    WindowThread first(recorder(1));
    WindowThread second(recorder(2));
    Handler main_handler = recorder(3), child_handler = recorder(4);
    HWND mine = lambda_window(&main_handler);
    HWND child = lambda_window(&child_handler, WS_CHILD, u"child", mine, 1);
    ASSERT_NE(child, nullptr);

    // The machine's own thread broadcasts while this thread keeps its queue served.
    std::atomic<bool> done{false};
    std::thread machine([&] {
        sim::broadcast_send(WM_DEVICECHANGE, 0x8000, 0);
        done = true;
        PostMessageW(mine, WM_NULL, 0, 0);
    });
    MSG msg;
    while (!done) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        } else {
            WaitMessage();
        }
    }
    machine.join();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(1, first.thread_id()));
    EXPECT_EQ(calls[1], std::make_pair(2, second.thread_id()));
    EXPECT_EQ(calls[2], std::make_pair(3, GetCurrentThreadId()));
    DestroyWindow(mine);
}

TEST_F(MessagesTest, ACbtHookSeesTheWindowBeforeItsCreationMessagesAndMaySubclassIt) {
    static std::vector<UINT> seen;
    static HHOOK hook;
    seen.clear();
    struct Subclass {
        static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            seen.push_back(m);
            return DefWindowProcW(h, m, w, l);
        }
        static LRESULT CALLBACK cbt(int code, WPARAM w, LPARAM l) {
            // The thread's default IME window comes first; it is left alone.
            auto* cbt = reinterpret_cast<CBT_CREATEWNDW*>(l);
            if (code == HCBT_CREATEWND && cbt->lpcs->lpszName &&
                std::u16string(cbt->lpcs->lpszName) == u"hooked") {
                SetWindowLongPtrW(reinterpret_cast<HWND>(w), GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(&proc));
            }
            return CallNextHookEx(hook, code, w, l);
        }
    };
    hook = SetWindowsHookExW(WH_CBT, &Subclass::cbt, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Handler none;
    HWND hwnd = lambda_window(&none, WS_OVERLAPPED, u"hooked");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(seen[1], static_cast<UINT>(WM_CREATE));
    WCHAR text[16];
    EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 6);
    DestroyWindow(hwnd);
}

// The thread's CBT hook hears HCBT_ACTIVATE, with the window active until then, before a
// window is activated; a hook that answers non-zero keeps the window from being activated.
TEST_F(MessagesTest, ACbtHookHearsOfAnActivationBeforeItAndMayPreventIt) {
    struct Seen {
        std::string what;
        HWND window;
        HWND other;
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen> seen;
    static HHOOK hook;
    static bool refuse;
    seen.clear();
    refuse = false;
    struct Hook {
        static LRESULT CALLBACK cbt(int code, WPARAM w, LPARAM l) {
            if (code == HCBT_ACTIVATE) {
                seen.push_back({"hook", reinterpret_cast<HWND>(w),
                                reinterpret_cast<const CBTACTIVATESTRUCT*>(l)->hWndActive});
                if (refuse)
                    return 1;
            }
            return CallNextHookEx(hook, code, w, l);
        }
    };
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE)
            seen.push_back({"WM_ACTIVATE", h, reinterpret_cast<HWND>(l)});
        return DefWindowProcW(h, m, w, l);
    };
    HWND first = lambda_window(&handler, WS_OVERLAPPEDWINDOW, u"first");
    HWND second = lambda_window(&handler, WS_OVERLAPPEDWINDOW, u"second");
    ASSERT_NE(second, nullptr);
    hook = SetWindowsHookExW(WH_CBT, &Hook::cbt, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    ShowWindow(first, SW_SHOW);
    ShowWindow(second, SW_SHOW);
    EXPECT_EQ(seen, (std::vector<Seen>{{"hook", first, nullptr},
                                       {"WM_ACTIVATE", first, nullptr},
                                       {"hook", second, first},
                                       {"WM_ACTIVATE", second, first}}));
    EXPECT_EQ(sim::test::active_window(), second);

    seen.clear();
    refuse = true;
    SetActiveWindow(first);
    EXPECT_EQ(seen, (std::vector<Seen>{{"hook", first, second}}));
    EXPECT_EQ(sim::test::active_window(), second);

    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    DestroyWindow(first);
    DestroyWindow(second);
}

// SetKeyboardState replaces the calling thread's key states, which GetKeyState reads: the high
// bit a key held down, the low bit a toggled one; other threads keep their own.
TEST_F(MessagesTest, SetKeyboardStateIsWhatTheThreadsGetKeyStateReads) {
    BYTE states[256] = {};
    states[VK_SHIFT] = 0x80;
    states[VK_CAPITAL] = 0x01;
    states[VK_CONTROL] = 0x81;
    states[static_cast<unsigned char>('A')] = 0x7E;  // neither bit
    ASSERT_TRUE(SetKeyboardState(states));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 0);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 1, 1);
    EXPECT_EQ(GetKeyState('A'), 0);
    SHORT elsewhere = -1;
    std::thread([&] { elsewhere = GetKeyState(VK_SHIFT); }).join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_FALSE(SetKeyboardState(nullptr));
    states[VK_SHIFT] = 0;
    ASSERT_TRUE(SetKeyboardState(states));
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

// The thread's default IME window (class "IME"); null when it has none.
HWND default_ime_of(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND h, LPARAM out) {
            WCHAR name[8] = {};
            if (GetClassNameW(h, name, 8) == 3 && std::u16string(name) == u"IME") {
                *reinterpret_cast<HWND*>(out) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Every thread with windows has a default IME window of the system class "IME", as on Windows.
// The thread's first top-level window makes it, and the thread's CBT hook is told of it before
// that window: a hook that takes the first window it is told of takes the IME window. It is a
// hidden, disabled pop-up of the thread that the enumerations list and the run's record leaves
// out.
TEST_F(MessagesTest, AThreadsFirstTopLevelWindowComesAfterItsDefaultImeWindow) {
    static std::vector<std::u16string> created;
    static HHOOK hook;
    created.clear();
    struct Watch {
        static LRESULT CALLBACK cbt(int code, WPARAM w, LPARAM l) {
            if (code == HCBT_CREATEWND) {
                WCHAR name[32] = {};
                GetClassNameW(reinterpret_cast<HWND>(w), name, 32);
                created.emplace_back(name);
            }
            return CallNextHookEx(hook, code, w, l);
        }
    };
    hook = SetWindowsHookExW(WH_CBT, &Watch::cbt, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Handler none;
    HWND first = lambda_window(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"first");
    HWND child = lambda_window(&none, WS_CHILD | WS_VISIBLE, u"child", first, 5);
    HWND second = lambda_window(&none, WS_OVERLAPPEDWINDOW, u"second");
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    ASSERT_TRUE(first && child && second);
    EXPECT_EQ(created,
              (std::vector<std::u16string>{u"IME", kLambdaClass, kLambdaClass, kLambdaClass}));

    HWND ime = default_ime_of(GetCurrentThreadId());
    ASSERT_NE(ime, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(ime, nullptr), GetCurrentThreadId());
    WCHAR text[32] = {};
    GetWindowTextW(ime, text, 32);
    EXPECT_EQ(std::u16string(text), u"Default IME");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(ime, GWL_STYLE)),
              static_cast<DWORD>(WS_POPUP | WS_DISABLED | WS_CLIPSIBLINGS));
    EXPECT_FALSE(IsWindowVisible(ime));
    EXPECT_EQ(GetWindow(ime, GW_OWNER), nullptr);
    int listed = 0;
    EnumWindows([](HWND, LPARAM n) { return ++*reinterpret_cast<int*>(n), TRUE; },
                reinterpret_cast<LPARAM>(&listed));
    EXPECT_EQ(listed, 3);
    auto records = sim::user::window_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].hwnd, first);
    EXPECT_EQ(records[1].hwnd, second);
    DestroyWindow(second);
    DestroyWindow(first);
}

TEST_F(MessagesTest, TheDefaultImeWindowGoesWithTheThreadsLastTopLevelWindowOrTheThread) {
    Handler none;
    HWND first = lambda_window(&none);
    HWND second = lambda_window(&none);
    HWND ime = default_ime_of(GetCurrentThreadId());
    ASSERT_NE(ime, nullptr);
    DestroyWindow(first);
    EXPECT_TRUE(IsWindow(ime));
    DestroyWindow(second);
    EXPECT_FALSE(IsWindow(ime));
    EXPECT_EQ(default_ime_of(GetCurrentThreadId()), nullptr);
    // The next top-level window makes another.
    HWND again = lambda_window(&none);
    HWND next_ime = default_ime_of(GetCurrentThreadId());
    EXPECT_NE(next_ime, nullptr);
    EXPECT_NE(next_ime, ime);
    DestroyWindow(again);

    std::atomic<HWND> worker_ime{nullptr};
    {
        PlatformThread t([&] {
            lambda_window(&none);
            worker_ime = default_ime_of(GetCurrentThreadId());
        });
    }
    EXPECT_NE(worker_ime.load(), nullptr);
    EXPECT_FALSE(IsWindow(worker_ime.load()));
}

// WM_DESTROY goes down the tree, a parent before its children, before any WM_NCDESTROY; each
// window hears WM_NCDESTROY after all its children have.
TEST_F(MessagesTest, DestroyingAWindowSendsEveryWmDestroyBeforeAnyWmNcDestroy) {
    std::vector<std::pair<int, UINT>> seen;
    auto recorder = [&](int which) {
        return [&, which](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY || m == WM_NCDESTROY)
                seen.emplace_back(which, m);
            return DefWindowProcW(h, m, w, l);
        };
    };
    Handler parent_handler = recorder(1), first_handler = recorder(2), second_handler = recorder(3),
            grandchild_handler = recorder(4);
    HWND parent = lambda_window(&parent_handler);
    HWND first = lambda_window(&first_handler, WS_CHILD | WS_VISIBLE, u"first", parent, 5);
    HWND second = lambda_window(&second_handler, WS_CHILD | WS_VISIBLE, u"second", parent, 6);
    HWND grandchild =
        lambda_window(&grandchild_handler, WS_CHILD | WS_VISIBLE, u"grandchild", first, 7);
    ASSERT_NE(grandchild, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetParent(first), parent);
    EXPECT_EQ(GetDlgItem(parent, 5), first);

    std::atomic<BOOL> foreign{TRUE};
    std::atomic<DWORD> error{0};
    std::thread([&] {
        foreign = DestroyWindow(parent);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(foreign.load());
    EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(seen, (std::vector<std::pair<int, UINT>>{{1, WM_DESTROY},
                                                       {2, WM_DESTROY},
                                                       {4, WM_DESTROY},
                                                       {3, WM_DESTROY},
                                                       {4, WM_NCDESTROY},
                                                       {2, WM_NCDESTROY},
                                                       {3, WM_NCDESTROY},
                                                       {1, WM_NCDESTROY}}));
    for (HWND gone : {parent, first, second, grandchild})
        EXPECT_FALSE(IsWindow(gone));
}

TEST_F(MessagesTest, GetAncestorGivesTheDesktopAsATopLevelWindowsParentButNeverTheOwner) {
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); };
    HWND top = lambda_window(&handler);
    HWND child = lambda_window(&handler, WS_CHILD, u"child", top, 5);
    HWND owned = lambda_window(&handler, WS_POPUP, u"owned", top);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(owned, nullptr);
    const HWND desktop = GetDesktopWindow();
    const struct {
        HWND window;
        UINT flags;
        HWND expected;
    } cases[] = {
        {child, GA_PARENT, top},       {top, GA_PARENT, desktop}, {owned, GA_PARENT, desktop},
        {desktop, GA_PARENT, nullptr}, {child, GA_ROOT, top},     {owned, GA_ROOTOWNER, top},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAncestor(c.window, c.flags), c.expected) << c.flags;
    EXPECT_EQ(GetParent(owned), top);  // GetParent, unlike GA_PARENT, gives the owner
    DestroyWindow(top);
}

TEST_F(MessagesTest, AThreadsWindowsGoWithIt) {
    std::atomic<HWND> hwnd{nullptr};
    Handler handler;
    {
        PlatformThread t([&] { hwnd = lambda_window(&handler); });
    }
    EXPECT_NE(hwnd.load(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd.load()));
    EXPECT_FALSE(PostMessageW(hwnd.load(), WM_NULL, 0, 0));
    // The record keeps it.
    auto records = sim::user::window_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].class_name, kLambdaClass);
    EXPECT_EQ(records[0].caption, u"test");
}

}  // namespace
}  // namespace user_tests
