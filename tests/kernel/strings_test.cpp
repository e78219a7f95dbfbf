#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "sim/unicode.h"

TEST(Strings, LengthAndCompare) {
    EXPECT_EQ(lstrlenW(u"USB\\VID_0403"), 12);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(wcsncmp(u"USB\\VID_0403&PID_6001&REV_0600", u"USB\\VID_0403&PID_6001", 21), 0);
    EXPECT_NE(wcsncmp(u"USB\\VID_0403&PID_600", u"USB\\VID_0403&PID_6001", 21), 0);
    EXPECT_LT(wcsncmp(u"A", u"B", 1), 0);
    EXPECT_EQ(wcsncmp(u"abc", u"abd", 2), 0);
    // Units compare unsigned: a character above 0x7FFF sorts after ASCII.
    EXPECT_GT(wcsncmp(u"\uC815", u"z", 1), 0);
    EXPECT_EQ(_wcsicmp(u"FtdiBus.INF", u"ftdibus.inf"), 0);
    EXPECT_EQ(lstrcmpiW(u"oem12.INF", u"OEM12.inf"), 0);
}

// The C run-time's comparisons fold case in its default "C" locale, which knows A to Z alone;
// lstrcmpiW folds as the user's locale does.
TEST(Strings, RunTimeComparisonsFoldAsciiOnly) {
    EXPECT_GT(_wcsicmp(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
    EXPECT_GT(_wcsnicmp(u"\u0434a", u"\u0414A", 2), 0);
    EXPECT_EQ(_wcsnicmp(u"\u0434a", u"\u0434A", 2), 0);
    EXPECT_LT(_wcsicmp(u"_", u"A"), 0);  // folded to lower case: '_' before 'a'
    EXPECT_EQ(lstrcmpiW(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
}

// Beyond ASCII the letters map as the platform's table does: the dotted and dotless i stay as
// they are outside a Turkish locale; Roman numerals have cases.
TEST(Strings, CaseMappingBeyondAscii) {
    struct Case {
        char16_t lower;
        char16_t upper;
    } pairs[] = {{u'\u00e0', u'\u00c0'}, {u'\u00ff', u'\u0178'}, {u'\u0101', u'\u0100'},
                 {u'\u03c3', u'\u03a3'}, {u'\u0430', u'\u0410'}, {u'\u2170', u'\u2160'},
                 {u'\u217f', u'\u216f'}, {u'\uff41', u'\uff21'}};
    for (const auto& c : pairs) {
        EXPECT_EQ(sim::to_upper(c.lower), c.upper) << int(c.lower);
        EXPECT_EQ(sim::to_lower(c.upper), c.lower) << int(c.upper);
    }
    for (char16_t unchanged : {u'\u0130', u'\u0131', u'\u00df', u'\u00f7', u'\u2180', u'\uc815'}) {
        EXPECT_EQ(sim::to_upper(unchanged), unchanged) << int(unchanged);
        EXPECT_EQ(sim::to_lower(unchanged), unchanged) << int(unchanged);
    }
}

TEST(Strings, CharUpperInPlace) {
    WCHAR id[] = u"usb\\vid_0403&pid_6010";
    EXPECT_EQ(CharUpperW(id), id);
    EXPECT_EQ(std::u16string(id), u"USB\\VID_0403&PID_6010");

    WCHAR mixed[] = u"\u00e9t\u00e9 \u0434\u0430 \uC815";
    CharUpperW(mixed);
    EXPECT_EQ(std::u16string(mixed), u"\u00c9T\u00c9 \u0414\u0410 \uC815");

    // A value whose high word is zero is one character, not a pointer.
    auto single =
        reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(u'q'))));
    EXPECT_EQ(single, ULONG_PTR(u'Q'));
}

// UTF-8 both ways: ASCII, two-, three- and four-byte forms, and what cannot be converted (a lone
// surrogate, a stray continuation byte, a cut sequence) as U+FFFD.
TEST(Strings, Utf8ConversionBothWays) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case both_ways[] = {
        {u"", ""},
        {u"USB\\VID_0403", "USB\\VID_0403"},
        {u"COM3 \u00e9", "COM3 \xc3\xa9"},
        {u"\uc815\ubcf4 x", "\xec\xa0\x95\xeb\xb3\xb4 x"},
        {u"a\U0001F600", "a\xf0\x9f\x98\x80"},
    };
    for (const auto& c : both_ways) {
        EXPECT_EQ(sim::to_utf8(c.utf16), c.utf8);
        EXPECT_EQ(sim::from_utf8(c.utf8), c.utf16);
    }
    EXPECT_EQ(sim::to_utf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(sim::from_utf8("a\x80"
                             "b"),
              u"a\uFFFDb");
    EXPECT_EQ(sim::from_utf8("ab\xe2\x82"), u"ab\uFFFD\uFFFD");
}
