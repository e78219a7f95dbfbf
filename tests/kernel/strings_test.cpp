#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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
