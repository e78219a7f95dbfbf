// A scripted user, by window messages on the dialog.
#include "steps.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "shots.h"
#include "text.h"

namespace wine_tools {
namespace {

constexpr long long kStepLimitMs = 10000;
// All the steps of a run together.
constexpr long long kRunLimitMs = 5 * 60 * 1000;
constexpr long long kChangeLimitMs = 2000;
constexpr DWORD kPollMs = 10;
// What the screen shows lags the window state by the X server's drawing; screenshots only.
constexpr DWORD kDrawMs = 300;

std::wstring trim(const std::wstring& text) {
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::wstring without_mnemonic(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L'&')
            out.push_back(c);
    }
    return out;
}

template <typename Condition>
bool wait_until(Condition condition, long long limit_ms) {
    long long start = now_ms();
    while (!condition()) {
        if (now_ms() - start > limit_ms)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

BOOL CALLBACK collect_child(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::string step_name(const std::wstring& text) {
    return "step \"" + utf8(text) + "\"";
}

}  // namespace

std::vector<Step> parse_steps(const std::wstring& steps) {
    static const wchar_t* const kVerbs[] = {L"click",   L"box",   L"ok",    L"key",
                                            L"sysmenu", L"close", L"type",  L"wait",
                                            L"shot",    L"plug",  L"unplug"};
    std::vector<Step> out;
    size_t start = 0;
    while (start <= steps.size()) {
        size_t end = steps.find(L';', start);
        if (end == std::wstring::npos)
            end = steps.size();
        std::wstring text = trim(steps.substr(start, end - start));
        start = end + 1;
        if (text.empty())
            continue;
        size_t space = text.find(L' ');
        Step step{text.substr(0, space),
                  space == std::wstring::npos ? L"" : trim(text.substr(space + 1)), text};
        if (std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const wchar_t* verb) {
                return step.verb == verb;
            }) == std::end(kVerbs))
            throw StepError(step_name(text) + ": unknown step");
        bool needs_argument = step.verb == L"click" || step.verb == L"key" ||
                              step.verb == L"sysmenu" || step.verb == L"type" ||
                              step.verb == L"wait" || step.verb == L"shot";
        if (needs_argument && step.argument.empty())
            throw StepError(step_name(text) + ": needs an argument");
        if (step.verb == L"plug" || step.verb == L"unplug")
            throw StepError(step_name(text) + ": hardware events cannot be made under Wine");
        if (step.verb == L"key") {
            static const wchar_t* const kKeys[] = {L"ENTER", L"ESC", L"TAB", L"ALT+F4"};
            if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const wchar_t* key) {
                    return step.argument == key;
                }) == std::end(kKeys))
                throw StepError(step_name(text) + ": unknown key");
        }
        if (step.verb == L"sysmenu" || step.verb == L"wait") {
            wchar_t* rest = nullptr;
            wcstoul(step.argument.c_str(), &rest, 0);
            if (!rest || *rest != L'\0')
                throw StepError(step_name(text) + ": not a number");
        }
        out.push_back(std::move(step));
    }
    return out;
}

ScriptedUser::ScriptedUser(Watch& watch, std::filesystem::path shots)
    : watch_(watch), shots_(std::move(shots)) {}

void ScriptedUser::shot(const std::wstring& name) {
    if (shots_.empty())
        return;
    auto windows = watch_.shown_windows();
    if (windows.empty())
        return;  // nothing of the program is on the screen
    for (HWND window : windows)
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(kDrawMs);
    std::vector<HWND> still_shown;
    for (HWND window : windows) {
        if (IsWindowVisible(window))
            still_shown.push_back(window);
    }
    if (still_shown.empty())
        return;  // the program's windows went while they were drawn
    windows = std::move(still_shown);
    wchar_t prefix[8];
    wsprintfW(prefix, L"%02d-", ++shot_number_);
    if (!request_screenshot(shots_, prefix + name, windows))
        std::fprintf(stderr, "velmora-wine: no screenshot %ls (is shots.sh watching?)\n",
                     name.c_str());
}

void ScriptedUser::wait_for_dialog() {
    if (!wait_until([&] { return watch_.dialog() != nullptr; }, kStepLimitMs))
        throw std::runtime_error("the dialog was not shown within 10 s");
    // What the program did before its dialog came up (the processes it started) is seen before
    // the first step.
    if (!watch_.wait_for_sample(kStepLimitMs))
        throw std::runtime_error("the program was not sampled within 10 s of its dialog");
    shot(L"dialog");
}

HWND ScriptedUser::active_window() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(watch_.main_thread(), &info) && info.hwndActive &&
        watch_.is_shown(info.hwndActive))
        return info.hwndActive;
    auto shown = watch_.shown_windows();
    HWND box = watch_.message_box();
    if (box)
        return box;
    return shown.empty() ? watch_.dialog() : shown.back();
}

HWND ScriptedUser::focus_window() const {
    HWND active = active_window();
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (active && GetGUIThreadInfo(GetWindowThreadProcessId(active, nullptr), &info) &&
        info.hwndFocus)
        return info.hwndFocus;
    return active;
}

void ScriptedUser::wait_for_change(const std::vector<HWND>& before) {
    wait_until([&] { return watch_.shown_windows() != before; }, kChangeLimitMs);
}

void ScriptedUser::click(const std::wstring& text) {
    HWND button = nullptr;
    bool found = wait_until(
        [&] {
            HWND dialog = watch_.dialog();
            if (!dialog || !IsWindow(dialog))
                return false;
            std::vector<HWND> children;
            EnumChildWindows(dialog, collect_child, reinterpret_cast<LPARAM>(&children));
            for (HWND child : children) {
                if (_wcsicmp(class_name(child).c_str(), L"Button") == 0 &&
                    without_mnemonic(window_text(child)) == text && IsWindowEnabled(child) &&
                    IsWindowVisible(child)) {
                    button = child;
                    return true;
                }
            }
            return false;
        },
        kStepLimitMs);
    if (!found)
        throw std::runtime_error(step_name(L"click " + text) +
                                 ": no enabled push button with that text within 10 s");
    if (!send(button, BM_CLICK, 0, 0))
        throw std::runtime_error(step_name(L"click " + text) + ": the dialog did not answer");
}

void ScriptedUser::answer_box(bool press_ok) {
    // The box waited for may come at the end of a run that takes its time: it is waited for as
    // long as a thread of the program other than its first goes on, and 10 s once none does.
    HWND box = nullptr;
    long long start = now_ms();
    long long idle_since = start;
    bool found = wait_until(
        [&] {
            if ((box = watch_.message_box()) != nullptr)
                return true;
            if (watch_.other_threads_running())
                idle_since = now_ms();
            return now_ms() - idle_since > kStepLimitMs || now_ms() - start > kRunLimitMs;
        },
        kRunLimitMs + kStepLimitMs);
    if (!found || !box)
        throw std::runtime_error(step_name(press_ok ? L"ok" : L"box") +
                                 ": no message box within 10 s once the program's other "
                                 "threads had ended");
    look_at_box(box);
    if (!press_ok)
        return;
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok || !send(ok, BM_CLICK, 0, 0))
        throw std::runtime_error(step_name(L"ok") + ": the box has no OK button that answers");
    wait_until([&] { return !watch_.is_shown(box); }, kStepLimitMs);
}

// What the box and the log show is read before the box is answered, and the box is shot.
void ScriptedUser::look_at_box(HWND box) {
    watch_.wait_for_sample(kStepLimitMs);
    wait_until([&] { return (watch_.box_read(box) && watch_.log_read()) || !watch_.is_shown(box); },
               kStepLimitMs);
    shot(L"message-box");
}

void ScriptedUser::watch_boxes(const std::function<bool()>& ended) {
    std::vector<HWND> seen;
    while (!ended()) {
        HWND box = watch_.message_box();
        if (box && std::find(seen.begin(), seen.end(), box) == seen.end()) {
            seen.push_back(box);
            look_at_box(box);
        }
        Sleep(kPollMs);
    }
}

void ScriptedUser::key(const std::wstring& name) {
    HWND target = focus_window();
    if (!target)
        throw std::runtime_error(step_name(L"key " + name) + ": no window has the focus");
    if (name == L"ALT+F4") {
        LPARAM context = 1 | (1 << 29);  // repeat count 1, the Alt key down
        PostMessageW(target, WM_SYSKEYDOWN, VK_F4, context);
        PostMessageW(target, WM_SYSKEYUP, VK_F4, context | (1u << 30) | (1u << 31));
        return;
    }
    WPARAM key = name == L"ENTER" ? VK_RETURN : name == L"ESC" ? VK_ESCAPE : VK_TAB;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

void ScriptedUser::system_command(WPARAM command) {
    HWND target = active_window();
    if (!target)
        throw std::runtime_error("no window to send the system command to");
    PostMessageW(target, WM_SYSCOMMAND, command, 0);
}

void ScriptedUser::type(const std::wstring& text) {
    HWND target = focus_window();
    for (wchar_t c : text)
        PostMessageW(target, WM_CHAR, c, 1);
}

void ScriptedUser::run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        auto before = watch_.shown_windows();
        if (step.verb == L"click") {
            click(step.argument);
        } else if (step.verb == L"box" || step.verb == L"ok") {
            answer_box(step.verb == L"ok");
        } else if (step.verb == L"key") {
            key(step.argument);
            wait_for_change(before);
        } else if (step.verb == L"sysmenu") {
            system_command(wcstoul(step.argument.c_str(), nullptr, 0));
            wait_for_change(before);
        } else if (step.verb == L"close") {
            system_command(SC_CLOSE);
            wait_for_change(before);
        } else if (step.verb == L"type") {
            type(step.argument);
        } else if (step.verb == L"wait") {
            Sleep(wcstoul(step.argument.c_str(), nullptr, 0));
        } else if (step.verb == L"shot") {
            shot(step.argument);
            continue;
        }
        std::wstring name;
        for (wchar_t c : step.text)
            name.push_back(std::iswalnum(c) ? c : L'-');
        shot(name);
    }
}

}  // namespace wine_tools
