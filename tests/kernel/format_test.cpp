// The platform's printf-style formatter on WCHAR strings.
#include <gtest/gtest.h>
#include <strsafe.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/format.h"
#include "test_support.h"

namespace {

struct Case {
    const char16_t* format;
    std::u16string expected;
    std::u16string actual;
};

std::u16string run(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string out = sim::vformat(format, args);
    va_end(args);
    return out;
}

}  // namespace

TEST(Format, Conversions) {
    const Case cases[] = {
        {u"%s Enter \n", u"SetupDrv Enter \n", run(u"%s Enter \n", u"SetupDrv")},
        {u"%s\\%s", u"Z:\\pkg\\ftdibus.inf", run(u"%s\\%s", u"Z:\\pkg", u"ftdibus.inf")},
        {u"%d", u"-42", run(u"%d", -42)},
        {u"%d max", u"2147483647 -2147483648", run(u"%d %d", 2147483647, -2147483647 - 1)},
        {u"%u", u"4294967295", run(u"%u", 0xFFFFFFFFu)},
        {u"%x", u"e0000203", run(u"%x", 0xE0000203u)},
        {u"%X", u"1F", run(u"%X", 0x1Fu)},
        {u"%08x", u"0000007a", run(u"%08x", 0x7Au)},
        {u"%#x", u"0x10", run(u"%#x", 0x10u)},
        {u"%5d|%-5d|", u"   42|42   |", run(u"%5d|%-5d|", 42, 42)},
        {u"%%", u"100%", run(u"100%%")},
        {u"%.3s", u"USB", run(u"%.3s", u"USB\\VID")},
        {u"%S", u"narrow", run(u"%S", "narrow")},
        {u"%c", u"A", run(u"%c", u'A')},
        {u"%s null", u"(null)", run(u"%s", static_cast<const char16_t*>(nullptr))},
        {u"%I64u", u"18446744073709551615", run(u"%I64u", 0xFFFFFFFFFFFFFFFFull)},
        {u"%q unknown", u"%q", run(u"%q")},
        {u"trailing %", u"50 %", run(u"50 %")},
        {u"Korean", u"\uC815\uBCF4 7", run(u"%s %d", u"\uC815\uBCF4", 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << testing_support::utf8(c.format);
    }
}

TEST(Format, StringCchPrintfCutsAndTerminates) {
    WCHAR buffer[8];
    // Fits exactly: seven characters and the terminator.
    EXPECT_EQ(StringCchPrintfW(buffer, 8, u"%s", u"1234567"), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"1234567");
    // One more is cut to seven and reported.
    EXPECT_EQ(StringCchPrintfW(buffer, 8, u"%s%d", u"1234567", 8), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"1234567");
    // A string cut part way, after literal text.
    EXPECT_EQ(StringCchPrintfW(buffer, 8, u"ab%s", u"12345678"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"ab12345");
    // A precision reads no further than its count: the source need not be terminated.
    const WCHAR unterminated[3] = {u'U', u'S', u'B'};
    EXPECT_EQ(StringCchPrintfW(buffer, 8, u"%.3s!", unterminated), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"USB!");
    EXPECT_EQ(StringCchPrintfW(buffer, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
}

TEST(Format, BoundedNeverWritesPastTheBuffer) {
    WCHAR buffer[6];
    for (auto& c : buffer)
        c = u'#';
    std::u16string long_text(1000, u'x');
    EXPECT_EQ(StringCchPrintfW(buffer, 4, u"%s", long_text.c_str()), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"xxx");
    EXPECT_EQ(buffer[4], u'#');
    EXPECT_EQ(buffer[5], u'#');
}

// Every string length against every room, across the steps in which strings are measured, as a
// field, as literal text and as both: the result is the longest prefix that fits, and a cut is
// reported; with a precision, no unit past the count is read (the source is an exactly sized heap
// array, without a terminator).
TEST(Format, StringsOfEveryLengthAgainstEveryRoom) {
    const std::u16string text = u"ABCDEFGHIJK";
    for (size_t length = 0; length <= text.size(); ++length) {
        const std::u16string s = text.substr(0, length);
        EXPECT_EQ(lstrlenW(s.c_str()), static_cast<int>(length));
        auto exact = std::make_unique<WCHAR[]>(length);
        std::copy(s.begin(), s.end(), exact.get());
        for (size_t room = 1; room <= text.size() + 2; ++room) {
            std::vector<WCHAR> buffer(room, u'#');
            const HRESULT expected_result = length < room ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
            const std::u16string expected = s.substr(0, std::min(length, room - 1));
            EXPECT_EQ(StringCchPrintfW(buffer.data(), room, u"%s", s.c_str()), expected_result)
                << length << " in " << room;
            EXPECT_EQ(std::u16string(buffer.data()), expected) << length << " in " << room;
            // The same text as the format itself, and split between literal text and a field.
            EXPECT_EQ(StringCchPrintfW(buffer.data(), room, s.c_str()), expected_result);
            EXPECT_EQ(std::u16string(buffer.data()), expected) << length << " in " << room;
            const std::u16string head = s.substr(0, length / 2) + u"%s";
            EXPECT_EQ(
                StringCchPrintfW(buffer.data(), room, head.c_str(), s.substr(length / 2).c_str()),
                expected_result);
            EXPECT_EQ(std::u16string(buffer.data()), expected) << length << " in " << room;
            EXPECT_EQ(StringCchPrintfW(buffer.data(), room, u"%.*s", static_cast<int>(length),
                                       exact.get()),
                      expected_result)
                << length << " in " << room;
            EXPECT_EQ(std::u16string(buffer.data()), expected) << length << " in " << room;
        }
    }
}
