// Message functions: retrieving, dispatching, posting, sending, waiting, hooks and timers.
#include <windows.h>

#include "sim/threads.h"
#include "user_errors.h"
#include "window_manager.h"

using sim::user::wm;

// Puts the Win32 message calls on top of the window manager that wm() returns, where the queues,
// timers, key states and hooks are kept. The entries themselves check pointers, set the last error
// and turn the manager's results into the platform's return values. In a message loop GetMessageW
// or PeekMessageW takes a message, TranslateMessage may put a character message in front of the
// queue for the next retrieval, and DispatchMessageW hands the message to its window or timer
// procedure.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The manager's result goes out as it is: 1 for a message, 0 for WM_QUIT and -1 for an unknown
    // filter window. A loop that only tests for non-zero would therefore keep running on -1.
    return wm().get_message(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true);
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // get_message returns 0 both for an empty queue and for WM_QUIT. The zeroed probe tells them
    // apart: it still holds message 0 when nothing was found. It also leaves the caller's *lpMsg
    // untouched when the answer is FALSE.
    MSG probe{};
    int r = wm().get_message(&probe, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
    if (r < 0)
        return FALSE;
    bool got = r == 1 || probe.message == WM_QUIT;
    if (!got)
        return FALSE;
    *lpMsg = probe;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg)
        return FALSE;
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)
        return FALSE;
    WPARAM vk = lpMsg->wParam;
    // Stays 0 for a key without a character here, and the function then returns FALSE without
    // posting anything.
    WCHAR ch = 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (vk == VK_RETURN) {
        ch = u'\r';
    } else if (vk == VK_ESCAPE) {
        ch = 0x1B;
    } else if (vk == VK_TAB) {
        ch = u'\t';
    } else if (vk == VK_BACK) {
        ch = 0x08;
    } else if (vk == VK_SPACE) {
        ch = u' ';
    } else if (vk >= 'A' && vk <= 'Z') {
        // Virtual key codes of letters equal the capitals, so only the lower case needs shifting:
        // 'A' (0x41) without Shift gives 0x41 - 0x41 + 0x61 = 0x61, 'a'.
        ch = static_cast<WCHAR>(shift ? vk : vk - 'A' + 'a');
    } else if (vk >= '0' && vk <= '9') {
        ch = static_cast<WCHAR>(vk);
    }
    if (!ch)
        return FALSE;
    // A WM_SYSKEYDOWN must yield WM_SYSCHAR, so that the character is still handled as a system
    // key and not as typed text.
    UINT msg = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The character goes ahead of the rest of the input, as the platform does.
    wm().post_ahead(MSG{lpMsg->hwnd, msg, ch, lpMsg->lParam, lpMsg->time, lpMsg->pt, 0});
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return wm().dispatch(*lpMsg);
}

BOOL WINAPI WaitMessage() {
    return wm().wait_message() ? TRUE : FALSE;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                       DWORD dwMilliseconds, DWORD dwWakeMask) {
    // One of the MAXIMUM_WAIT_OBJECTS places is kept for the message queue, which msg_wait waits
    // on beside the caller's objects; 63 handles pass and 64 fail.
    if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount && !pHandles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<sim::WaitableObject>> objects;
    auto& process = sim::Process::current();
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<sim::WaitableObject> object;
        // GetCurrentThread gives a pseudo handle that stands for whichever thread uses it, so the
        // thread is looked up by its id and not in the handle table.
        if (pHandles[i] == GetCurrentThread()) {
            object = process.threads().find(sim::current_thread_id());
        } else {
            object = process.handles().get_as<sim::WaitableObject>(pHandles[i]);
        }
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return wm().msg_wait(objects, fWaitAll != FALSE, dwMilliseconds, dwWakeMask);
}

DWORD WINAPI GetQueueStatus(UINT flags) {
    return wm().queue_status(flags);
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return wm().post(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return wm().post_thread(idThread, Msg, wParam, lParam) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(int nExitCode) {
    wm().post_quit(nExitCode);
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return wm().send(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                   UINT uTimeout, PDWORD_PTR lpdwResult) {
    // An empty result means that the send failed or timed out. A window's reply of 0 is still a
    // success, which is why the reply travels through *lpdwResult and the return value is only 0
    // or 1.
    auto result = wm().send_timeout(hWnd, Msg, wParam, lParam, fuFlags, uTimeout);
    if (!result)
        return 0;
    if (lpdwResult)
        *lpdwResult = static_cast<DWORD_PTR>(*result);
    return 1;
}

BOOL WINAPI InSendMessage() {
    return wm().in_send() ? TRUE : FALSE;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    return wm().key_state(nVirtKey);
}

BOOL WINAPI SetKeyboardState(LPBYTE lpKeyState) {
    if (!lpKeyState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wm().set_key_states(lpKeyState);
    return TRUE;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    return wm().set_timer(hWnd, nIDEvent, uElapse, lpTimerFunc);
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    return wm().kill_timer(hWnd, uIDEvent) ? TRUE : FALSE;
}

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
    return wm().hooks().set(idHook, lpfn, dwThreadId);
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    return wm().hooks().unhook(hhk) ? TRUE : FALSE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    return wm().hooks().call_next(hhk, nCode, wParam, lParam);
}
