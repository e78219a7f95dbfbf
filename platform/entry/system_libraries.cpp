// The machine's system libraries, as the platform provides them: every subsystem's in one table;
// and the loader's search, which finds them and the files of the machine's folders.
#include <newdev.h>

#include "sim/controls.h"
#include "sim/filesystem.h"
#include "sim/machine.h"
#include "sim/modules.h"
#include "sim/process.h"
#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace sim {
namespace {

NewdevFault newdev_fault(Process& process) {
    Machine* machine = process.machine();
    return machine ? machine->faults().newdev : NewdevFault::none;
}

// An export's address in the library's table: any function, as GetProcAddress hands it out.
template <class F>
FARPROC export_of(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

void register_system_libraries(LibraryRegistry& registry) {
    registry.add({.name = u"kernel32.dll"});
    registry.add({.name = u"user32.dll"});
    registry.add(controls::comctl32_library());
    registry.add(controls::riched20_library());
    registry.add({.name = u"setupapi.dll"});
    registry.add({.name = u"cfgmgr32.dll"});
    registry.add({
        .name = u"newdev.dll",
        .exports = {{"UpdateDriverForPlugAndPlayDevicesW",
                     export_of(&UpdateDriverForPlugAndPlayDevicesW)}},
        .present = [](Process& process) { return newdev_fault(process) != NewdevFault::missing; },
        .has_export =
            [](Process& process, const std::string&) {
                return newdev_fault(process) != NewdevFault::no_entry_point;
            },
    });
}

// The registry of every system library of the platform.
const LibraryRegistry& system_libraries() {
    static const LibraryRegistry registry = [] {
        LibraryRegistry r;
        register_system_libraries(r);
        return r;
    }();
    return registry;
}

}  // namespace
}  // namespace sim

namespace {

using sim::windows_path::file_part;
using sim::windows_path::folder_part;

// A system library at this full path, if it is one of the machine's and present.
const sim::LibraryDef* system_library_at(sim::Process& process, std::u16string_view path) {
    if (!sim::iequals(folder_part(path), process.files().system_directory()))
        return nullptr;
    const sim::LibraryDef* def = sim::system_libraries().find(file_part(path));
    if (!def || (def->present && !def->present(process)))
        return nullptr;
    return def;
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (!lpLibFileName || !*lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& process = sim::Process::current();
    auto& files = process.files();
    std::u16string name(lpLibFileName);
    // A name without an extension is a .dll; a trailing dot means "no extension".
    std::u16string_view last = file_part(name);
    if (last.find(u'.') == std::u16string_view::npos) {
        name += u".dll";
    } else if (name.back() == u'.') {
        name.pop_back();
    }
    const bool has_path = name.find_first_of(u"\\/:") != std::u16string::npos;

    std::vector<std::u16string> candidates;
    if (has_path) {
        // A process without a drive C: still has the system libraries at their full paths.
        std::u16string full = files.full_path(name, process.current_directory());
        candidates.push_back(full.empty() ? name : full);
    } else {
        std::vector<std::u16string> dirs;
        const DWORD search_flags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                   LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS |
                                   LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
        if (dwFlags & search_flags) {
            if (process.machine() && process.machine()->faults().library_search_flags_unsupported) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            bool app =
                dwFlags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
            bool system =
                dwFlags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
            if (app)
                dirs.push_back(process.application_directory());
            if (system)
                dirs.push_back(files.system_directory());
        } else {
            // The standard search order: the program's folder, the system and Windows folders,
            // then the current directory.
            dirs = {process.application_directory(), files.system_directory(),
                    files.windows_directory(), process.current_directory()};
        }
        for (const auto& dir : dirs) {
            if (dir.empty())
                continue;
            std::u16string path = dir;
            if (path.back() != u'\\')
                path += u'\\';
            candidates.push_back(path + name);
        }
    }
    for (const auto& path : candidates) {
        if (path.empty())
            continue;
        if (const sim::LibraryDef* def = system_library_at(process, path)) {
            SetLastError(ERROR_SUCCESS);
            return process.modules().load(process, files.system_directory() + u"\\" + def->name,
                                          def);
        }
        if (files.exists(path) && !files.is_directory(path)) {
            // A file that is no library of the machine's: it loads, but exports nothing.
            SetLastError(ERROR_SUCCESS);
            return process.modules().load(process, path, nullptr);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    auto& process = sim::Process::current();
    if (!lpModuleName)
        return process.modules().main_image();
    std::u16string name(lpModuleName);
    if (file_part(name).find(u'.') == std::u16string_view::npos)
        name += u".dll";
    std::u16string path = name.find_first_of(u"\\/:") != std::u16string::npos
                              ? process.files().full_path(name, process.current_directory())
                              : process.files().system_directory() + u"\\" + name;
    if (HMODULE module = process.modules().find_by_path(path))
        return module;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}
