// The handle values of the window manager's objects. Windows, menus, hooks, icons, device
// contexts, dialog fonts and thread timers draw from one counter, so that no two objects of
// any kind share a value.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace sim::user {

// Handle conversions.
template <class H>
uintptr_t key(H handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <class H>
H handle_of(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

class HandleSpace {
public:
    HANDLE next() { return reinterpret_cast<HANDLE>(next_.fetch_add(4)); }

private:
    std::atomic<uintptr_t> next_{0x10010};
};

}  // namespace sim::user
