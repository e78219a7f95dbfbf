// UTF-8 and UTF-16 conversion, case mapping and comparison without regard to case.
#include "sim/unicode.h"

#include <type_traits>

namespace sim {

// The ASCII run at the start of a text (usually all of it), which converts unit for unit.
template <class Unit>
size_t ascii_prefix(std::basic_string_view<Unit> text) {
    size_t n = 0;
    while (n < text.size() && static_cast<std::make_unsigned_t<Unit>>(text[n]) < 0x80)
        ++n;
    return n;
}

void append_utf8(std::string& out, std::u16string_view text) {
    const size_t ascii = ascii_prefix(text);
    const size_t start = out.size();
    out.resize(start + ascii);
    for (size_t i = 0; i < ascii; ++i)
        out[start + i] = static_cast<char>(text[i]);
    if (ascii == text.size())
        return;
    out.reserve(start + text.size() + 8);
    for (size_t i = ascii; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    append_utf8(out, text);
    return out;
}

std::u16string from_utf8(std::string_view text) {
    const size_t ascii = ascii_prefix(text);
    std::u16string out(ascii, u'\0');
    for (size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char16_t>(text[i]);
    if (ascii == text.size())
        return out;
    out.reserve(text.size());
    size_t i = ascii;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

char16_t upper_beyond_ascii(char16_t c) {
    // Latin-1, except the division sign; y with diaeresis has its capital in Latin Extended-A.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: capital and small letters alternate, except the dotted and dotless i
    // (U+0130, U+0131), which have no case partner outside a Turkish locale.
    if (c >= 0x100 && c <= 0x137 && (c & 1) && c != 0x131)
        return static_cast<char16_t>(c - 1);
    if (c >= 0x139 && c <= 0x148 && !(c & 1))
        return static_cast<char16_t>(c - 1);
    if (c >= 0x14A && c <= 0x177 && (c & 1))
        return static_cast<char16_t>(c - 1);
    if (c == 0x17A || c == 0x17C || c == 0x17E)
        return static_cast<char16_t>(c - 1);
    // Greek and Cyrillic.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    // Roman numerals.
    if (c >= 0x2170 && c <= 0x217F)
        return static_cast<char16_t>(c - 0x10);
    // Fullwidth Latin.
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

char16_t to_lower(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    if (c < 0x80)
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x137 && !(c & 1) && c != 0x130)
        return static_cast<char16_t>(c + 1);
    if (c >= 0x139 && c <= 0x148 && (c & 1))
        return static_cast<char16_t>(c + 1);
    if (c >= 0x14A && c <= 0x177 && !(c & 1))
        return static_cast<char16_t>(c + 1);
    if (c == 0x179 || c == 0x17B || c == 0x17D)
        return static_cast<char16_t>(c + 1);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c >= 0x2160 && c <= 0x216F)
        return static_cast<char16_t>(c + 0x10);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

std::u16string to_upper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = to_upper(c);
    return out;
}

}  // namespace sim
