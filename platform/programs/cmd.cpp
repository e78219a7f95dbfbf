// The machine's command interpreter. It works through the platform's own file functions, so the
// machine's rules (case-insensitive names, elevation for the Windows directory) hold for it too.
#include "cmd.h"

#include <chrono>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/filesystem.h"
#include "sim/process.h"
#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace sim::cmd {

namespace {

constexpr DWORD kNotRecognized = 9009;
// The longest command the interpreter takes, after its variables are expanded.
constexpr size_t kMaxCommandLength = 8191;

enum class Join { first, always, on_success, on_failure };

struct Redirection {
    int handle = 1;  // 0 input, 1 output, 2 errors
    bool append = false;
    int duplicate = -1;  // "2>&1": takes the destination of this handle
    std::u16string target;
};

struct Command {
    Join join = Join::first;
    std::vector<std::u16string> words;
    std::vector<Redirection> redirections;
};

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The interpreter's word delimiters.
bool is_delimiter(char16_t c) {
    return is_blank(c) || c == u',' || c == u';' || c == u'=';
}

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Splits a line into commands joined by &, && and ||, each into words (quotes removed, ^ escaping
// the next character) and redirections.
std::vector<Command> parse(std::u16string_view line) {
    std::vector<Command> commands(1);
    std::u16string word;
    bool in_word = false, quoted = false;
    auto finish_word = [&] {
        if (in_word)
            commands.back().words.push_back(word);
        word.clear();
        in_word = false;
    };
    size_t i = 0, n = line.size();
    while (i < n) {
        char16_t c = line[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
            ++i;
        } else if (c == u'"') {
            quoted = in_word = true;
            ++i;
        } else if (c == u'^') {
            if (i + 1 < n) {
                word += line[i + 1];
                in_word = true;
            }
            i += 2;
        } else if (c == u'&' || c == u'|') {
            finish_word();
            Join join = Join::always;
            if (i + 1 < n && line[i + 1] == c) {
                join = c == u'&' ? Join::on_success : Join::on_failure;
                ++i;
            }
            ++i;
            commands.push_back(Command{join, {}, {}});
        } else if (c == u'>' || c == u'<') {
            Redirection redirection;
            redirection.handle = c == u'>' ? 1 : 0;
            if (in_word && word.size() == 1 && is_digit(word[0]) && line[i - 1] == word[0]) {
                redirection.handle = word[0] - u'0';
                word.clear();
                in_word = false;
            } else {
                finish_word();
            }
            ++i;
            if (c == u'>' && i < n && line[i] == u'>') {
                redirection.append = true;
                ++i;
            }
            if (i + 1 < n && line[i] == u'&' && is_digit(line[i + 1])) {
                redirection.duplicate = line[i + 1] - u'0';
                i += 2;
            } else {
                while (i < n && is_blank(line[i]))
                    ++i;
                bool target_quoted = false;
                for (; i < n; ++i) {
                    char16_t t = line[i];
                    if (target_quoted) {
                        if (t == u'"') {
                            target_quoted = false;
                        } else {
                            redirection.target += t;
                        }
                    } else if (t == u'"') {
                        target_quoted = true;
                    } else if (is_blank(t) || t == u'&' || t == u'|' || t == u'<' || t == u'>') {
                        break;
                    } else {
                        redirection.target += t;
                    }
                }
            }
            commands.back().redirections.push_back(std::move(redirection));
        } else if (is_delimiter(c)) {
            finish_word();
            ++i;
        } else {
            // A command's name ends where its switches begin: "del/q".
            if (c == u'/' && in_word && commands.back().words.empty())
                finish_word();
            word += c;
            in_word = true;
            ++i;
        }
    }
    finish_word();
    return commands;
}

// The interpreter's environment: the variables that name the machine's folders.
std::optional<std::u16string> variable(std::u16string_view name) {
    const auto& files = Process::current().files();
    if (iequals(name, u"SystemDrive"))
        return u"C:";
    if (iequals(name, u"SystemRoot") || iequals(name, u"windir"))
        return files.windows_directory();
    if (iequals(name, u"ComSpec"))
        return files.system_directory() + u"\\cmd.exe";
    return std::nullopt;
}

// Replaces %NAME% by the variable's value before the line is parsed, so also inside quotes; a
// name that is not defined stays as written, and its closing % may open the next reference.
std::u16string expand_variables(std::u16string_view line) {
    std::u16string out;
    size_t i = 0;
    while (i < line.size()) {
        size_t open = line.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out += line.substr(i);
            break;
        }
        out += line.substr(i, open - i);
        size_t close = line.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out += line.substr(open);
            break;
        }
        auto value =
            close > open + 1 ? variable(line.substr(open + 1, close - open - 1)) : std::nullopt;
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            out += line.substr(open, close - open);
            i = close;
        }
    }
    return out;
}

std::string utf8(std::u16string_view text) {
    return to_utf8(text);
}

std::u16string join_path(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    path += name;
    return path;
}

const char* message_for(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        default:
            return "The request is not supported.";
    }
}

// Parses a number as the interpreter does (leading sign and digits; anything else reads as 0).
std::optional<long long> parse_number(std::u16string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        if (value > 0xFFFFFFFFLL)
            value = 0xFFFFFFFFLL;
    }
    return negative ? -value : value;
}

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

struct Outcome {
    bool failed = false;
};

class Interpreter {
public:
    explicit Interpreter(ProgramIo& io) : io_(io) {}

    // Runs one line; false once exit has run.
    bool run_line(std::u16string_view line);
    DWORD errorlevel() const { return errorlevel_; }

private:
    Outcome run(const Command& command);
    Outcome dispatch(const std::vector<std::u16string>& words, Streams& streams);
    Outcome del(const std::vector<std::u16string>& args, Streams& streams);
    Outcome timeout(const std::vector<std::u16string>& args, Streams& streams);
    Outcome exit(const std::vector<std::u16string>& args);

    struct DelOptions {
        bool quiet = false;
        bool subfolders = false;
        bool force = false;  // read-only files too
    };
    bool delete_name(const std::u16string& name, const DelOptions& options, Streams& streams);
    void delete_matches(const std::u16string& folder, const std::u16string& pattern,
                        const DelOptions& options, Streams& streams, size_t& found, bool& ok);
    bool confirm(const std::u16string& what, Streams& streams);

    ProgramIo& io_;
    DWORD errorlevel_ = 0;
    bool exited_ = false;
};

bool Interpreter::run_line(std::u16string_view written) {
    const std::u16string line = expand_variables(written);
    if (line.size() > kMaxCommandLength) {
        io_.err << "The command line is too long.\r\n";
        errorlevel_ = 1;
        return true;
    }
    bool last_failed = false;
    for (const auto& command : parse(line)) {
        if (command.words.empty())
            continue;
        if (command.join == Join::on_success && last_failed)
            continue;
        if (command.join == Join::on_failure && !last_failed)
            continue;
        last_failed = run(command).failed;
        if (exited_)
            return false;
    }
    return true;
}

Outcome Interpreter::run(const Command& command) {
    auto& process = Process::current();
    auto& files = process.files();
    std::ostream null_stream(nullptr);
    struct FileOutput {
        std::u16string path;
        bool append;
        std::ostringstream text;
    };
    std::vector<std::unique_ptr<FileOutput>> file_outputs;
    std::ostream* out = &io_.out;
    std::ostream* err = &io_.err;

    for (const auto& redirection : command.redirections) {
        if (redirection.handle != 1 && redirection.handle != 2)
            continue;  // input is not read
        std::ostream* destination = nullptr;
        if (redirection.duplicate == 1) {
            destination = out;
        } else if (redirection.duplicate == 2) {
            destination = err;
        } else if (redirection.duplicate >= 0) {
            destination = &null_stream;
        } else if (iequals(redirection.target, u"nul") || iequals(redirection.target, u"nul:")) {
            destination = &null_stream;
        } else {
            auto full = files.full_path(redirection.target, process.current_directory());
            const std::u16string folder(windows_path::parent_folder(full));
            if (full.empty() || !files.is_directory(folder) || files.is_directory(full)) {
                io_.err << "The system cannot find the path specified.\r\n";
                return Outcome{true};
            }
            if (!process.elevated() && files.in_windows_directory(full)) {
                io_.err << "Access is denied.\r\n";
                return Outcome{true};
            }
            file_outputs.push_back(
                std::make_unique<FileOutput>(FileOutput{full, redirection.append, {}}));
            destination = &file_outputs.back()->text;
        }
        (redirection.handle == 1 ? out : err) = destination;
    }

    Streams streams{*out, *err};
    auto outcome = dispatch(command.words, streams);
    out->flush();
    err->flush();
    for (const auto& output : file_outputs) {
        std::string bytes;
        if (output->append)
            bytes = files.read_file(output->path).value_or("");
        bytes += output->text.str();
        files.write_file(output->path, bytes);
    }
    return outcome;
}

Outcome Interpreter::dispatch(const std::vector<std::u16string>& words, Streams& streams) {
    std::u16string name = words[0];
    if (!name.empty() && name[0] == u'@')
        name.erase(0, 1);
    std::vector<std::u16string> args(words.begin() + 1, words.end());
    if (name.empty()) {
        if (args.empty())
            return {};
        name = args.front();
        args.erase(args.begin());
    }
    auto upper = to_upper(name);
    if (upper == u"DEL" || upper == u"ERASE")
        return del(args, streams);
    if (upper == u"EXIT")
        return exit(args);
    if (upper == u"REM")
        return {};
    // timeout is a program of its own, found by name or by its path.
    auto program = to_upper(windows_path::written_file_part(upper));
    if (program == u"TIMEOUT" || program == u"TIMEOUT.EXE")
        return timeout(args, streams);

    streams.err << "'" << utf8(name)
                << "' is not recognized as an internal or external command,\r\n"
                   "operable program or batch file.\r\n";
    errorlevel_ = kNotRecognized;
    return Outcome{true};
}

// ---- del / erase -------------------------------------------------------------------------------

Outcome Interpreter::del(const std::vector<std::u16string>& args, Streams& streams) {
    DelOptions options;
    std::vector<std::u16string> names;
    for (const auto& arg : args) {
        if (arg.empty() || arg[0] != u'/') {
            names.push_back(arg);
            continue;
        }
        // Switches may come joined: /f/q.
        size_t k = 0;
        while (k < arg.size()) {
            size_t end = arg.find(u'/', k + 1);
            if (end == std::u16string::npos)
                end = arg.size();
            std::u16string item = arg.substr(k + 1, end - k - 1);
            k = end;
            char16_t letter = item.empty() ? 0 : to_upper(item[0]);
            bool single = item.size() == 1;
            if (letter == u'Q' && single) {
                options.quiet = true;
            } else if (letter == u'S' && single) {
                options.subfolders = true;
            } else if (letter == u'F' && single) {
                options.force = true;
            } else if (letter == u'P' && single) {
                // Prompting for each file: not told apart here.
            } else if (letter == u'A') {
                // Attribute selection: every file qualifies.
            } else {
                streams.err << "Invalid switch - " << utf8(item) << ".\r\n";
                errorlevel_ = 1;
                return Outcome{true};
            }
        }
    }
    if (names.empty()) {
        streams.err << "The syntax of the command is incorrect.\r\n";
        errorlevel_ = 1;
        return Outcome{true};
    }
    bool failed = false;
    for (const auto& name : names) {
        if (!delete_name(name, options, streams))
            failed = true;
    }
    // del clears the error level even when a file could not be deleted.
    errorlevel_ = 0;
    return Outcome{failed};
}

bool Interpreter::confirm(const std::u16string& what, Streams& streams) {
    streams.out << utf8(what) << ", Are you sure (Y/N)? ";
    streams.out.flush();
    std::string answer;
    if (!std::getline(io_.in, answer)) {
        streams.out << "\r\n";
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool Interpreter::delete_name(const std::u16string& name, const DelOptions& options,
                              Streams& streams) {
    auto& process = Process::current();
    auto& files = process.files();
    auto cwd = process.current_directory();
    auto full = files.full_path(name, cwd);
    if (full.empty()) {
        streams.err << message_for(ERROR_PATH_NOT_FOUND) << "\r\n";
        return false;
    }

    std::u16string folder, pattern;
    if (has_wildcards(windows_path::written_file_part(name))) {
        const std::u16string written_folder(windows_path::written_folder_part(name));
        folder = files.full_path(written_folder.empty() ? u"." : written_folder, cwd);
        pattern = windows_path::written_file_part(name);
    } else {
        DWORD attributes = GetFileAttributesW(full.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A folder stands for every file in it.
            folder = full;
            pattern.assign(1, u'*');  // not "= u\"*\"": GCC 12 warns wrongly there
        } else if (attributes == INVALID_FILE_ATTRIBUTES && !options.subfolders) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                streams.err << "Could Not Find " << utf8(full) << "\r\n";
            } else {
                streams.err << message_for(error) << "\r\n";
            }
            return false;
        } else {
            folder = windows_path::parent_folder(full);
            pattern = windows_path::file_part(full);
        }
    }
    if (folder.empty()) {
        streams.err << message_for(ERROR_PATH_NOT_FOUND) << "\r\n";
        return false;
    }
    bool everything = pattern == u"*" || pattern == u"*.*";
    if (everything && !options.quiet && !confirm(join_path(folder, pattern), streams))
        return true;

    size_t found = 0;
    bool ok = true;
    delete_matches(folder, pattern, options, streams, found, ok);
    if (found == 0) {
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
            streams.err << message_for(ERROR_PATH_NOT_FOUND) << "\r\n";
        } else {
            streams.err << "Could Not Find " << utf8(join_path(folder, pattern)) << "\r\n";
        }
        return false;
    }
    return ok;
}

void Interpreter::delete_matches(const std::u16string& folder, const std::u16string& pattern,
                                 const DelOptions& options, Streams& streams, size_t& found,
                                 bool& ok) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(join_path(folder, pattern).c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;  // files only
            ++found;
            auto path = join_path(folder, data.cFileName);
            // With /f a read-only file loses the attribute first.
            if (options.force && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (DeleteFileW(path.c_str())) {
                if (options.subfolders)
                    streams.out << "Deleted file - " << utf8(path) << "\r\n";
            } else {
                ok = false;
                DWORD error = GetLastError();
                streams.err << utf8(path) << "\r\n" << message_for(error) << "\r\n";
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    if (!options.subfolders)
        return;
    search = FindFirstFileW(join_path(folder, u"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::u16string> subfolders;
    do {
        std::u16string entry = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry != u"." && entry != u"..")
            subfolders.push_back(join_path(folder, entry));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const auto& subfolder : subfolders)
        delete_matches(subfolder, pattern, options, streams, found, ok);
}

// ---- timeout -----------------------------------------------------------------------------------

Outcome Interpreter::timeout(const std::vector<std::u16string>& args, Streams& streams) {
    auto usage = [&](const std::string& problem) {
        streams.err << "ERROR: " << problem << "\r\nType \"TIMEOUT /?\" for usage.\r\n";
        errorlevel_ = 1;
        return Outcome{true};
    };
    std::optional<std::u16string> value;
    bool no_break = false;
    for (size_t i = 0; i < args.size(); ++i) {
        auto upper = to_upper(args[i]);
        if (upper == u"/T") {
            if (i + 1 >= args.size())
                return usage("Invalid syntax. Value expected for '/T'.");
            if (value)
                return usage("Invalid syntax. '/T' option is not allowed more than '1' time(s).");
            value = args[++i];
        } else if (upper == u"/NOBREAK") {
            no_break = true;
        } else if (!value && !args[i].empty() && args[i][0] != u'/') {
            value = args[i];
        } else {
            return usage("Invalid argument/option - '" + utf8(args[i]) + "'.");
        }
    }
    if (!value)
        return usage("Invalid syntax. Value expected for '/T'.");
    auto seconds = parse_number(*value);
    if (!seconds || *seconds < -1 || *seconds > 99999) {
        streams.err << "ERROR: Invalid value for timeout (/T) specified. Valid range is -1 to "
                       "99999.\r\n";
        errorlevel_ = 1;
        return Outcome{true};
    }
    if (*seconds < 0) {
        streams.out << "\r\nPress any key to continue ...\r\n";
        streams.out.flush();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    streams.out << "\r\nWaiting for " << *seconds << " seconds, press "
                << (no_break ? "CTRL+C to quit" : "a key to continue") << " ...\r\n";
    streams.out.flush();
    std::this_thread::sleep_for(std::chrono::seconds(*seconds));
    errorlevel_ = 0;
    return {};
}

// ---- exit --------------------------------------------------------------------------------------

Outcome Interpreter::exit(const std::vector<std::u16string>& args) {
    size_t k = 0;
    if (k < args.size() && iequals(args[k], u"/b"))
        ++k;
    if (k < args.size())
        errorlevel_ = static_cast<DWORD>(parse_number(args[k]).value_or(0));
    exited_ = true;
    return Outcome{errorlevel_ != 0};
}

}  // namespace

DWORD main(std::u16string_view line, ProgramIo& io) {
    Interpreter interpreter(io);
    size_t i = 0, n = line.size();
    while (i < n && is_blank(line[i]))
        ++i;
    // The program's own name, unless the line starts with a switch.
    if (i < n && line[i] != u'/') {
        if (line[i] == u'"') {
            size_t end = line.find(u'"', i + 1);
            i = end == std::u16string_view::npos ? n : end + 1;
        } else {
            while (i < n && !is_blank(line[i]))
                ++i;
        }
    }
    std::optional<std::u16string> command;
    bool keep_running = false;
    for (;;) {
        while (i < n && is_blank(line[i]))
            ++i;
        if (i + 1 >= n || line[i] != u'/')
            break;
        char16_t letter = to_upper(line[i + 1]);
        bool alone = i + 2 >= n || is_blank(line[i + 2]) || line[i + 2] == u'"';
        if ((letter == u'C' || letter == u'K') && alone) {
            keep_running = letter == u'K';
            command = std::u16string(line.substr(std::min(i + 2, n)));
            break;
        }
        // Another switch (/q, /d, /s, /a, /u, /e:on ...): nothing to do for it.
        size_t end = i + 1;
        while (end < n && !is_blank(line[end]) && line[end] != u'/')
            ++end;
        i = end;
    }
    if (command) {
        // A line that starts with a quote loses it and the last quote on the line.
        auto& text = *command;
        size_t start = 0;
        while (start < text.size() && is_blank(text[start]))
            ++start;
        text.erase(0, start);
        if (!text.empty() && text[0] == u'"') {
            text.erase(0, 1);
            size_t last = text.rfind(u'"');
            if (last != std::u16string::npos)
                text.erase(last, 1);
        }
        if (!interpreter.run_line(text) || !keep_running)
            return interpreter.errorlevel();
    }
    // Without /c: commands from standard input until it ends or exit runs.
    std::string input;
    while (std::getline(io.in, input)) {
        if (!input.empty() && input.back() == '\r')
            input.pop_back();
        if (!interpreter.run_line(from_utf8(input)))
            break;
    }
    return interpreter.errorlevel();
}

}  // namespace sim::cmd
