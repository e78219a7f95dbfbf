// Wide and UTF-8 text for the Wine tools.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace wine_tools {

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);

// A multi-string (strings ended by zero, the list by an empty one) and back.
std::vector<wchar_t> multi_string(const std::vector<std::wstring>& strings);
std::vector<std::wstring> split_multi_string(const wchar_t* data, size_t chars);

// Milliseconds of a steady clock.
long long now_ms();

}  // namespace wine_tools
