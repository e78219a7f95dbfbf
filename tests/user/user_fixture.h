// Shared pieces of the window manager's tests: a process per test, threads of the platform,
// windows whose procedure is a lambda, and dialog templates built in memory.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "sim/process.h"
#include "sim/test_driver.h"
#include "sim/user.h"
#include "test_support.h"

namespace user_tests {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A fresh process for each test.
class UserTest : public ::testing::Test {
protected:
    UserTest() : scope_(sim::ProcessOptions{}) {}
    sim::ProcessScope scope_;
};

// A thread of the platform running fn; joined when the object goes.
class PlatformThread {
public:
    explicit PlatformThread(std::function<void()> fn) {
        auto* heap = new std::function<void()>(std::move(fn));
        handle_ = CreateThread(nullptr, 0, &PlatformThread::run, heap, 0, &id_);
        if (!handle_)
            delete heap;
    }
    ~PlatformThread() {
        join();
        if (handle_)
            CloseHandle(handle_);
    }
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;
    DWORD id() const { return id_; }
    bool join(DWORD limit_ms = 20000) {
        return !handle_ || WaitForSingleObject(handle_, limit_ms) == WAIT_OBJECT_0;
    }

private:
    static DWORD WINAPI run(LPVOID p) {
        std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
        (*fn)();
        return 0;
    }
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// A window class whose windows call the handler given at creation; a window without one
// gets DefWindowProcW.
inline LRESULT CALLBACK lambda_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return handler && *handler ? (*handler)(hwnd, msg, wParam, lParam)
                               : DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline const char16_t* kLambdaClass = u"VelmoraTestWindow";

inline void register_lambda_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = lambda_proc;
    wc.lpszClassName = kLambdaClass;
    RegisterClassExW(&wc);
}

// The handler must outlive the window.
inline HWND lambda_window(Handler* handler, DWORD style = WS_OVERLAPPEDWINDOW,
                          const char16_t* caption = u"test", HWND parent = nullptr, int id = 0) {
    register_lambda_class();
    return CreateWindowExW(0, kLambdaClass, caption, style, 10, 10, 300, 200, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, handler);
}

// Runs the thread's message loop until WM_QUIT.
inline void pump() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// An extended dialog template (DLGTEMPLATEEX) built field by field.
class DialogTemplateBuilder {
public:
    DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy, std::u16string title,
                          DWORD ex_style = 0) {
        word(1);
        word(0xFFFF);
        dword(0);  // help id
        dword(ex_style);
        dword(style);
        count_at_ = bytes_.size();
        word(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(0);  // no menu
        word(0);  // the dialog class
        string(title);
        if (style & DS_SETFONT) {
            word(9);
            word(0);
            bytes_.push_back(0);
            bytes_.push_back(1);
            string(u"MS Shell Dlg");
        }
    }
    // A control of a predefined class (0x80 button, 0x82 static ...).
    DialogTemplateBuilder& item(WORD class_ordinal, std::u16string title, DWORD id, DWORD style,
                                short x, short y, short cx, short cy) {
        begin_item(id, style, x, y, cx, cy);
        word(0xFFFF);
        word(class_ordinal);
        string(title);
        word(0);
        return *this;
    }
    // A control of a class given by name.
    DialogTemplateBuilder& item(std::u16string class_name, std::u16string title, DWORD id,
                                DWORD style, short x, short y, short cx, short cy) {
        begin_item(id, style, x, y, cx, cy);
        string(class_name);
        string(title);
        word(0);
        return *this;
    }
    // A static icon naming its icon resource by ordinal.
    DialogTemplateBuilder& icon(WORD icon_id, DWORD id, short x, short y, short cx, short cy) {
        begin_item(id, WS_CHILD | WS_VISIBLE | SS_ICON, x, y, cx, cy);
        word(0xFFFF);
        word(0x0082);
        word(0xFFFF);
        word(icon_id);
        word(0);
        return *this;
    }
    LPCDLGTEMPLATEW get() {
        aligned_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(aligned_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<LPCDLGTEMPLATEW>(aligned_.data());
    }
    size_t size() const { return bytes_.size(); }

private:
    void begin_item(DWORD id, DWORD style, short x, short y, short cx, short cy) {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        dword(0);  // help id
        dword(0);  // extended style
        dword(style);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        dword(id);
        WORD count;
        std::memcpy(&count, bytes_.data() + count_at_, 2);
        ++count;
        std::memcpy(bytes_.data() + count_at_, &count, 2);
    }
    void word(WORD w) {
        bytes_.push_back(static_cast<BYTE>(w & 0xFF));
        bytes_.push_back(static_cast<BYTE>(w >> 8));
    }
    void dword(DWORD d) {
        word(static_cast<WORD>(d & 0xFFFF));
        word(static_cast<WORD>(d >> 16));
    }
    void string(const std::u16string& s) {
        for (char16_t c : s)
            word(c);
        word(0);
    }
    std::vector<BYTE> bytes_;
    std::vector<uint32_t> aligned_;
    size_t count_at_ = 0;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;

constexpr DWORD kMainStyle = 0x10C800C8;    // visible, caption, system menu, modal frame, font
constexpr DWORD kButtonStyle = 0x50010000;  // child, visible, tab stop, push button

inline DialogTemplateBuilder setup_like_template() {
    DialogTemplateBuilder t(kMainStyle, 0, 0, 305, 158, u"Velmora");
    t.item(kButton, u"Install", 1000, kButtonStyle, 7, 134, 51, 17);
    t.item(kButton, u"Uninstall", 1001, kButtonStyle, 247, 134, 51, 17);
    t.item(kStatic, u"Ready", static_cast<DWORD>(-1), WS_CHILD | WS_VISIBLE, 7, 7, 100, 8);
    return t;
}

// What a dialog's procedure saw, and what it does with commands.
struct DialogScript {
    std::mutex mutex;
    std::vector<std::pair<WORD, WORD>> commands;  // id, notification
    std::vector<HWND> sources;
    // Whether a command ends the dialog (with the command's id); all do unless told.
    std::function<bool(HWND, WORD)> on_command = [](HWND, WORD) { return true; };
    std::function<INT_PTR(HWND)> on_init = [](HWND) { return TRUE; };

    std::vector<std::pair<WORD, WORD>> seen() {
        std::lock_guard lock(mutex);
        return commands;
    }
};

inline INT_PTR CALLBACK script_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        return reinterpret_cast<DialogScript*>(lParam)->on_init(dlg);
    }
    auto* script = reinterpret_cast<DialogScript*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!script)
        return FALSE;
    if (msg == WM_COMMAND) {
        {
            std::lock_guard lock(script->mutex);
            script->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
            script->sources.push_back(reinterpret_cast<HWND>(lParam));
        }
        if (script->on_command(dlg, LOWORD(wParam)))
            EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// A modal dialog run on a thread of its own.
class ModalDialog {
public:
    ModalDialog(DialogTemplateBuilder& t, DialogScript& script, HWND owner = nullptr)
        : thread_([&, tmpl = t.get(), owner] {
              result_ = DialogBoxIndirectParamW(nullptr, tmpl, owner, script_proc,
                                                reinterpret_cast<LPARAM>(&script));
              done_ = true;
          }) {}
    // The dialog once it is shown and active.
    HWND wait_shown() {
        HWND dlg = nullptr;
        testing_support::wait_until([&] {
            dlg = sim::test::find_window(u"#32770");
            return dlg && IsWindowVisible(dlg) && sim::test::active_window() == dlg;
        });
        return dlg;
    }
    ~ModalDialog() {
        // A test that failed half-way leaves no dialog behind: the mark, and a message that
        // wakes the dialog's loop to see it.
        if (!done_) {
            if (HWND dlg = sim::test::find_window(u"#32770")) {
                EndDialog(dlg, -3);
                PostMessageW(dlg, WM_NULL, 0, 0);
            }
        }
    }
    INT_PTR result() {
        thread_.join();
        return result_.load();
    }
    bool done() const { return done_.load(); }
    DWORD thread_id() const { return thread_.id(); }

private:
    std::atomic<INT_PTR> result_{-2};
    std::atomic<bool> done_{false};
    PlatformThread thread_;
};

}  // namespace user_tests
