// Modules: LoadLibrary and friends over the machine's system libraries.
#include "sim/modules.h"

#include <algorithm>

#include "sim/machine.h"
#include "sim/process.h"
#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace sim {

void LibraryRegistry::add(LibraryDef def) {
    libraries_.push_back(std::move(def));
}

const LibraryDef* LibraryRegistry::find(std::u16string_view file_name) const {
    for (const auto& def : libraries_) {
        if (iequals(def.name, file_name))
            return &def;
    }
    return nullptr;
}

const LibraryRegistry& LibraryRegistry::system() {
    static const LibraryRegistry registry = [] {
        LibraryRegistry r;
        register_system_libraries(r);
        return r;
    }();
    return registry;
}

HMODULE ModuleTable::load(Process& process, const std::u16string& path, const LibraryDef* def) {
    LoadedModule* module = nullptr;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        for (auto& m : modules_) {
            if (m->references > 0 && !m->main_image && iequals(m->path, path))
                module = m.get();
        }
        if (!module) {
            modules_.push_back(std::make_unique<LoadedModule>(LoadedModule{path, def}));
            module = modules_.back().get();
        }
        first = module->references++ == 0;
        events_.push_back({"load", path, current_thread_id(), process.elapsed_ms()});
    }
    if (first && def && def->on_load)
        def->on_load(process);
    return reinterpret_cast<HMODULE>(module);
}

bool ModuleTable::free(Process& process, HMODULE handle) {
    const LibraryDef* unloaded = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto* module = reinterpret_cast<LoadedModule*>(handle);
        auto it = std::find_if(modules_.begin(), modules_.end(),
                               [module](const auto& m) { return m.get() == module; });
        if (it == modules_.end() || module->references == 0)
            return false;
        if (module->main_image)
            return true;  // the program's own image is never released
        if (--module->references == 0)
            unloaded = module->def;
        events_.push_back({"free", module->path, current_thread_id(), process.elapsed_ms()});
    }
    if (unloaded && unloaded->on_unload)
        unloaded->on_unload(process);
    return true;
}

LoadedModule* ModuleTable::find(HMODULE handle) {
    std::lock_guard lock(mutex_);
    auto* module = reinterpret_cast<LoadedModule*>(handle);
    for (auto& m : modules_) {
        if (m.get() == module && (m->references > 0 || m->main_image))
            return module;
    }
    return nullptr;
}

HMODULE ModuleTable::find_by_path(const std::u16string& path) {
    std::lock_guard lock(mutex_);
    for (auto& m : modules_) {
        if (m->references > 0 && iequals(m->path, path))
            return reinterpret_cast<HMODULE>(m.get());
    }
    return nullptr;
}

HMODULE ModuleTable::add_main_image(const std::u16string& path) {
    std::lock_guard lock(mutex_);
    modules_.push_back(std::make_unique<LoadedModule>(LoadedModule{path, nullptr, 1, true}));
    main_image_ = reinterpret_cast<HMODULE>(modules_.back().get());
    return main_image_;
}

std::vector<LibraryEvent> ModuleTable::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

int ModuleTable::references(std::u16string_view file_name) const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& m : modules_) {
        if (m->main_image)
            continue;
        if (iequals(windows_path::file_part(m->path), file_name))
            total += m->references;
    }
    return total;
}

}  // namespace sim

namespace {

using sim::windows_path::file_part;
using sim::windows_path::folder_part;

// A system library at this full path, if it is one of the machine's and present.
const sim::LibraryDef* system_library_at(sim::Process& process, std::u16string_view path) {
    if (!sim::iequals(folder_part(path), process.files().system_directory()))
        return nullptr;
    const sim::LibraryDef* def = sim::LibraryRegistry::system().find(file_part(path));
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

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    auto& process = sim::Process::current();
    if (!hLibModule || !process.modules().free(process, hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    auto& process = sim::Process::current();
    sim::LoadedModule* module =
        process.modules().find(hModule ? hModule : process.modules().main_image());
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpProcName || IS_INTRESOURCE(lpProcName) || !module->def) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string name(lpProcName);
    auto it = module->def->exports.find(name);
    if (it == module->def->exports.end() ||
        (module->def->has_export && !module->def->has_export(process, name))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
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

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    auto& process = sim::Process::current();
    sim::LoadedModule* module =
        process.modules().find(hModule ? hModule : process.modules().main_image());
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& path = module->path;
    if (path.size() >= nSize) {
        std::copy_n(path.begin(), nSize - 1, lpFilename);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::copy(path.begin(), path.end(), lpFilename);
    lpFilename[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}
