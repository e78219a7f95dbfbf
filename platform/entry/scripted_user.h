// The scripted user: runs the --user steps on a thread of its own through the test driver, and
// ends the program when a step fails or the program does not end after the last step.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/entry.h"

namespace sim::entry {

class ScriptedUser {
public:
    // on_stuck runs on the user's thread when the user gives up while the program runs and the
    // settings say to end the host process; it writes what must be kept and gives the exit code.
    ScriptedUser(std::vector<UserStep> steps, const RunSettings& settings,
                 std::function<int()> on_stuck);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    void start();
    // The program's entry has returned.
    void program_ended();
    // Ends the user's thread (after the program and its threads are done) and waits for it.
    void stop();
    // The first failure: a step that could not be done, or a run that did not end.
    std::optional<std::string> failure() const;

private:
    void run();
    void run_step(const UserStep& step);
    // Gives up in the executable: writes what must be kept and ends the host process.
    void end_process();
    // Gives up in a host that goes on: ends the program's windows as a user would.
    void end_program();
    void fail(std::string message);
    bool ended() const;
    // Waits until the condition holds, the program ends or the limit passes; the condition's
    // result.
    bool wait_for(const std::function<bool()>& condition);
    // Waits until the thread of `target` has taken the last message of a step's input and is
    // waiting for messages again.
    void settle(HWND target, DWORD thread);

    std::vector<UserStep> steps_;
    RunSettings settings_;
    std::function<int()> on_stuck_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool program_ended_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    HHOOK hook_ = nullptr;
    std::chrono::steady_clock::time_point overall_deadline_;
    std::thread thread_;
};

}  // namespace sim::entry
