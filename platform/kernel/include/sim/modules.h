// Modules: the libraries a machine provides and the process's loaded modules.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class Process;

// A library of the machine's own. System libraries live only in the system directory.
struct LibraryDef {
    std::u16string name;  // file name, lower case: u"newdev.dll"
    std::map<std::string, FARPROC> exports = {};
    // Whether the library is on this machine (faults may take it away).
    std::function<bool(Process&)> present = {};
    // Whether an export is there (faults may take one away).
    std::function<bool(Process&, const std::string&)> has_export = {};
    // Run on the first load and the last release.
    std::function<void(Process&)> on_load = {};
    std::function<void(Process&)> on_unload = {};
};

class LibraryRegistry {
public:
    void add(LibraryDef def);
    const LibraryDef* find(std::u16string_view file_name) const;

private:
    std::vector<LibraryDef> libraries_;
};

struct LoadedModule {
    std::u16string path;    // resolved full path
    const LibraryDef* def;  // null for a file that is no system library
    int references = 0;
    bool main_image = false;
};

struct LibraryEvent {
    std::string op;  // "load" or "free"
    std::u16string path;
    DWORD thread;
    int64_t t_ms;
};

class ModuleTable {
public:
    // Loads (or references again) the module at a resolved full path.
    HMODULE load(Process& process, const std::u16string& path, const LibraryDef* def);
    // False for a module that is not loaded.
    bool free(Process& process, HMODULE module);
    LoadedModule* find(HMODULE module);
    HMODULE find_by_path(const std::u16string& path);
    HMODULE add_main_image(const std::u16string& path);
    HMODULE main_image() const { return main_image_; }
    std::vector<LibraryEvent> events() const;
    int references(std::u16string_view file_name) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<LoadedModule>> modules_;  // kept until the process ends
    std::vector<LibraryEvent> events_;
    HMODULE main_image_ = nullptr;
};

}  // namespace sim
