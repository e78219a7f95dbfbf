// The entry point's command line and the scripted user's steps.
#include <cstdlib>
#include <limits>

#include "sim/entry.h"
#include "sim/unicode.h"

namespace sim {
namespace {

constexpr const char* kStepList =
    "click TEXT, box, ok, key NAME, sysmenu ID, close, type TEXT, wait MS, plug INSTANCE_ID, "
    "unplug INSTANCE_ID";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A whole unsigned number: decimal, or hexadecimal after 0x.
std::optional<unsigned long long> parse_number(const std::string& text, bool hex_allowed) {
    int base = 10;
    std::string_view digits = text;
    if (hex_allowed && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value;
}

struct StepName {
    const char* name;
    UserStep::Kind kind;
    enum class Argument { none, text, key, command, milliseconds } argument;
    const char* argument_name;
};

constexpr StepName kStepNames[] = {
    {"click", UserStep::Kind::click, StepName::Argument::text, "TEXT"},
    {"box", UserStep::Kind::box, StepName::Argument::none, nullptr},
    {"ok", UserStep::Kind::ok, StepName::Argument::none, nullptr},
    {"key", UserStep::Kind::key, StepName::Argument::key, "NAME"},
    {"sysmenu", UserStep::Kind::sysmenu, StepName::Argument::command, "ID"},
    {"close", UserStep::Kind::close, StepName::Argument::none, nullptr},
    {"type", UserStep::Kind::type, StepName::Argument::text, "TEXT"},
    {"wait", UserStep::Kind::wait, StepName::Argument::milliseconds, "MS"},
    {"plug", UserStep::Kind::plug, StepName::Argument::text, "INSTANCE_ID"},
    {"unplug", UserStep::Kind::unplug, StepName::Argument::text, "INSTANCE_ID"},
};

UserStep parse_step(const std::string& step, size_t number) {
    auto fail = [&](const std::string& why) -> UsageError {
        return UsageError("--user: step " + std::to_string(number) + " \"" + step + "\": " + why);
    };
    size_t name_end = 0;
    while (name_end < step.size() && !is_blank(step[name_end]))
        ++name_end;
    std::string name = step.substr(0, name_end);
    std::string argument = trimmed(std::string_view(step).substr(name_end));
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }

    const StepName* found = nullptr;
    for (const StepName& candidate : kStepNames) {
        if (lower == candidate.name)
            found = &candidate;
    }
    if (!found)
        throw fail("unknown step \"" + name + "\" (steps: " + kStepList + ")");

    UserStep result{found->kind, {}, 0, step};
    std::string usage = std::string(found->name) +
                        (found->argument_name ? std::string(" ") + found->argument_name : "");
    if (found->argument == StepName::Argument::none) {
        if (!argument.empty())
            throw fail("\"" + std::string(found->name) + "\" takes no argument");
        return result;
    }
    if (argument.empty())
        throw fail("missing " + std::string(found->argument_name) + " (" + usage + ")");

    switch (found->argument) {
        case StepName::Argument::text:
            result.text = from_utf8(argument);
            break;
        case StepName::Argument::key: {
            std::string key = upper_ascii(argument);
            if (key != "ENTER" && key != "ESC" && key != "TAB" && key != "ALT+F4")
                throw fail("unknown key \"" + argument + "\" (keys: ENTER, ESC, TAB, ALT+F4)");
            result.text = from_utf8(key);
            break;
        }
        case StepName::Argument::command: {
            auto value = parse_number(argument, true);
            if (!value || *value > 0xFFFF)
                throw fail("the command \"" + argument +
                           "\" is not a number from 0 to 0xFFFF (decimal, or hexadecimal as 0x..)");
            result.number = static_cast<unsigned>(*value);
            break;
        }
        case StepName::Argument::milliseconds: {
            auto value = parse_number(argument, false);
            if (!value || *value > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
                throw fail("the time \"" + argument + "\" is not a whole number of milliseconds");
            result.number = static_cast<unsigned>(*value);
            break;
        }
        case StepName::Argument::none:
            break;
    }
    return result;
}

struct OptionName {
    const char* name;
    const char* value_name;
};

constexpr OptionName kOptions[] = {
    {"--machine", "DIR"},
    {"--user", "STEPS"},
    {"--record", "FILE"},
    {"--debug-output", "FILE"},
};

}  // namespace

std::vector<UserStep> parse_steps(const std::string& steps) {
    std::vector<UserStep> result;
    size_t number = 0;
    size_t start = 0;
    for (;;) {
        size_t end = steps.find(';', start);
        std::string step = trimmed(std::string_view(steps).substr(
            start, end == std::string::npos ? std::string::npos : end - start));
        if (!step.empty())
            result.push_back(parse_step(step, ++number));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (result.empty())
        throw UsageError("--user: no steps given (steps: " + std::string(kStepList) + ")");
    return result;
}

std::string usage_text() {
    return "usage: Velmora [--machine DIR] [--user \"STEPS\"] [--record FILE] [--debug-output "
           "FILE]\n"
           "  --machine DIR        the machine directory, made from the default machine when it "
           "does not exist\n"
           "                       (without it: " +
           default_machine_directory().string() +
           ")\n"
           "  --user \"STEPS\"       a scripted user, steps separated by ';':\n"
           "                       " +
           kStepList +
           "\n"
           "  --record FILE        write the record of the run as JSON at exit\n"
           "  --debug-output FILE  append the debugger output to FILE\n";
}

ProgramOptions parse_options(int argc, const char* const* argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] &&
            (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h")) {
            options.help = true;
            return options;
        }
    }
    bool seen[std::size(kOptions)] = {};
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        std::string name = argument;
        std::optional<std::string> value;
        if (argument.rfind("--", 0) == 0) {
            if (auto equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
        }
        size_t which = std::size(kOptions);
        for (size_t k = 0; k < std::size(kOptions); ++k) {
            if (name == kOptions[k].name)
                which = k;
        }
        if (which == std::size(kOptions)) {
            if (argument.rfind("-", 0) == 0)
                throw UsageError("unknown option \"" + name + "\"");
            throw UsageError("unexpected argument \"" + argument + "\"");
        }
        const OptionName& option = kOptions[which];
        if (!value) {
            // A value that looks like an option is taken for a forgotten value.
            if (i + 1 >= argc || (argv[i + 1] && std::string_view(argv[i + 1]).rfind("--", 0) == 0))
                throw UsageError(std::string(option.name) + ": missing " + option.value_name);
            value = argv[++i] ? argv[i] : "";
        }
        if (seen[which])
            throw UsageError(std::string(option.name) + ": given more than once");
        seen[which] = true;
        if (which != 1 && value->empty())
            throw UsageError(std::string(option.name) + ": empty " + option.value_name);
        switch (which) {
            case 0:
                options.machine = std::filesystem::path(*value);
                break;
            case 1:
                options.user = parse_steps(*value);
                break;
            case 2:
                options.record = std::filesystem::path(*value);
                break;
            case 3:
                options.debug_output = std::filesystem::path(*value);
                break;
        }
    }
    return options;
}

std::filesystem::path default_machine_directory() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (data_home && data_home[0] == '/')
        return std::filesystem::path(data_home) / "velmora" / "machine";
    const char* home = std::getenv("HOME");
    std::filesystem::path base =
        home && home[0] ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / "velmora" / "machine";
}

bool starts_elevated(const std::optional<std::string>& execution_level, bool user_admin) {
    if (!execution_level || !user_admin)
        return false;
    return *execution_level == "highestAvailable" || *execution_level == "requireAdministrator";
}

}  // namespace sim
