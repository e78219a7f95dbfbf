// The fonts that dialog templates name.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "handle_space.h"
#include "user_objects.h"

namespace sim::user {

// The process's dialog fonts, one handle for each face, size, weight, slant and character set.
// Each method takes their lock itself.
class DialogFonts {
public:
    explicit DialogFonts(HandleSpace& handles) : handles_(handles) {}

    HFONT get(const std::u16string& face, int points, int weight, bool italic, int charset);

private:
    HandleSpace& handles_;
    std::mutex mutex_;
    std::vector<Font> fonts_;
};

}  // namespace sim::user
