// The platform's types keep the platform's sizes and literals are UTF-16.
#include <gtest/gtest.h>
#include <strsafe.h>
#include <tchar.h>
#include <windows.h>

#include <type_traits>

static_assert(sizeof(WCHAR) == 2 && std::is_same_v<WCHAR, char16_t>);
static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && std::is_unsigned_v<DWORD>);
static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8 && sizeof(LRESULT) == 8);
static_assert(std::is_signed_v<LPARAM> && std::is_unsigned_v<WPARAM>);
static_assert(sizeof(HANDLE) == 8 && sizeof(HWND) == 8);
static_assert(sizeof(COLORREF) == 4 && RGB(0x0A, 0x0B, 0x0C) == 0x0C0B0A);
static_assert(std::is_same_v<std::remove_cvref_t<decltype(_T("x")[0])>, WCHAR>);
static_assert(std::is_same_v<std::remove_cvref_t<decltype(TEXT("x")[0])>, WCHAR>);
static_assert(MAKELONG(0, 100) == 0x00640000);

TEST(Types, KoreanTextIsUtf16) {
    const WCHAR* text = _T("정보");
    EXPECT_EQ(text[0], 0xC815);
    EXPECT_EQ(text[1], 0xBCF4);
    EXPECT_EQ(text[2], 0);
}
