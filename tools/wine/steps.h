// A scripted user: steps read from "click Install; ok", done by window messages on the dialog
// as a person would with mouse and keyboard.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "watch.h"

namespace wine_tools {

struct Step {
    std::wstring verb;
    std::wstring argument;
    std::wstring text;  // as written
};

// A malformed step list; its message names the step.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<Step> parse_steps(const std::wstring& steps);

// Does the steps against the watched program, with a screenshot after each one that may change
// what is seen. Throws std::runtime_error naming the step that could not be done in 10 s.
class ScriptedUser {
public:
    ScriptedUser(Watch& watch, std::filesystem::path shots);

    void wait_for_dialog();
    void run(const std::vector<Step>& steps);
    void shot(const std::wstring& name);
    // No steps: a person drives the program. Each message box is shot once it has been read,
    // until the program has ended.
    void watch_boxes(const std::function<bool()>& ended);

private:
    void click(const std::wstring& text);
    void answer_box(bool press_ok);
    void look_at_box(HWND box);
    void key(const std::wstring& name);
    void system_command(WPARAM command);
    void type(const std::wstring& text);
    HWND active_window() const;
    HWND focus_window() const;
    void wait_for_change(const std::vector<HWND>& before);

    Watch& watch_;
    std::filesystem::path shots_;
    int shot_number_ = 0;
};

}  // namespace wine_tools
