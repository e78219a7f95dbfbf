// UTF-16 helpers shared by the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

std::string to_utf8(std::u16string_view text);
// Appends text as UTF-8 (a lone surrogate as U+FFFD), as to_utf8 gives it.
void append_utf8(std::string& out, std::u16string_view text);
std::u16string from_utf8(std::string_view text);

// The platform's locale-independent upper-casing of one UTF-16 unit.
// ASCII is settled here, since nearly every ID and file name is ASCII.
char16_t upper_beyond_ascii(char16_t c);
inline char16_t to_upper(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    return upper_beyond_ascii(c);
}
char16_t to_lower(char16_t c);
std::u16string to_upper(std::u16string_view text);

// The length of a zero-terminated string, at most limit units: four units a step while the limit
// lasts, and no unit past the zero read.
inline size_t terminated_length(const char16_t* s, size_t limit = SIZE_MAX) {
    size_t i = 0;
    while (limit - i >= 4 && s[i] && s[i + 1] && s[i + 2] && s[i + 3])
        i += 4;
    while (i < limit && s[i])
        ++i;
    return i;
}

inline bool iequals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && to_upper(a[i]) != to_upper(b[i]))
            return false;
    }
    return true;
}

}  // namespace sim
