// Wide and UTF-8 text for the Wine tools.
#include "text.h"

namespace wine_tools {

std::string utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text) {
    if (text.empty())
        return {};
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::vector<wchar_t> multi_string(const std::vector<std::wstring>& strings) {
    std::vector<wchar_t> out;
    for (const auto& s : strings) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

std::vector<std::wstring> split_multi_string(const wchar_t* data, size_t chars) {
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < chars && data[i] != L'\0') {
        size_t start = i;
        while (i < chars && data[i] != L'\0')
            ++i;
        out.emplace_back(data + start, i - start);
        ++i;
    }
    return out;
}

long long now_ms() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return counter.QuadPart * 1000 / frequency.QuadPart;
}

}  // namespace wine_tools
