// The scripted user.
//
// Each step waits until it can be done (the window, button or message box is there and takes
// input) and then acts through the test driver. A step that gives input waits afterwards until
// the receiving thread has taken that input and waits for messages again, so that the next step
// sees what the input did (an About box opened, a dialog ended). A step that waits for a message
// box waits as long as the program's other threads run (a run with its pauses), within the overall
// limit, and the step limit once they have ended.
//
// Giving up, after a failed step or when the program has not ended some time after the last
// step: the executable writes the record and the machine as they stand and ends the host process
// at once, as killing it would; no dialog is ended under a thread that still works on it. A run
// inside a host that must go on (tests) ends the message boxes and the other threads' windows
// with EndDialog (IDOK for a message box, IDCANCEL for a dialog), again and again, until the entry
// has returned, and the main thread's dialogs once the program's other threads have ended. Other
// top-level windows get WM_CLOSE, and a main thread still without windows after the step limit
// gets WM_QUIT.
#include "scripted_user.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "sim/devices.h"
#include "sim/process.h"
#include "sim/test_driver.h"
#include "sim/unicode.h"

namespace sim::entry {
namespace {

using Clock = std::chrono::steady_clock;

class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sees the messages that the process's threads take from their queues, to tell when a step's
// input has been taken.
class InputWatch : public Subsystem {
public:
    explicit InputWatch(Process&) {}

    void expect(UINT message, WPARAM wParam) {
        std::lock_guard lock(mutex_);
        message_ = message;
        wparam_ = wParam;
        armed_ = true;
        seen_ = false;
    }
    bool seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void taken(const MSG& msg) {
        std::lock_guard lock(mutex_);
        if (armed_ && msg.message == message_ && msg.wParam == wparam_) {
            seen_ = true;
            armed_ = false;
        }
    }
    void set_hook(HHOOK hook) { hook_.store(hook); }
    HHOOK hook() const { return hook_.load(); }

private:
    mutable std::mutex mutex_;
    UINT message_ = 0;
    WPARAM wparam_ = 0;
    bool armed_ = false;
    bool seen_ = false;
    std::atomic<HHOOK> hook_{nullptr};
};

LRESULT CALLBACK watch_input(int code, WPARAM wParam, LPARAM lParam) {
    auto& watch = Process::current().subsystem<InputWatch>();
    if (code == HC_ACTION && (wParam & PM_REMOVE) && lParam)
        watch.taken(*reinterpret_cast<const MSG*>(lParam));
    return CallNextHookEx(watch.hook(), code, wParam, lParam);
}

std::string in_quotes(std::u16string_view text) {
    return "\"" + to_utf8(text) + "\"";
}

std::string seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

std::u16string class_of(HWND window) {
    WCHAR name[64] = {};
    int length = GetClassNameW(window, name, 64);
    return std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::u16string caption_of(HWND window) {
    auto state = sim::test::control_state(window, std::chrono::milliseconds(500));
    return state ? state->text : std::u16string();
}

bool is_message_box(HWND window) {
    for (HWND box : sim::test::message_boxes()) {
        if (box == window)
            return true;
    }
    return false;
}

// The window in front: the active one, else the newest top-level window.
HWND front_window() {
    HWND active = sim::test::active_window();
    if (active && IsWindow(active))
        return active;
    auto windows = sim::test::top_level_windows();
    return windows.empty() ? nullptr : windows.back();
}

// The newest message box on the screen.
HWND shown_message_box() {
    auto boxes = sim::test::message_boxes();
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (IsWindowVisible(*it))
            return *it;
    }
    return nullptr;
}

BOOL CALLBACK first_window(HWND window, LPARAM found) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The message that ends the input of a key.
std::pair<UINT, WPARAM> last_message_of(sim::test::Key key) {
    switch (key) {
        case sim::test::Key::Enter:
            return {WM_KEYUP, VK_RETURN};
        case sim::test::Key::Escape:
            return {WM_KEYUP, VK_ESCAPE};
        case sim::test::Key::Tab:
        case sim::test::Key::ShiftTab:
            return {WM_KEYUP, VK_TAB};
        case sim::test::Key::AltF4:
            return {WM_KEYUP, VK_MENU};
        case sim::test::Key::Space:
            return {WM_KEYUP, VK_SPACE};
        case sim::test::Key::F1:
            return {WM_KEYUP, VK_F1};
    }
    return {WM_NULL, 0};
}

}  // namespace

ScriptedUser::ScriptedUser(std::vector<UserStep> steps, const RunSettings& settings,
                           std::function<int()> on_stuck)
    : steps_(std::move(steps)), settings_(settings), on_stuck_(std::move(on_stuck)) {}

ScriptedUser::~ScriptedUser() {
    stop();
}

void ScriptedUser::start() {
    overall_deadline_ = Clock::now() + settings_.run_limit;
    thread_ = std::thread([this] { run(); });
}

void ScriptedUser::program_ended() {
    {
        std::lock_guard lock(mutex_);
        program_ended_ = true;
    }
    changed_.notify_all();
}

void ScriptedUser::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::optional<std::string> ScriptedUser::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool ScriptedUser::ended() const {
    std::lock_guard lock(mutex_);
    return program_ended_ || stopping_;
}

void ScriptedUser::fail(std::string message) {
    {
        std::lock_guard lock(mutex_);
        if (failure_)
            return;
        failure_ = message;
    }
    if (settings_.message)
        settings_.message(message);
}

bool ScriptedUser::wait_for(const std::function<bool()>& condition) {
    auto deadline = Clock::now() + settings_.step_limit;
    for (;;) {
        if (condition())
            return true;
        if (ended() || Clock::now() >= deadline)
            return condition();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void ScriptedUser::run() {
    auto& watch = Process::current().subsystem<InputWatch>();
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, watch_input, nullptr, 0);
    watch.set_hook(hook_);
    bool failed = false;
    for (size_t i = 0; i < steps_.size() && !failed; ++i) {
        try {
            run_step(steps_[i]);
        } catch (const StepError& error) {
            fail("step " + std::to_string(i + 1) + " \"" + steps_[i].source +
                 "\": " + error.what());
            failed = true;
        }
    }
    if (hook_) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
    if (!failed) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, settings_.end_limit,
                              [this] { return program_ended_ || stopping_; }))
            return;
        lock.unlock();
        fail("the program did not end within " + seconds(settings_.end_limit) +
             " of the last step");
    }
    if (settings_.exit_when_stuck)
        end_process();
    else
        end_program();
}

void ScriptedUser::end_process() {
    if (ended())
        return;  // the entry has returned: the run's own end writes what it leaves
    if (settings_.message)
        settings_.message(
            "giving up: the record and the machine are written as they stand and "
            "the process ends");
    int exit_code = on_stuck_ ? on_stuck_() : kExitStepFailed;
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

void ScriptedUser::run_step(const UserStep& step) {
    auto& watch = Process::current().subsystem<InputWatch>();
    // Tries until the step could be done; `why` says what it still waits for.
    std::string why;
    // A message box may only come at the end of a run: its steps wait while the program's other
    // threads run, within the overall limit.
    const bool waits_for_run = step.kind == UserStep::Kind::box || step.kind == UserStep::Kind::ok;
    auto attempt = [&](const std::function<bool()>& done) {
        auto deadline = Clock::now() + settings_.step_limit;
        for (;;) {
            if (done())
                return;
            if (ended())
                throw StepError("the program has ended");
            auto now = Clock::now();
            if (now >= overall_deadline_)
                throw StepError(why + " (the scripted run's limit of " +
                                seconds(settings_.run_limit) + " has passed)");
            if (waits_for_run && Process::current().threads().running() > 0)
                deadline = std::min(now + settings_.step_limit, overall_deadline_);
            if (now >= deadline)
                throw StepError(why + " (waited " + seconds(settings_.step_limit) + ")");
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
    };

    HWND target = nullptr;
    DWORD thread = 0;
    switch (step.kind) {
        case UserStep::Kind::click:
            attempt([&] {
                target = sim::test::find_button(step.text);
                if (!target) {
                    why = "no push button " + in_quotes(step.text) + " is shown";
                    return false;
                }
                thread = GetWindowThreadProcessId(target, nullptr);
                watch.expect(WM_LBUTTONUP, 0);
                if (!sim::test::click(target)) {
                    why = "the button " + in_quotes(step.text) + " is disabled";
                    return false;
                }
                return true;
            });
            settle(target, thread);
            break;

        case UserStep::Kind::key:
        case UserStep::Kind::type: {
            std::optional<sim::test::Key> key;
            std::pair<UINT, WPARAM> last{WM_CHAR, step.text.empty() ? 0 : step.text.back()};
            if (step.kind == UserStep::Kind::key) {
                key = sim::test::key_from_name(to_utf8(step.text));
                if (!key)
                    throw StepError("unknown key");
                last = last_message_of(*key);
            }
            attempt([&] {
                target = sim::test::focused_window();
                if (!target) {
                    why = "no window is active";
                    return false;
                }
                thread = GetWindowThreadProcessId(target, nullptr);
                watch.expect(last.first, last.second);
                if (key ? !sim::test::press_key(*key) : !sim::test::type_text(step.text)) {
                    why = "no window is active";
                    return false;
                }
                return true;
            });
            settle(target, thread);
            break;
        }

        case UserStep::Kind::sysmenu:
        case UserStep::Kind::close: {
            UINT command = step.kind == UserStep::Kind::close ? SC_CLOSE : step.number;
            attempt([&] {
                target = front_window();
                if (!target || !IsWindowVisible(target)) {
                    why = "no window is shown";
                    return false;
                }
                thread = GetWindowThreadProcessId(target, nullptr);
                watch.expect(WM_SYSCOMMAND, command);
                if (sim::test::choose_system_command(target, command))
                    return true;
                if (!IsWindowEnabled(target)) {
                    why = "the window " + in_quotes(caption_of(target)) + " is disabled";
                } else if (step.kind == UserStep::Kind::close) {
                    why = "the window " + in_quotes(caption_of(target)) + " has no close box";
                } else {
                    char id[16];
                    std::snprintf(id, sizeof id, "0x%X", command);
                    why = std::string("the command ") + id + " is greyed in the system menu of " +
                          in_quotes(caption_of(target));
                }
                return false;
            });
            settle(target, thread);
            break;
        }

        case UserStep::Kind::box:
            why = "no message box is shown";
            attempt([&] { return shown_message_box() != nullptr; });
            break;

        case UserStep::Kind::ok:
            attempt([&] {
                target = shown_message_box();
                if (!target) {
                    why = "no message box is shown";
                    return false;
                }
                thread = GetWindowThreadProcessId(target, nullptr);
                watch.expect(WM_LBUTTONUP, 0);
                if (!sim::test::answer_message_box(target, IDOK)) {
                    why = "the message box " + in_quotes(caption_of(target)) +
                          " has no OK button that can be pressed";
                    return false;
                }
                return true;
            });
            settle(target, thread);
            if (!wait_for([&] { return !IsWindow(target); }))
                throw StepError("the message box did not close after OK was pressed (waited " +
                                seconds(settings_.step_limit) + ")");
            break;

        case UserStep::Kind::wait: {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(step.number),
                              [this] { return program_ended_ || stopping_; });
            break;
        }

        case UserStep::Kind::plug:
        case UserStep::Kind::unplug: {
            if (ended())
                throw StepError("the program has ended");
            bool plug = step.kind == UserStep::Kind::plug;
            if (!(plug ? sim::devices::plug(step.text) : sim::devices::unplug(step.text)))
                throw StepError("the machine has no device " + in_quotes(step.text));
            if (!DeviceManager::current().wait_for_broadcasts(settings_.step_limit))
                throw StepError("the device-change broadcasts were not handled (waited " +
                                seconds(settings_.step_limit) + ")");
            break;
        }
    }
}

void ScriptedUser::settle(HWND target, DWORD thread) {
    auto& watch = Process::current().subsystem<InputWatch>();
    wait_for([&] { return watch.seen() || !IsWindow(target); });
    // The input is taken (or its window is gone): a message sent now is handled when the thread
    // next waits for messages, that is once the input has been dealt with. A thread that leaves
    // its loop for good (the program ends) never answers; then its window goes.
    HWND window = IsWindow(target) ? target : nullptr;
    if (!window && thread)
        EnumThreadWindows(thread, first_window, reinterpret_cast<LPARAM>(&window));
    if (!window)
        return;
    auto deadline = Clock::now() + settings_.step_limit;
    while (!ended() && IsWindow(window) && Clock::now() < deadline) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result))
            return;
    }
}

void ScriptedUser::end_program() {
    Process& process = Process::current();
    const DWORD main_thread = process.main_thread_id();
    auto began = Clock::now();
    std::set<HWND> closed;
    bool quit_posted = false;
    // EndDialog marks the dialog; the posted message wakes its loop, which may be waiting.
    auto end_window = [&](HWND window) {
        if (is_message_box(window)) {
            EndDialog(window, IDOK);
            PostMessageW(window, WM_NULL, 0, 0);
        } else if (class_of(window) == u"#32770") {
            EndDialog(window, IDCANCEL);
            PostMessageW(window, WM_NULL, 0, 0);
        } else if (closed.insert(window).second) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    };
    for (;;) {
        bool returned;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            returned = program_ended_;
        }
        // Message boxes and the windows of other threads first; the main thread's dialogs once
        // the other threads are done with them (or have had their time), so that no thread
        // outlives the dialog it works on.
        bool others = false;
        std::vector<HWND> main_windows;
        for (HWND window : sim::test::top_level_windows()) {
            if (GetWindowThreadProcessId(window, nullptr) == main_thread &&
                !is_message_box(window)) {
                main_windows.push_back(window);
                continue;
            }
            others = true;
            end_window(window);
        }
        bool grace_over = Clock::now() - began >= settings_.step_limit;
        if (!returned && !others && process.threads().running() == 0) {
            for (HWND window : main_windows)
                end_window(window);
            // A main thread that runs a message loop without windows (not one still starting).
            if (main_windows.empty() && grace_over && !quit_posted) {
                PostThreadMessageW(main_thread, WM_QUIT, kExitStepFailed, 0);
                quit_posted = true;
            }
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
    }
}

}  // namespace sim::entry
