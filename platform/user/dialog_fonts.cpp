// The fonts that dialog templates name: one handle for each.
#include "dialog_fonts.h"

#include "sim/unicode.h"

namespace sim::user {

HFONT DialogFonts::get(const std::u16string& face, int points, int weight, bool italic,
                       int charset) {
    std::lock_guard lock(mutex_);
    for (const auto& f : fonts_) {
        if (sim::iequals(f.face, face) && f.points == points && f.weight == weight &&
            f.italic == italic && f.charset == charset) {
            return f.handle;
        }
    }
    HFONT font = static_cast<HFONT>(handles_.next());
    fonts_.push_back(Font{font, face, points, weight, italic, charset});
    return font;
}

}  // namespace sim::user
