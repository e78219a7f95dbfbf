// The platform's printf-style formatter on WCHAR strings.
//
// Conversions: %s (a WCHAR string; %S an 8-bit one), %c, %d/%i, %u, %x/%X, %p and %%, with flags
// '-', '0', '+', ' ', '#', a width and a precision (either may be '*'), and the length prefixes
// h, l, ll, I64, I32, z and I. An unknown conversion is copied as it stands.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace sim {

// Formats into dest (cch units, terminator included). Returns false when the output was cut to
// cch - 1 units; dest is always terminated when cch > 0. Allocates nothing.
bool vformat_bounded(char16_t* dest, size_t cch, const char16_t* format, va_list args);

// Formats into a growable string.
std::u16string vformat(const char16_t* format, va_list args);
std::u16string format(const char16_t* format, ...);

}  // namespace sim
