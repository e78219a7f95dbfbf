// Modules: loading the system libraries the program uses, finding their entry points, the
// program's own module and its resources.
#include <windows.h>

#include <string>

#include "probe.h"

namespace {

typedef std::basic_string<WCHAR> Text;

probe::Names g_names;

// ASCII letters folded to lower case: Windows writes "C:\Windows\System32", Wine
// "C:\windows\system32".
std::string folded(const WCHAR* text) {
    std::string out = probe::quote(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A module handle: by name, and the file the module was loaded from.
std::string module(HMODULE handle) {
    if (handle == nullptr)
        return "ret=null err=" + probe::hex(GetLastError());
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(handle, path, MAX_PATH);
    return "ret=" + g_names.name(handle, "module") +
           " file=" + (length ? folded(path) : "none err=" + probe::hex(GetLastError()));
}

std::string address(FARPROC proc) {
    if (proc == nullptr)
        return "ret=null err=" + probe::hex(GetLastError());
    return "ret=address";
}

}  // namespace

int wmain(int, WCHAR**) {
    WCHAR system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    Text newdev = Text(system) + TEXT("\\newdev.dll");
    Text riched = Text(system) + TEXT("\\riched20.dll");
    Text missing = Text(system) + TEXT("\\nosuch.dll");
    Text nofolder = Text(system) + TEXT("\\nofolder\\newdev.dll");

    // ---- LoadLibraryW and LoadLibraryExW
    // ----------------------------------------------------------
    HMODULE by_path = LoadLibraryW(newdev.c_str());
    probe::line("LoadLibraryW.newdev_full_path", module(by_path));
    HMODULE by_name = LoadLibraryW(TEXT("newdev.dll"));
    probe::line("LoadLibraryW.newdev_name", module(by_name));
    HMODULE no_extension = LoadLibraryW(TEXT("NEWDEV"));
    probe::line("LoadLibraryW.newdev_no_extension", module(no_extension));
    HMODULE rich = LoadLibraryW(riched.c_str());
    probe::line("LoadLibraryW.riched20_full_path", module(rich));
    probe::line("LoadLibraryW.missing_name", module(LoadLibraryW(TEXT("nosuch.dll"))));
    probe::line("LoadLibraryW.missing_full_path", module(LoadLibraryW(missing.c_str())));
    probe::line("LoadLibraryW.missing_folder", module(LoadLibraryW(nofolder.c_str())));
    HMODULE searched = LoadLibraryExW(TEXT("newdev.dll"), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    probe::line("LoadLibraryExW.system32_newdev", module(searched));
    probe::line("LoadLibraryExW.system32_missing",
                module(LoadLibraryExW(TEXT("nosuch.dll"), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)));

    // ---- GetProcAddress
    // ---------------------------------------------------------------------------
    probe::line("GetProcAddress.UpdateDriverForPlugAndPlayDevicesW",
                address(GetProcAddress(by_path, "UpdateDriverForPlugAndPlayDevicesW")));
    probe::line("GetProcAddress.missing_name", address(GetProcAddress(by_path, "NoSuchFunction")));
    // An entry point of one library is not found through another.
    probe::line("GetProcAddress.riched20_UpdateDriverForPlugAndPlayDevicesW",
                address(GetProcAddress(rich, "UpdateDriverForPlugAndPlayDevicesW")));

    // ---- GetModuleHandleW
    // -------------------------------------------------------------------------
    HMODULE self = GetModuleHandleW(nullptr);
    probe::line("GetModuleHandleW.null", self ? "ret=not null" : "ret=null");
    HMODULE loaded = GetModuleHandleW(TEXT("newdev.dll"));
    probe::line("GetModuleHandleW.newdev_loaded", module(loaded));

    // ---- FreeLibrary: one release for each load
    // ---------------------------------------------------
    probe::line("FreeLibrary.newdev_1", probe::ok(FreeLibrary(by_path)));
    probe::line("FreeLibrary.newdev_2", probe::ok(FreeLibrary(by_name)));
    probe::line("FreeLibrary.newdev_3", probe::ok(FreeLibrary(no_extension)));
    probe::line("GetModuleHandleW.newdev_still_loaded", module(GetModuleHandleW(TEXT("newdev"))));
    probe::line("FreeLibrary.newdev_4", probe::ok(FreeLibrary(searched)));
    probe::line("GetModuleHandleW.newdev_released", module(GetModuleHandleW(TEXT("newdev.dll"))));
    probe::line("FreeLibrary.riched20", probe::ok(FreeLibrary(rich)));

    // ---- GetModuleFileNameW of the program, with buffers too small
    // ----------------------------------
    {
        WCHAR full[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, full, MAX_PATH);
        probe::line("GetModuleFileNameW.null_fits", length > 0 && length < MAX_PATH
                                                        ? probe::format("ret=len")
                                                        : probe::result(length, true));
        struct Case {
            const char* label;
            long long size;  // relative to the length
        };
        const Case cases[] = {
            {"len+1", 1}, {"len", 0}, {"four", 4 - static_cast<long long>(length)}};
        for (const auto& c : cases) {
            WCHAR buffer[MAX_PATH];
            for (auto& unit : buffer)
                unit = TEXT('#');
            DWORD size = static_cast<DWORD>(static_cast<long long>(length) + c.size);
            SetLastError(0);
            DWORD ret = GetModuleFileNameW(nullptr, buffer, size);
            DWORD error = GetLastError();
            int written = 0;
            while (written < MAX_PATH && buffer[written] != 0 && buffer[written] != TEXT('#'))
                ++written;
            // The count and what was copied, against the length and the buffer's size (the two
            // platforms' program paths differ in length).
            std::string value = ret == length ? "ret=len"
                                : ret == size ? "ret=size"
                                              : probe::format("ret=%lu", (unsigned long)ret);
            value += " err=" + probe::hex(error);
            value += written == static_cast<int>(size)       ? " copied=size"
                     : written == static_cast<int>(size) - 1 ? " copied=size-1"
                                                             : probe::format(" copied=%d", written);
            value += written < MAX_PATH && buffer[written] == 0 ? " terminated" : " unterminated";
            probe::line((std::string("GetModuleFileNameW.size_") + c.label).c_str(), value);
        }
    }

    // ---- The program's resources
    // --------------------------------------------------------------------
    struct ResourceCase {
        const char* label;
        const WCHAR* name;
        const WCHAR* type;
    };
    const ResourceCase resources[] = {
        {"FindResourceW.number", MAKEINTRESOURCEW(200), RT_RCDATA},
        {"FindResourceW.number_text", TEXT("#200"), RT_RCDATA},
        {"FindResourceW.name", TEXT("PROBEDATA"), RT_RCDATA},
        {"FindResourceW.name_lower_case", TEXT("probedata"), RT_RCDATA},
        {"FindResourceW.missing_name", MAKEINTRESOURCEW(201), RT_RCDATA},
        {"FindResourceW.missing_type", MAKEINTRESOURCEW(200), RT_HTML},
    };
    for (const auto& c : resources) {
        SetLastError(0);
        HRSRC found = FindResourceW(self, c.name, c.type);
        if (found == nullptr) {
            probe::line(c.label, "ret=null err=" + probe::hex(GetLastError()));
            continue;
        }
        HGLOBAL loaded_data = LoadResource(self, found);
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded_data));
        DWORD size = SizeofResource(self, found);
        std::string text;
        for (DWORD i = 0; bytes && i < size; ++i)
            text += probe::format("%02x", bytes[i]);
        probe::line(c.label, probe::format("ret=found size=%lu bytes=", (unsigned long)size) +
                                 (bytes ? text : "null"));
    }
    return 0;
}
