// The printf-style formatter on WCHAR strings and the string functions built on it.
#include "sim/format.h"

#include <strsafe.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "sim/unicode.h"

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
    // Many units at once: as many as fit.
    void put(const char16_t* units, size_t count) {
        const size_t room = length_ + 1 < cch_ ? cch_ - 1 - length_ : 0;
        const size_t n = count < room ? count : room;
        std::copy_n(units, n, dest_ + length_);
        length_ += n;
        if (n < count)
            truncated_ = true;
    }
    // A zero-terminated string of at most limit units, measured as it is copied.
    void put_terminated(const char16_t* s, size_t limit) {
        const size_t room = length_ + 1 < cch_ ? cch_ - 1 - length_ : 0;
        const size_t n = limit < room ? limit : room;
        // Measured first, then copied at once.
        const size_t i = terminated_length(s, n);
        std::copy_n(s, i, dest_ + length_);
        // Stopped by the buffer's end with more of the string to come.
        if (i == room && i < limit && s[i])
            truncated_ = true;
        length_ += i;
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
    void put(const char16_t* units, size_t count) { out_.append(units, count); }
    void put_terminated(const char16_t* s, size_t limit) {
        size_t len = 0;
        while (len < limit && s[len])
            ++len;
        out_.append(s, len);
    }

private:
    std::u16string& out_;
};

struct Field {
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
void emit_field(Sink& sink, const Field& field, const char16_t* prefix, const char16_t* body,
                size_t body_len, bool zero_pad_allowed) {
    size_t prefix_len = 0;
    while (prefix[prefix_len])
        ++prefix_len;
    int total = static_cast<int>(prefix_len + body_len);
    int fill = field.width > total ? field.width - total : 0;
    if (!field.left && !(field.zero && zero_pad_allowed))
        pad(sink, fill, u' ');
    sink.put(prefix, prefix_len);
    if (!field.left && field.zero && zero_pad_allowed)
        pad(sink, fill, u'0');
    sink.put(body, body_len);
    if (field.left)
        pad(sink, fill, u' ');
}

template <class Sink>
void emit_integer(Sink& sink, const Field& field, uint64_t magnitude, bool negative, unsigned base,
                  bool upper, const char16_t* alt_prefix) {
    char16_t digits[32];
    size_t n = 0;
    const char16_t* table = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    if (magnitude == 0 && field.precision != 0)
        digits[n++] = u'0';
    while (magnitude != 0) {
        digits[n++] = table[magnitude % base];
        magnitude /= base;
    }
    char16_t body[64];
    size_t len = 0;
    int zeros = field.precision > static_cast<int>(n) ? field.precision - static_cast<int>(n) : 0;
    if (zeros > 32)
        zeros = 32;
    for (int i = 0; i < zeros; ++i)
        body[len++] = u'0';
    while (n > 0)
        body[len++] = digits[--n];
    const char16_t* prefix = u"";
    if (negative) {
        prefix = u"-";
    } else if (field.plus) {
        prefix = u"+";
    } else if (field.space) {
        prefix = u" ";
    } else if (field.alt && alt_prefix && len > 0 && !(len == 1 && body[0] == u'0')) {
        prefix = alt_prefix;
    }
    emit_field(sink, field, prefix, body, len, field.precision < 0);
}

template <class Sink>
void emit_string16(Sink& sink, const Field& field, const char16_t* s) {
    if (!s)
        s = u"(null)";
    const size_t limit = field.precision < 0 ? SIZE_MAX : static_cast<size_t>(field.precision);
    if (field.width == 0) {
        // No padding: the string goes straight to the sink.
        sink.put_terminated(s, limit);
        return;
    }
    emit_field(sink, field, u"", s, terminated_length(s, limit), false);
}

template <class Sink>
void emit_string8(Sink& sink, const Field& field, const char* s) {
    if (!s)
        s = "(null)";
    size_t len = 0;
    while (s[len] && (field.precision < 0 || len < static_cast<size_t>(field.precision)))
        ++len;
    int fill = field.width > static_cast<int>(len) ? field.width - static_cast<int>(len) : 0;
    if (!field.left)
        pad(sink, fill, u' ');
    for (size_t i = 0; i < len; ++i)
        sink.put(static_cast<unsigned char>(s[i]));
    if (field.left)
        pad(sink, fill, u' ');
}

template <class Sink>
void run(Sink& sink, const char16_t* format, va_list args) {
    if (!format)
        return;
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            // The literal text up to the next field, at once.
            const char16_t* literal = p;
            while (p[0] && p[0] != u'%' && p[1] && p[1] != u'%')
                p += 2;
            while (*p && *p != u'%')
                ++p;
            sink.put(literal, static_cast<size_t>(p - literal));
            continue;
        }
        if (p[1] == u's') {
            // The commonest field, a plain %s (no flags, width, precision or size): as
            // emit_string16 writes it with a default field.
            const char16_t* s = va_arg(args, const char16_t*);
            sink.put_terminated(s ? s : u"(null)", SIZE_MAX);
            p += 2;
            continue;
        }
        const char16_t* start = p++;
        Field field;
        for (;; ++p) {
            if (*p == u'-') {
                field.left = true;
            } else if (*p == u'+') {
                field.plus = true;
            } else if (*p == u' ') {
                field.space = true;
            } else if (*p == u'0') {
                field.zero = true;
            } else if (*p == u'#') {
                field.alt = true;
            } else {
                break;
            }
        }
        if (*p == u'*') {
            field.width = va_arg(args, int);
            if (field.width < 0) {
                field.left = true;
                field.width = -field.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9')
                field.width = field.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            field.precision = 0;
            if (*p == u'*') {
                field.precision = va_arg(args, int);
                if (field.precision < 0)
                    field.precision = -1;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    field.precision = field.precision * 10 + (*p++ - u'0');
            }
        }
        // Length prefixes; "l" is 32 bits on the platform.
        if (p[0] == u'h' && p[1] == u'h') {
            field.size = Field::Size::half_half;
            field.narrow = true;
            p += 2;
        } else if (*p == u'h') {
            field.size = Field::Size::half;
            field.narrow = true;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            field.size = Field::Size::wide64;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            field.wide = true;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            field.size = Field::Size::wide64;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'I' || *p == u'z' || *p == u't' || *p == u'j') {
            field.size = *p == u'j' ? Field::Size::wide64 : Field::Size::pointer;
            ++p;
        }
        char16_t conv = *p;
        auto read_signed = [&]() -> int64_t {
            switch (field.size) {
                case Field::Size::wide64:
                    return va_arg(args, long long);
                case Field::Size::pointer:
                    return static_cast<int64_t>(va_arg(args, intptr_t));
                case Field::Size::half:
                    return static_cast<short>(va_arg(args, int));
                case Field::Size::half_half:
                    return static_cast<signed char>(va_arg(args, int));
                default:
                    return va_arg(args, int);
            }
        };
        auto read_unsigned = [&]() -> uint64_t {
            switch (field.size) {
                case Field::Size::wide64:
                    return va_arg(args, unsigned long long);
                case Field::Size::pointer:
                    return static_cast<uint64_t>(va_arg(args, uintptr_t));
                case Field::Size::half:
                    return static_cast<unsigned short>(va_arg(args, unsigned));
                case Field::Size::half_half:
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
                emit_integer(sink, field, magnitude, v < 0, 10, false, nullptr);
                ++p;
                break;
            }
            case u'u':
                emit_integer(sink, field, read_unsigned(), false, 10, false, nullptr);
                ++p;
                break;
            case u'x':
                emit_integer(sink, field, read_unsigned(), false, 16, false, u"0x");
                ++p;
                break;
            case u'X':
                emit_integer(sink, field, read_unsigned(), false, 16, true, u"0X");
                ++p;
                break;
            case u'o':
                emit_integer(sink, field, read_unsigned(), false, 8, false, u"0");
                ++p;
                break;
            case u'p': {
                Field pointer_field = field;
                pointer_field.precision = 16;
                emit_integer(sink, pointer_field, reinterpret_cast<uintptr_t>(va_arg(args, void*)),
                             false, 16, true, nullptr);
                ++p;
                break;
            }
            case u'c':
            case u'C': {
                bool narrow = conv == u'c' ? field.narrow : !field.wide;
                int v = va_arg(args, int);
                char16_t c = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                    : static_cast<char16_t>(v);
                emit_field(sink, field, u"", &c, 1, false);
                ++p;
                break;
            }
            case u's':
            case u'S': {
                // In the wide functions %s takes a WCHAR string and %S an 8-bit one.
                bool narrow = conv == u's' ? field.narrow : !field.wide;
                if (narrow) {
                    emit_string8(sink, field, va_arg(args, const char*));
                } else {
                    emit_string16(sink, field, va_arg(args, const char16_t*));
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

// Literal text and plain %s fields alone, the formats of nearly every trace line, in one pass
// that copies unit by unit and stops at the buffer's end. Gives nullopt at the first other field,
// for the general path to format the whole line. dest holds at least one unit.
std::optional<bool> format_plain(char16_t* dest, size_t cch, const char16_t* format, va_list args) {
    char16_t* out = dest;
    char16_t* const last = dest + cch - 1;  // the terminator's place in a line that is cut
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            if (out == last) {
                *out = 0;
                return false;
            }
            *out++ = *p++;
            continue;
        }
        if (p[1] != u's')
            return std::nullopt;
        const char16_t* s = va_arg(args, const char16_t*);
        for (s = s ? s : u"(null)"; *s; ++s) {
            if (out == last) {
                *out = 0;
                return false;
            }
            *out++ = *s;
        }
        p += 2;
    }
    *out = 0;
    return true;
}

}  // namespace

bool vformat_bounded(char16_t* dest, size_t cch, const char16_t* format, va_list args) {
    va_list copy;
    if (format && cch > 0) {
        va_copy(copy, args);
        const std::optional<bool> plain = format_plain(dest, cch, format, copy);
        va_end(copy);
        if (plain)
            return *plain;
    }
    BoundedSink sink(dest, cch);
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
