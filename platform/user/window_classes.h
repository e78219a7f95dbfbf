// The window classes and their atoms.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/kernel_process.h"
#include "window.h"

namespace sim::user {

// The process's table of window classes. Each method takes the table's lock itself.
class WindowClasses {
public:
    // Registers the classes that the hook brings (the controls' button and static), then the
    // platform's own (dialog, IME, desktop).
    explicit WindowClasses(SystemClassHook hook);

    // RegisterClassEx's registration; 0 with the last error set when it fails.
    ATOM register_class(const WNDCLASSEXW& wc, bool system);
    // The class a window of the module would take: the module's own, else a global one.
    std::shared_ptr<const WindowClass> find(LPCWSTR name, HINSTANCE instance) const;
    // Takes the class out unless has_windows says that windows still use it; false with the
    // last error set when it is not taken out. has_windows runs under the table's lock.
    bool unregister(LPCWSTR name, HINSTANCE instance,
                    const std::function<bool(const WindowClass&)>& has_windows);
    // The desktop window's class.
    std::shared_ptr<const WindowClass> desktop_class() const;

private:
    void register_system_classes(SystemClassHook hook);

    mutable std::mutex mutex_;
    ATOM next_atom_ = 0xC000;
    std::vector<std::shared_ptr<WindowClass>> classes_;
};

}  // namespace sim::user
