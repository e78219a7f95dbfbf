// Modules: the process's module table, GetProcAddress, FreeLibrary and GetModuleFileNameW.
#include "sim/modules.h"

#include <algorithm>

#include "sim/kernel_process.h"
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
