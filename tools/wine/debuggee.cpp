// A program run as our debuggee.
#include "debuggee.h"

#include <stdexcept>

#include "text.h"

namespace wine_tools {
namespace {

// The DOS path of an open file, without the \\?\ prefix.
std::wstring path_of(HANDLE file) {
    if (!file)
        return {};
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 2)
        return {};
    std::wstring out(path, length);
    if (out.rfind(L"\\\\?\\", 0) == 0)
        out.erase(0, 4);
    return out;
}

}  // namespace

// The name the loader gave the library, read from the debuggee.
std::wstring Debuggee::image_name(const LOAD_DLL_DEBUG_INFO& info) const {
    void* name = nullptr;
    SIZE_T read = 0;
    if (!info.lpImageName ||
        !ReadProcessMemory(process_, info.lpImageName, &name, sizeof(name), &read) || !name)
        return {};
    wchar_t text[MAX_PATH] = {};
    if (info.fUnicode) {
        ReadProcessMemory(process_, name, text, sizeof(text) - sizeof(wchar_t), &read);
        return std::wstring(text, wcsnlen(text, MAX_PATH));
    }
    char narrow[MAX_PATH] = {};
    ReadProcessMemory(process_, name, narrow, sizeof(narrow) - 1, &read);
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, text, MAX_PATH);
    return text;
}

Debuggee::Debuggee(const std::wstring& program) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::wstring command_line = L"\"" + program + L"\"";
    start_ms_ = now_ms();
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &info))
        throw std::runtime_error(utf8(program) + ": cannot be started, error " +
                                 std::to_string(GetLastError()));
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
    main_thread_ = info.dwThreadId;
    CloseHandle(info.hThread);
}

Debuggee::~Debuggee() {
    if (process_)
        CloseHandle(process_);
}

DWORD Debuggee::main_thread() const {
    std::lock_guard lock(mutex_);
    return main_thread_;
}

long long Debuggee::elapsed_ms() const {
    return now_ms() - start_ms_;
}

bool Debuggee::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<DebugString> Debuggee::debug_strings() const {
    std::lock_guard lock(mutex_);
    return strings_;
}

std::vector<LibraryEvent> Debuggee::libraries() const {
    std::lock_guard lock(mutex_);
    return libraries_;
}

void Debuggee::terminate(UINT exit_code) {
    TerminateProcess(process_, exit_code);
}

void Debuggee::on_debug_string(const DEBUG_EVENT& event) {
    const auto& info = event.u.DebugString;
    std::wstring text;
    if (info.fUnicode) {
        std::vector<wchar_t> buffer(info.nDebugStringLength + 1u, L'\0');
        SIZE_T read = 0;
        ReadProcessMemory(process_, info.lpDebugStringData, buffer.data(),
                          info.nDebugStringLength * sizeof(wchar_t), &read);
        text.assign(buffer.data(), wcsnlen(buffer.data(), read / sizeof(wchar_t)));
    } else {
        std::vector<char> buffer(info.nDebugStringLength + 1u, '\0');
        SIZE_T read = 0;
        ReadProcessMemory(process_, info.lpDebugStringData, buffer.data(), info.nDebugStringLength,
                          &read);
        std::string narrow(buffer.data(), strnlen(buffer.data(), read));
        int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                         nullptr, 0);
        text.assign(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), text.data(),
                            length);
    }
    std::lock_guard lock(mutex_);
    strings_.push_back({std::move(text), event.dwThreadId, elapsed_ms()});
}

void Debuggee::on_load(const DEBUG_EVENT& event) {
    std::wstring path = image_name(event.u.LoadDll);
    if (path.empty())
        path = path_of(event.u.LoadDll.hFile);
    if (event.u.LoadDll.hFile)
        CloseHandle(event.u.LoadDll.hFile);
    std::lock_guard lock(mutex_);
    modules_.emplace_back(event.u.LoadDll.lpBaseOfDll, path);
    // Libraries that the program loads itself come after its start; the loader's come before.
    if (started_)
        libraries_.push_back({true, path, event.dwThreadId, elapsed_ms()});
}

void Debuggee::on_unload(const DEBUG_EVENT& event) {
    std::lock_guard lock(mutex_);
    for (auto it = modules_.begin(); it != modules_.end(); ++it) {
        if (it->first == event.u.UnloadDll.lpBaseOfDll) {
            if (started_)
                libraries_.push_back({false, it->second, event.dwThreadId, elapsed_ms()});
            modules_.erase(it);
            break;
        }
    }
}

DWORD Debuggee::run() {
    DWORD exit_code = 0;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, INFINITE))
            throw std::runtime_error("WaitForDebugEvent failed, error " +
                                     std::to_string(GetLastError()));
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                {
                    std::lock_guard lock(mutex_);
                    main_thread_ = event.dwThreadId;
                }
                break;
            case EXCEPTION_DEBUG_EVENT: {
                // The loader's breakpoint when the process starts is ours; every other
                // exception is the program's own.
                std::lock_guard lock(mutex_);
                if (!started_ &&
                    event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT)
                    started_ = true;
                else
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            }
            case OUTPUT_DEBUG_STRING_EVENT:
                on_debug_string(event);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                on_load(event);
                break;
            case UNLOAD_DLL_DEBUG_EVENT:
                on_unload(event);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                exit_code = event.u.ExitProcess.dwExitCode;
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            std::lock_guard lock(mutex_);
            ended_ = true;
            break;
        }
    }
    return exit_code;
}

}  // namespace wine_tools
