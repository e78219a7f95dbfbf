// The platform's wide-string functions.
#include <windows.h>

#include "sim/unicode.h"

int WINAPI lstrlenW(LPCWSTR lpString) {
    if (!lpString)
        return 0;
    return static_cast<int>(sim::terminated_length(lpString));
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    // Case folded as the user's locale does, beyond ASCII too.
    const WCHAR* a = lpString1 ? lpString1 : u"";
    const WCHAR* b = lpString2 ? lpString2 : u"";
    for (;; ++a, ++b) {
        char16_t x = sim::to_lower(*a);
        char16_t y = sim::to_lower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
    // A pointer whose high word is zero carries one character in its low word.
    auto value = reinterpret_cast<ULONG_PTR>(lpsz);
    if ((value >> 16) == 0) {
        return reinterpret_cast<LPWSTR>(
            static_cast<ULONG_PTR>(sim::to_upper(static_cast<char16_t>(value))));
    }
    for (WCHAR* p = lpsz; *p; ++p)
        *p = sim::to_upper(*p);
    return lpsz;
}

namespace {

// Changes the case of cchLength characters in place; the number changed.
template <class Convert>
DWORD convert_buffer(LPWSTR lpsz, DWORD cchLength, Convert convert) {
    if (!lpsz)
        return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = convert(lpsz[i]);
    return cchLength;
}

}  // namespace

DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
    return convert_buffer(lpsz, cchLength, [](char16_t c) { return sim::to_upper(c); });
}

DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
    return convert_buffer(lpsz, cchLength, [](char16_t c) { return sim::to_lower(c); });
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    return _wcsnicmp(a, b, static_cast<size_t>(-1));
}

namespace {

// The C run-time's folding in its default "C" locale: A to Z alone.
char16_t c_locale_lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
}

}  // namespace

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
    // The C run-time folds to lower case before comparing; a program that sets no locale of its
    // own runs in the "C" locale.
    for (size_t i = 0; i < count; ++i) {
        char16_t x = c_locale_lower(a[i]);
        char16_t y = c_locale_lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}
