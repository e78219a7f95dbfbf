// CreateProcessW and the process functions: the machine's programs run as host processes of their
// own, over the same machine.
#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>

#include "host_process.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/programs.h"
#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace {

using sim::PathKind;
using sim::Process;

// The program's name at the start of a command line: up to the closing quote, or the first blank.
std::u16string first_token(std::u16string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i < line.size() && line[i] == u'"') {
        size_t end = line.find(u'"', i + 1);
        return std::u16string(line.substr(
            i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1));
    }
    size_t end = line.find_first_of(u" \t", i);
    return std::u16string(
        line.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i));
}

std::u16string file_name_of(std::u16string_view full) {
    return std::u16string(sim::windows_path::file_part(full));
}

std::u16string folder_of(std::u16string_view full) {
    return std::u16string(sim::windows_path::parent_folder(full));
}

// The program that a full path names, when it is one of the machine's own: those live in the
// system directory only.
const sim::ProgramDef* standin_for(const std::u16string& full) {
    auto& files = Process::current().files();
    std::u16string folder = folder_of(full);
    if (auto host = files.to_host(folder))
        folder = files.to_windows(*host);
    if (!sim::iequals(folder, files.system_directory()))
        return nullptr;
    return sim::ProgramRegistry::system().find(file_name_of(full));
}

struct Program {
    std::u16string full;
    const sim::ProgramDef* def;
};

// A program name from the command line: ".exe" is added when the name has no extension, and a
// bare name is searched for in the application's folder, the current directory, the system
// directory, the 16-bit system directory and the Windows directory.
std::optional<Program> find_on_command_line(const std::u16string& name) {
    auto& process = Process::current();
    auto& files = process.files();
    bool has_folder = name.find_first_of(u"\\/:") != std::u16string::npos;
    std::u16string file = name;
    if (!has_folder && file_name_of(file).find(u'.') == std::u16string::npos)
        file += u".exe";
    if (has_folder) {
        auto full = files.full_path(file, process.current_directory());
        if (full.empty())
            return std::nullopt;
        return Program{full, standin_for(full)};
    }
    for (const auto& folder :
         {process.application_directory(), process.current_directory(), files.system_directory(),
          files.windows_directory() + u"\\System", files.windows_directory()}) {
        if (folder.empty())
            continue;
        auto full = files.full_path(file, folder);
        if (full.empty())
            continue;
        const auto* def = standin_for(full);
        if (def || files.kind(full) == PathKind::file)
            return Program{full, def};
    }
    return std::nullopt;
}

// Why a path that names none of the machine's programs cannot be started.
DWORD not_a_program(const std::u16string& full) {
    auto kind = full.empty() ? std::nullopt : Process::current().files().kind(full);
    if (!kind)
        return ERROR_PATH_NOT_FOUND;
    switch (*kind) {
        case PathKind::file:
            return ERROR_BAD_EXE_FORMAT;
        case PathKind::directory:
            return ERROR_ACCESS_DENIED;
        case PathKind::missing_file:
            return ERROR_FILE_NOT_FOUND;
        case PathKind::missing_path:
            break;
    }
    return ERROR_PATH_NOT_FOUND;
}

}  // namespace

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                           DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                           LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
    (void)lpProcessAttributes;
    (void)lpThreadAttributes;
    (void)bInheritHandles;
    (void)dwCreationFlags;
    (void)lpEnvironment;
    if (lpStartupInfo == nullptr || lpProcessInformation == nullptr ||
        (lpApplicationName == nullptr && lpCommandLine == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& process = Process::current();
    auto& files = process.files();
    std::u16string command_line = lpCommandLine ? lpCommandLine : lpApplicationName;

    // The program: the application name as given (no search, no default extension), else the
    // first token of the command line.
    std::optional<Program> program;
    if (lpApplicationName != nullptr) {
        auto full = files.full_path(lpApplicationName, process.current_directory());
        if (!full.empty())
            program = Program{full, standin_for(full)};
    } else {
        program = find_on_command_line(first_token(command_line));
        if (!program) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    if (!program || program->def == nullptr) {
        SetLastError(not_a_program(program ? program->full : std::u16string()));
        return FALSE;
    }

    // Its current directory: the one given, else the caller's.
    std::u16string directory = process.current_directory();
    if (lpCurrentDirectory != nullptr) {
        directory = files.full_path(lpCurrentDirectory, process.current_directory());
        if (directory.empty() || files.kind(directory) != PathKind::directory) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }

    sim::Machine* machine = process.machine();
    if (machine != nullptr && machine->faults().process_start_fails) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    sim::SpawnRequest request;
    request.executable = sim::standin_executable();
    request.arguments = {"--program", sim::to_utf8(file_name_of(program->full)), "--image",
                         sim::to_utf8(program->full)};
    if (machine != nullptr) {
        request.arguments.push_back("--machine");
        request.arguments.push_back(machine->dir().string());
    }
    if (auto host = files.to_host(directory)) {
        request.arguments.push_back("--cwd");
        request.arguments.push_back(host->string());
    }
    request.arguments.push_back("--elevated");
    request.arguments.push_back(process.elevated() ? "1" : "0");
    request.arguments.push_back("--exit-code-fd");
    request.arguments.push_back("3");
    request.arguments.push_back("--command-line");
    request.arguments.push_back(sim::to_utf8(command_line));

    auto child = sim::spawn_host_process(request);
    if (!child) {
        SetLastError(errno == ENOENT || errno == EACCES ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE);
        return FALSE;
    }
    // A host process's main thread has the process's id.
    auto pid = static_cast<DWORD>(child->pid());
    auto thread = std::make_shared<sim::HostThreadObject>(child, pid);
    lpProcessInformation->hProcess = process.handles().insert(child);
    lpProcessInformation->hThread = process.handles().insert(thread);
    lpProcessInformation->dwProcessId = pid;
    lpProcessInformation->dwThreadId = pid;

    bool hidden = (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) != 0 &&
                  lpStartupInfo->wShowWindow == 0;  // SW_HIDE
    process.subsystem<sim::ProcessStarts>().add({program->full, command_line,
                                                 hidden ? "hide" : "show", sim::current_thread_id(),
                                                 process.elapsed_ms(), pid});
    return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto child = Process::current().handles().get_as<sim::HostProcessObject>(hProcess);
    if (!child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = child->exit_code();
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    if (hProcess == GetCurrentProcess()) {
        // The platform's process is the host's: it is not ended from inside.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto child = Process::current().handles().get_as<sim::HostProcessObject>(hProcess);
    if (!child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!child->terminate(uExitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // it has already ended
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE Process) {
    if (Process == GetCurrentProcess())
        return GetCurrentProcessId();
    auto child = sim::Process::current().handles().get_as<sim::HostProcessObject>(Process);
    if (!child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(child->pid());
}
