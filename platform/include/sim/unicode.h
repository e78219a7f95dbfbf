// UTF-16 helpers shared by the platform.
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

// The platform's locale-independent upper-casing of one UTF-16 unit.
char16_t to_upper(char16_t c);
char16_t to_lower(char16_t c);
std::u16string to_upper(std::u16string_view text);
bool iequals(std::u16string_view a, std::u16string_view b);

}  // namespace sim
