// The platform's entry point: its command line, the scripted user and the run record.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class Process;

// Exit codes of the entry point itself.
inline constexpr int kExitUsage = 2;         // a bad command line or machine
inline constexpr int kExitStepFailed = 3;    // a user step failed, or a scripted run did not end
inline constexpr int kExitOutputFailed = 4;  // the record or the debugger output was not written

// A command line or a user step that cannot be understood; the message says what and where.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of the scripted user.
struct UserStep {
    enum class Kind { click, box, ok, key, sysmenu, close, type, wait, plug, unplug };
    Kind kind;
    std::u16string text;  // click, type: the text; key: ENTER, ESC, TAB or ALT+F4; plug, unplug:
                          // the instance id
    unsigned number = 0;  // sysmenu: the command; wait: milliseconds
    std::string source;   // the step as written, for messages

    bool operator==(const UserStep& other) const {
        return kind == other.kind && text == other.text && number == other.number;
    }
};

// Steps separated by ';', blanks around each ignored; blank steps are skipped. Throws UsageError
// naming the step for an unknown step, a missing or extra argument, or a bad number.
std::vector<UserStep> parse_steps(const std::string& steps);

struct ProgramOptions {
    std::optional<std::filesystem::path> machine;  // none: the user's own machine
    std::optional<std::vector<UserStep>> user;     // none: the program waits for a person
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> debug_output;
    bool help = false;  // --help or -h: print the usage and run nothing
};

// --machine DIR, --user "STEPS", --record FILE, --debug-output FILE, each also as --opt=value;
// --help (or -h) anywhere asks for the usage alone.
// Throws UsageError for an unknown option or argument, a missing or empty value, an option given
// twice or a malformed step.
ProgramOptions parse_options(int argc, const char* const* argv);

// The usage text, printed for --help and after a command-line error.
std::string usage_text();

// The machine of the user's own, used without --machine: $XDG_DATA_HOME/velmora/machine, else
// ~/.local/share/velmora/machine.
std::filesystem::path default_machine_directory();

// Whether the process starts elevated: the manifest's level "highestAvailable" or
// "requireAdministrator" for an administrator; no manifest or "asInvoker" is not.
bool starts_elevated(const std::optional<std::string>& execution_level, bool user_admin);

// How a run behaves beyond its options; the defaults are the executable's.
struct RunSettings {
    // Limits of the scripted user: for one step to become possible (a step waiting for a message
    // box also waits while the program's other threads run), for the program to end after the
    // last step, and for all the steps together.
    std::chrono::milliseconds step_limit = std::chrono::seconds(10);
    std::chrono::milliseconds end_limit = std::chrono::seconds(30);
    std::chrono::milliseconds run_limit = std::chrono::minutes(5);
    // How long the process's other threads may run on once the entry has returned.
    std::chrono::milliseconds thread_limit = std::chrono::seconds(30);
    // When the scripted user gives up while the program runs: write the record and the machine as
    // they stand and end the host process at once (the executable), instead of ending the
    // program's windows once its threads are done (tests).
    bool exit_when_stuck = true;
    // Where messages go ("Velmora: ..." lines).
    std::function<void(const std::string&)> message;
    // Called once the process is booted, before the manifest is read and the program starts.
    std::function<void(Process&)> on_boot;
};

// Runs the program in a process of its own over the machine and returns the exit code: the
// entry's result, kExitUsage for a machine that cannot be opened or an output file that cannot be
// written (nothing is written then, and the program does not start), kExitStepFailed for a failed
// scripted run, or kExitOutputFailed when the record or the debugger output could not be written
// at the end. Usable several times in one host process.
int run_program(const ProgramOptions& options, const std::filesystem::path& image_path);
int run_program(const ProgramOptions& options, const std::filesystem::path& image_path,
                const RunSettings& settings);

}  // namespace sim
