// The common controls' initialisation and the two system libraries of this folder.
#include <commctrl.h>
#include <richedit.h>

#include "control_classes.h"
#include "control_windows.h"
#include "sim/controls.h"

namespace {

// An export's address, as GetProcAddress hands it out.
template <class F>
FARPROC export_of(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

HINSTANCE module_of(sim::Process& process, const char16_t* file_name) {
    const std::u16string path = process.files().system_directory() + u"\\" + file_name;
    if (HMODULE module = process.modules().find_by_path(path))
        return module;
    return process.modules().main_image();
}

}  // namespace

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (picce->dwICC & ICC_PROGRESS_CLASS) {
        auto& process = sim::Process::current();
        if (!sim::controls::register_progress_class(module_of(process, u"comctl32.dll"))) {
            return FALSE;
        }
    }
    return TRUE;
}

namespace sim::controls {

LibraryDef riched20_library() {
    LibraryDef def;
    def.name = u"riched20.dll";
    def.on_load = [](Process& process) {
        const HINSTANCE module = module_of(process, u"riched20.dll");
        if (register_rich_edit_class(module)) {
            process.subsystem<ControlWindows>().set_rich_edit_module(module);
        }
    };
    def.on_unload = [](Process& process) {
        auto& windows = process.subsystem<ControlWindows>();
        unregister_rich_edit_class(windows.rich_edit_module());
        windows.set_rich_edit_module(nullptr);
    };
    return def;
}

LibraryDef comctl32_library() {
    LibraryDef def;
    def.name = u"comctl32.dll";
    def.exports = {
        {"InitCommonControlsEx", export_of(&InitCommonControlsEx)},
    };
    return def;
}

}  // namespace sim::controls
