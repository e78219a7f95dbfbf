#include "sim/format.h"

#include <strsafe.h>
#include <windows.h>

#include <cstdint>

namespace sim {
namespace {

// Writes into a caller's buffer, never past cch - 1 units.
class BoundedSink {
public:
    BoundedSink(char16_t* dest, size_t cch) : dest_(dest), cch_(cch) {}
    void put(char16_t c) {
        if (length_ + 1 < cch_) {
            dest_[length_++] = c;
        } else {
            truncated_ = true;
        }
    }
    void finish() {
        if (cch_ > 0)
            dest_[length_] = 0;
    }
    bool truncated() const { return truncated_; }

private:
    char16_t* dest_;
    size_t cch_;
    size_t length_ = 0;
    bool truncated_ = false;
};

class StringSink {
public:
    explicit StringSink(std::u16string& out) : out_(out) {}
    void put(char16_t c) { out_.push_back(c); }

private:
    std::u16string& out_;
};

struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int precision = -1;
    enum class Size { normal, half, half_half, wide64, pointer } size = Size::normal;
    bool narrow = false;  // h: an 8-bit string or character
    bool wide = false;    // l or w: a WCHAR string or character
};

template <class Sink>
void pad(Sink& sink, int count, char16_t c) {
    for (int i = 0; i < count; ++i)
        sink.put(c);
}

template <class Sink>
void emit_field(Sink& sink, const Spec& spec, const char16_t* prefix, const char16_t* body,
                size_t body_len, bool zero_pad_allowed) {
    size_t prefix_len = 0;
    while (prefix[prefix_len])
        ++prefix_len;
    int total = static_cast<int>(prefix_len + body_len);
    int fill = spec.width > total ? spec.width - total : 0;
    if (!spec.left && !(spec.zero && zero_pad_allowed))
        pad(sink, fill, u' ');
    for (size_t i = 0; i < prefix_len; ++i)
        sink.put(prefix[i]);
    if (!spec.left && spec.zero && zero_pad_allowed)
        pad(sink, fill, u'0');
    for (size_t i = 0; i < body_len; ++i)
        sink.put(body[i]);
    if (spec.left)
        pad(sink, fill, u' ');
}

template <class Sink>
void emit_integer(Sink& sink, const Spec& spec, uint64_t magnitude, bool negative, unsigned base,
                  bool upper, const char16_t* alt_prefix) {
    char16_t digits[32];
    size_t n = 0;
    const char16_t* table = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    if (magnitude == 0 && spec.precision != 0)
        digits[n++] = u'0';
    while (magnitude != 0) {
        digits[n++] = table[magnitude % base];
        magnitude /= base;
    }
    char16_t body[64];
    size_t len = 0;
    int zeros = spec.precision > static_cast<int>(n) ? spec.precision - static_cast<int>(n) : 0;
    if (zeros > 32)
        zeros = 32;
    for (int i = 0; i < zeros; ++i)
        body[len++] = u'0';
    while (n > 0)
        body[len++] = digits[--n];
    const char16_t* prefix = u"";
    if (negative) {
        prefix = u"-";
    } else if (spec.plus) {
        prefix = u"+";
    } else if (spec.space) {
        prefix = u" ";
    } else if (spec.alt && alt_prefix && len > 0 && !(len == 1 && body[0] == u'0')) {
        prefix = alt_prefix;
    }
    emit_field(sink, spec, prefix, body, len, spec.precision < 0);
}

template <class Sink>
void emit_string16(Sink& sink, const Spec& spec, const char16_t* s) {
    if (!s)
        s = u"(null)";
    size_t len = 0;
    while (s[len] && (spec.precision < 0 || len < static_cast<size_t>(spec.precision)))
        ++len;
    emit_field(sink, spec, u"", s, len, false);
}

template <class Sink>
void emit_string8(Sink& sink, const Spec& spec, const char* s) {
    if (!s)
        s = "(null)";
    size_t len = 0;
    while (s[len] && (spec.precision < 0 || len < static_cast<size_t>(spec.precision)))
        ++len;
    int fill = spec.width > static_cast<int>(len) ? spec.width - static_cast<int>(len) : 0;
    if (!spec.left)
        pad(sink, fill, u' ');
    for (size_t i = 0; i < len; ++i)
        sink.put(static_cast<unsigned char>(s[i]));
    if (spec.left)
        pad(sink, fill, u' ');
}

template <class Sink>
void run(Sink& sink, const char16_t* format, va_list args) {
    if (!format)
        return;
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            sink.put(*p++);
            continue;
        }
        const char16_t* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == u'-') {
                spec.left = true;
            } else if (*p == u'+') {
                spec.plus = true;
            } else if (*p == u' ') {
                spec.space = true;
            } else if (*p == u'0') {
                spec.zero = true;
            } else if (*p == u'#') {
                spec.alt = true;
            } else {
                break;
            }
        }
        if (*p == u'*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9')
                spec.width = spec.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            spec.precision = 0;
            if (*p == u'*') {
                spec.precision = va_arg(args, int);
                if (spec.precision < 0)
                    spec.precision = -1;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    spec.precision = spec.precision * 10 + (*p++ - u'0');
            }
        }
        // Length prefixes; "l" is 32 bits on the platform.
        if (p[0] == u'h' && p[1] == u'h') {
            spec.size = Spec::Size::half_half;
            spec.narrow = true;
            p += 2;
        } else if (*p == u'h') {
            spec.size = Spec::Size::half;
            spec.narrow = true;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            spec.size = Spec::Size::wide64;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            spec.wide = true;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.size = Spec::Size::wide64;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'I' || *p == u'z' || *p == u't' || *p == u'j') {
            spec.size = *p == u'j' ? Spec::Size::wide64 : Spec::Size::pointer;
            ++p;
        }
        char16_t conv = *p;
        auto read_signed = [&]() -> int64_t {
            switch (spec.size) {
                case Spec::Size::wide64:
                    return va_arg(args, long long);
                case Spec::Size::pointer:
                    return static_cast<int64_t>(va_arg(args, intptr_t));
                case Spec::Size::half:
                    return static_cast<short>(va_arg(args, int));
                case Spec::Size::half_half:
                    return static_cast<signed char>(va_arg(args, int));
                default:
                    return va_arg(args, int);
            }
        };
        auto read_unsigned = [&]() -> uint64_t {
            switch (spec.size) {
                case Spec::Size::wide64:
                    return va_arg(args, unsigned long long);
                case Spec::Size::pointer:
                    return static_cast<uint64_t>(va_arg(args, uintptr_t));
                case Spec::Size::half:
                    return static_cast<unsigned short>(va_arg(args, unsigned));
                case Spec::Size::half_half:
                    return static_cast<unsigned char>(va_arg(args, unsigned));
                default:
                    return va_arg(args, unsigned);
            }
        };
        switch (conv) {
            case u'%':
                sink.put(u'%');
                ++p;
                break;
            case u'd':
            case u'i': {
                int64_t v = read_signed();
                uint64_t magnitude = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : v;
                emit_integer(sink, spec, magnitude, v < 0, 10, false, nullptr);
                ++p;
                break;
            }
            case u'u':
                emit_integer(sink, spec, read_unsigned(), false, 10, false, nullptr);
                ++p;
                break;
            case u'x':
                emit_integer(sink, spec, read_unsigned(), false, 16, false, u"0x");
                ++p;
                break;
            case u'X':
                emit_integer(sink, spec, read_unsigned(), false, 16, true, u"0X");
                ++p;
                break;
            case u'o':
                emit_integer(sink, spec, read_unsigned(), false, 8, false, u"0");
                ++p;
                break;
            case u'p': {
                Spec pointer_spec = spec;
                pointer_spec.precision = 16;
                emit_integer(sink, pointer_spec, reinterpret_cast<uintptr_t>(va_arg(args, void*)),
                             false, 16, true, nullptr);
                ++p;
                break;
            }
            case u'c':
            case u'C': {
                bool narrow = conv == u'c' ? spec.narrow : !spec.wide;
                int v = va_arg(args, int);
                char16_t c = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                    : static_cast<char16_t>(v);
                emit_field(sink, spec, u"", &c, 1, false);
                ++p;
                break;
            }
            case u's':
            case u'S': {
                // In the wide functions %s takes a WCHAR string and %S an 8-bit one.
                bool narrow = conv == u's' ? spec.narrow : !spec.wide;
                if (narrow) {
                    emit_string8(sink, spec, va_arg(args, const char*));
                } else {
                    emit_string16(sink, spec, va_arg(args, const char16_t*));
                }
                ++p;
                break;
            }
            default:
                // Not a conversion of ours: copy it as it stands.
                for (const char16_t* q = start; q < p; ++q)
                    sink.put(*q);
                if (*p)
                    sink.put(*p++);
                break;
        }
    }
}

}  // namespace

bool vformat_bounded(char16_t* dest, size_t cch, const char16_t* format, va_list args) {
    BoundedSink sink(dest, cch);
    va_list copy;
    va_copy(copy, args);
    run(sink, format, copy);
    va_end(copy);
    sink.finish();
    return !sink.truncated();
}

std::u16string vformat(const char16_t* format, va_list args) {
    std::u16string out;
    StringSink sink(out);
    va_list copy;
    va_copy(copy, args);
    run(sink, format, copy);
    va_end(copy);
    return out;
}

std::u16string format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string out = vformat(format, args);
    va_end(args);
    return out;
}

}  // namespace sim

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list argList) {
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    if (!pszFormat) {
        pszDest[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    return sim::vformat_bounded(pszDest, cchDest, pszFormat, argList)
               ? S_OK
               : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    HRESULT result = StringCchVPrintfW(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return result;
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    size_t i = 0;
    for (; pszSrc && pszSrc[i]; ++i) {
        if (i + 1 >= cchDest) {
            pszDest[i] = 0;
            return STRSAFE_E_INSUFFICIENT_BUFFER;
        }
        pszDest[i] = pszSrc[i];
    }
    pszDest[i] = 0;
    return S_OK;
}

HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    size_t length = 0;
    while (length < cchDest && pszDest[length])
        ++length;
    if (length == cchDest)
        return STRSAFE_E_INVALID_PARAMETER;
    return StringCchCopyW(pszDest + length, cchDest - length, pszSrc);
}

HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
    if (!psz || cchMax > STRSAFE_MAX_CCH) {
        if (pcchLength)
            *pcchLength = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t length = 0;
    while (length < cchMax && psz[length])
        ++length;
    if (length == cchMax) {
        if (pcchLength)
            *pcchLength = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    if (pcchLength)
        *pcchLength = length;
    return S_OK;
}
