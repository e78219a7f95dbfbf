// Processes: a hidden cmd.exe that deletes files in a folder given as its current directory,
// waited for, as the program's uninstall starts it (the program itself does not wait).
//
// The files are copies of a small file that the probe's machine holds (C:\probe\seed.txt).
#include <windows.h>

#include <string>

#include "probe.h"

namespace {

typedef std::basic_string<WCHAR> Text;

const WCHAR* const kSeed = TEXT("C:\\probe\\seed.txt");
const DWORD kWaitLimitMs = 30000;

Text g_work;  // the folder the deletions run in
Text g_cmd;   // the machine's cmd.exe, as the program names it

bool make_file(const Text& name, bool read_only = false) {
    Text path = g_work + TEXT("\\") + name;
    if (!CopyFileW(kSeed, path.c_str(), FALSE))
        return false;
    return !read_only || SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

std::string exists(const Text& name) {
    Text path = g_work + TEXT("\\") + name;
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "gone" : "there";
}

// Starts one hidden process as the program does, waits for it with a limit and prints what
// happened under label.*.
void run(const std::string& label, const WCHAR* application, Text command_line,
         const WCHAR* directory) {
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    BOOL started = CreateProcessW(application, &command_line[0], nullptr, nullptr, FALSE,
                                  CREATE_NO_WINDOW, nullptr, directory, &startup, &info);
    probe::line((label + ".CreateProcessW").c_str(), probe::ok(started));
    if (!started)
        return;
    DWORD waited = WaitForSingleObject(info.hProcess, kWaitLimitMs);
    probe::line((label + ".WaitForSingleObject").c_str(), waited == WAIT_OBJECT_0 ? "WAIT_OBJECT_0"
                                                          : waited == WAIT_TIMEOUT
                                                              ? "timed out after 30 s"
                                                              : probe::result(waited, true));
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 1);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(info.hProcess, &code);
    probe::line(
        (label + ".GetExitCodeProcess").c_str(),
        got ? probe::format("ret=1 code=%lu", static_cast<unsigned long>(code)) : probe::ok(got));
    probe::line((label + ".CloseHandle").c_str(),
                probe::ok(CloseHandle(info.hThread) && CloseHandle(info.hProcess)));
}

// The program's command: "<cmd.exe>" /c del /f /q and the names, each quoted.
Text del_command(const Text& names) {
    return TEXT("\"") + g_cmd + TEXT("\" /c del /f /q") + names;
}

}  // namespace

int wmain(int, WCHAR**) {
    WCHAR windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    g_cmd = Text(windows) + TEXT("\\System32\\cmd.exe");
    WCHAR cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    g_work = Text(cwd) + TEXT("\\work");
    probe::line("setup.work", probe::ok(CreateDirectoryW(g_work.c_str(), nullptr)));

    // The program's case: an OEM copy and its companion.
    make_file(TEXT("a.inf"));
    make_file(TEXT("a.pnf"));
    run("del", g_cmd.c_str(), del_command(TEXT(" \"a.inf\" \"a.pnf\"")), g_work.c_str());
    probe::line("del.a.inf", exists(TEXT("a.inf")));
    probe::line("del.a.pnf", exists(TEXT("a.pnf")));

    // A read-only copy: /f deletes it too.
    make_file(TEXT("b.inf"), true);
    make_file(TEXT("b.pnf"));
    run("del_readonly", g_cmd.c_str(), del_command(TEXT(" \"b.inf\" \"b.pnf\"")), g_work.c_str());
    probe::line("del_readonly.b.inf", exists(TEXT("b.inf")));
    probe::line("del_readonly.b.pnf", exists(TEXT("b.pnf")));

    // Without /f a read-only file stays.
    make_file(TEXT("c.inf"), true);
    run("del_readonly_no_f", g_cmd.c_str(), TEXT("\"") + g_cmd + TEXT("\" /c del /q \"c.inf\""),
        g_work.c_str());
    probe::line("del_readonly_no_f.c.inf", exists(TEXT("c.inf")));
    SetFileAttributesW((g_work + TEXT("\\c.inf")).c_str(), FILE_ATTRIBUTE_NORMAL);

    // A name that is not there, beside one that is.
    make_file(TEXT("d.inf"));
    run("del_missing", g_cmd.c_str(), del_command(TEXT(" \"none.inf\" \"d.inf\"")), g_work.c_str());
    probe::line("del_missing.d.inf", exists(TEXT("d.inf")));

    // cmd's limit on a command line: a whole line of 8191 and of 8192 characters, and a command
    // after /c of 8191 and 8192. Each deletes one file first, then names that are not there.
    struct LimitCase {
        const char* label;
        bool whole;  // the limit counted on the whole line, else on the command after /c
        size_t length;
    };
    const LimitCase limits[] = {
        {"line_8191", true, 8191},
        {"line_8192", true, 8192},
        {"command_8191", false, 8191},
        {"command_8192", false, 8192},
    };
    for (const auto& c : limits) {
        make_file(TEXT("e.inf"));
        Text line = del_command(TEXT(" \"e.inf\""));
        size_t prefix = line.find(TEXT("/c ")) + 3;
        size_t target = c.whole ? c.length : prefix + c.length;
        // Quoted names of at most 200 characters until the line has its length (a last few
        // characters as blanks).
        while (target - line.size() > 206)
            line += TEXT(" \"") + Text(200, TEXT('z')) + TEXT("\"");
        size_t room = target - line.size();
        if (room >= 4)
            line += TEXT(" \"") + Text(room - 3, TEXT('z')) + TEXT("\"");
        else
            line.append(room, TEXT(' '));
        std::string label = std::string(c.label);
        probe::line((label + ".length").c_str(), probe::format("%zu", line.size()));
        run(label, g_cmd.c_str(), line, g_work.c_str());
        probe::line((label + ".e.inf").c_str(), exists(TEXT("e.inf")));
        DeleteFileW((g_work + TEXT("\\e.inf")).c_str());
    }

    // What CreateProcessW refuses: a program that is not there, a folder that is not there.
    Text missing = Text(windows) + TEXT("\\System32\\nosuch.exe");
    run("missing_program", missing.c_str(), TEXT("\"") + missing + TEXT("\" /c rem"),
        g_work.c_str());
    Text nowhere = g_work + TEXT("\\nowhere");
    run("missing_directory", g_cmd.c_str(), del_command(TEXT(" \"x.inf\"")), nowhere.c_str());
    return 0;
}
