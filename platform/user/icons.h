// Icons: the ones loaded from modules and the system's, shared by name, and their drawing.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "handle_space.h"
#include "sim/user.h"
#include "user_objects.h"

namespace sim::user {

// The process's icons and the record of every icon drawn. Each method takes their lock itself;
// a module's resources are read outside it.
class Icons {
public:
    explicit Icons(HandleSpace& handles) : handles_(handles) {}

    // LoadIcon: a module's icon group (the image nearest the system's icon size), or a system
    // icon for no module; the same handle for the same name.
    HICON load(HINSTANCE instance, LPCWSTR name);
    std::optional<Icon> find(HICON icon) const;
    // Records the icon drawn on the DC; false with ERROR_INVALID_CURSOR_HANDLE for no icon.
    bool draw(const DeviceContext& dc, int x, int y, HICON icon, int64_t t_ms);
    std::vector<IconDrawRecord> draws() const;

private:
    // The icon shared under the key; when there is none yet, the given one under a new handle.
    HICON shared_locked(const std::u16string& shared_key, Icon icon);

    HandleSpace& handles_;
    mutable std::mutex mutex_;
    std::map<uintptr_t, Icon> icons_;
    std::map<std::u16string, HICON> shared_;
    std::vector<IconDrawRecord> draws_;
};

}  // namespace sim::user
