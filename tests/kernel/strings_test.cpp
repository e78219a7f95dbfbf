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
