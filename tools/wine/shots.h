// Screenshots of what the screen shows. The screen of a Wine prefix is the X display's, and what
// it shows is read there: each shot is asked for as NN-name.want (the area, "WxH+X+Y", and on a
// second line "bmp" for a BMP file) in the shots folder, and the watcher on the display's side
// (shots.sh) answers with NN-name.png (or .bmp) and removes the request.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wine_tools {

// Asks for the part of the screen that holds these windows (the whole screen when there are
// none) and waits up to 10 s for it; false when no watcher answered.
bool request_screenshot(const std::filesystem::path& folder, const std::wstring& name,
                        const std::vector<HWND>& windows);

// The screen's pixels in an area (0x00RRGGBB, rows from the top), asked for the same way as a
// BMP file; empty when no watcher answered.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned> rgb;
};
std::optional<Pixels> capture_area(const std::filesystem::path& folder, const std::wstring& name,
                                   const RECT& area);

}  // namespace wine_tools
