// Device contexts: the windows' DCs that GetDC and BeginPaint hand out.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <optional>

#include "handle_space.h"
#include "user_objects.h"

namespace sim::user {

// The process's device contexts. Each method takes their lock itself.
class DeviceContexts {
public:
    explicit DeviceContexts(HandleSpace& handles) : handles_(handles) {}

    // A DC of the window (null: the screen); `paint` for BeginPaint's.
    HDC open(HWND hwnd, bool paint);
    bool release(HDC dc);
    std::optional<DeviceContext> find(HDC dc) const;
    // The default handling of WM_ICONERASEBKGND has erased the icon's background on this DC.
    void note_icon_background_erased(HDC dc);
    // A window's DCs go with it.
    void release_window(HWND hwnd);

private:
    HandleSpace& handles_;
    mutable std::mutex mutex_;
    std::map<uintptr_t, DeviceContext> dcs_;
};

}  // namespace sim::user
