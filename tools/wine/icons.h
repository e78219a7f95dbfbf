// Which of the system's standard icons a window shows, told from what the screen shows: icons
// belong to the process that loaded them, so another process cannot ask for their pictures.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

namespace wine_tools {

// The MB_ICON flag of the standard icon with this handle (on Windows the system's icons are
// shared by every process), or nothing.
std::optional<UINT> standard_icon(HICON icon);

// The MB_ICON flag of the standard icon that the icon control shows, or nothing when it shows
// none of them (or no screenshot could be taken).
std::optional<UINT> shown_standard_icon(const std::filesystem::path& shots, HWND icon_control);

}  // namespace wine_tools
