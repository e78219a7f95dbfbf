// A rich edit control's character formats and background colour.
#include "rich_edit_control.h"

#include <richedit.h>

#include <algorithm>

namespace sim::controls {
namespace {

bool valid_size(UINT cb) {
    return cb == sizeof(CHARFORMATW) || cb == sizeof(CHARFORMAT2W);
}

CharFormat format_from(const CHARFORMATW& cf) {
    CharFormat f;
    f.effects = cf.dwEffects;
    f.height = cf.yHeight;
    f.offset = cf.yOffset;
    f.color = cf.crTextColor;
    f.charset = cf.bCharSet;
    f.pitch_and_family = cf.bPitchAndFamily;
    const WCHAR* end = std::find(cf.szFaceName, cf.szFaceName + LF_FACESIZE, u'\0');
    f.face.assign(cf.szFaceName, end);
    return f;
}

// Fills the caller's record, CHARFORMATW or CHARFORMAT2W as its cbSize says.
void fill_format(CHARFORMATW* cf, const CharFormat& f, DWORD mask) {
    cf->dwMask = mask;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = f.offset;
    cf->crTextColor = f.color;
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitch_and_family;
    std::fill(std::begin(cf->szFaceName), std::end(cf->szFaceName), u'\0');
    std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), cf->szFaceName);
    if (cf->cbSize == sizeof(CHARFORMAT2W)) {
        auto* cf2 = reinterpret_cast<CHARFORMAT2W*>(cf);
        cf2->wWeight = (f.effects & CFE_BOLD) ? 700 : 400;
        cf2->sSpacing = 0;
        cf2->crBackColor = 0;
        cf2->lcid = 0;
        cf2->dwReserved = 0;
        cf2->sStyle = 0;
        cf2->wKerning = 0;
        cf2->bUnderlineType = 0;
        cf2->bAnimation = 0;
        cf2->bRevAuthor = 0;
        cf2->bReserved1 = 0;
    }
}

}  // namespace

Handled handle_formats(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case EM_GETCHARFORMAT: {
            auto* cf = reinterpret_cast<CHARFORMATW*>(lparam);
            if (!cf || !valid_size(cf->cbSize))
                return 0;
            auto c = control.content();
            DWORD mask = CFM_ALL;
            const CharFormat f = (wparam & SCF_SELECTION) ? c->text.selection_format(&mask)
                                                          : c->text.default_format();
            fill_format(cf, f, mask);
            return mask;
        }
        case EM_SETCHARFORMAT: {
            const auto* cf = reinterpret_cast<const CHARFORMATW*>(lparam);
            if (!cf || !valid_size(cf->cbSize))
                return 0;
            const CharFormat f = format_from(*cf);
            {
                auto c = control.content();
                if (wparam & SCF_ALL) {
                    c->text.format_all(cf->dwMask, f);
                } else if (wparam & SCF_SELECTION) {
                    c->text.format_selection(cf->dwMask, f);
                } else {
                    c->text.set_default_format(cf->dwMask, f);
                }
            }
            control.repaint();
            return 1;
        }
        case EM_SETBKGNDCOLOR: {
            auto c = control.content();
            const COLORREF previous = c->background;
            c->background = wparam ? 0xFFFFFF : static_cast<COLORREF>(lparam);
            return previous;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
