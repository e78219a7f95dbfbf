// Screenshots of what the screen shows, asked of the display's side.
#include "shots.h"

#include <fstream>

#include "text.h"

namespace wine_tools {
namespace {

constexpr int kMargin = 12;
constexpr long long kAnswerLimitMs = 10000;

RECT area_of(const std::vector<HWND>& windows) {
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT area = {};
    bool any = false;
    for (HWND window : windows) {
        RECT r;
        if (!GetWindowRect(window, &r))
            continue;
        if (!any)
            area = r;
        else
            UnionRect(&area, &area, &r);
        any = true;
    }
    if (!any)
        return screen;
    InflateRect(&area, kMargin, kMargin);
    IntersectRect(&area, &area, &screen);
    return area;
}

// Asks for the area and waits for the answer.
bool request_area(const std::filesystem::path& folder, const std::wstring& name, const RECT& area,
                  bool bmp) {
    std::filesystem::path request = folder / (name + L".want");
    std::filesystem::path partial = folder / (name + L".part");
    {
        std::ofstream out(partial, std::ios::binary);
        out << (area.right - area.left) << 'x' << (area.bottom - area.top) << '+' << area.left
            << '+' << area.top << '\n';
        if (bmp)
            out << "bmp\n";
    }
    std::error_code error;
    std::filesystem::rename(partial, request, error);
    if (error)
        return false;
    long long start = now_ms();
    while (std::filesystem::exists(request)) {
        if (now_ms() - start > kAnswerLimitMs) {
            std::filesystem::remove(request, error);
            return false;
        }
        Sleep(20);
    }
    return true;
}

}  // namespace

bool request_screenshot(const std::filesystem::path& folder, const std::wstring& name,
                        const std::vector<HWND>& windows) {
    return request_area(folder, name, area_of(windows), false);
}

std::optional<Pixels> capture_area(const std::filesystem::path& folder, const std::wstring& name,
                                   const RECT& area) {
    if (!request_area(folder, name, area, true))
        return std::nullopt;
    std::ifstream in(folder / (name + L".bmp"), std::ios::binary);
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    in.read(reinterpret_cast<char*>(&file), sizeof(file));
    in.read(reinterpret_cast<char*>(&info), sizeof(info));
    if (!in || file.bfType != 0x4D42 || (info.biBitCount != 24 && info.biBitCount != 32) ||
        info.biCompression != BI_RGB || info.biWidth <= 0 || info.biHeight == 0)
        return std::nullopt;
    Pixels pixels;
    pixels.width = info.biWidth;
    pixels.height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    size_t bytes = info.biBitCount / 8;
    size_t stride = (static_cast<size_t>(pixels.width) * bytes + 3) & ~size_t(3);
    std::vector<unsigned char> data(stride * static_cast<size_t>(pixels.height));
    in.seekg(file.bfOffBits);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in)
        return std::nullopt;
    pixels.rgb.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        int row = info.biHeight < 0 ? y : pixels.height - 1 - y;
        const unsigned char* p = data.data() + stride * static_cast<size_t>(row);
        for (int x = 0; x < pixels.width; ++x, p += bytes)
            pixels.rgb[static_cast<size_t>(y) * static_cast<size_t>(pixels.width) +
                       static_cast<size_t>(x)] = (p[2] << 16) | (p[1] << 8) | p[0];
    }
    return pixels;
}

}  // namespace wine_tools
