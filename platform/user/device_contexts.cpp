// Device contexts: handing them out, releasing them, and what was done on them.
#include "device_contexts.h"

#include <iterator>

namespace sim::user {

HDC DeviceContexts::open(HWND hwnd, bool paint) {
    std::lock_guard lock(mutex_);
    HDC dc = static_cast<HDC>(handles_.next());
    dcs_.emplace(key(dc), DeviceContext{dc, hwnd, paint});
    return dc;
}

bool DeviceContexts::release(HDC dc) {
    std::lock_guard lock(mutex_);
    return dcs_.erase(key(dc)) != 0;
}

std::optional<DeviceContext> DeviceContexts::find(HDC dc) const {
    std::lock_guard lock(mutex_);
    auto it = dcs_.find(key(dc));
    if (it == dcs_.end())
        return std::nullopt;
    return it->second;
}

void DeviceContexts::note_icon_background_erased(HDC dc) {
    std::lock_guard lock(mutex_);
    auto it = dcs_.find(key(dc));
    if (it != dcs_.end())
        it->second.icon_background_erased = true;
}

void DeviceContexts::release_window(HWND hwnd) {
    std::lock_guard lock(mutex_);
    for (auto it = dcs_.begin(); it != dcs_.end();) {
        it = it->second.hwnd == hwnd ? dcs_.erase(it) : std::next(it);
    }
}

}  // namespace sim::user
