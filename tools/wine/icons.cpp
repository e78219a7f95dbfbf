// Which of the system's standard icons a window shows, told from what the screen shows.
#include "icons.h"

#include <cstdlib>
#include <vector>

#include "shots.h"

namespace wine_tools {
namespace {

// A channel may differ by this much (smoothing), and this share of the pixels at most.
constexpr int kChannelSlack = 24;
constexpr double kDifferentShare = 0.03;

// The icon drawn as the control draws it: at its size, over the background it shows.
std::vector<unsigned> draw_icon(HICON icon, int width, int height, unsigned background) {
    std::vector<unsigned> out;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        auto* pixels = static_cast<unsigned*>(bits);
        std::fill(pixels, pixels + width * height, background);
        DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
        GdiFlush();
        out.assign(pixels, pixels + width * height);
        for (auto& pixel : out)
            pixel &= 0xFFFFFF;
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return out;
}

bool alike(unsigned a, unsigned b) {
    for (int shift : {0, 8, 16}) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > kChannelSlack)
            return false;
    }
    return true;
}

struct Standard {
    LPCWSTR id;
    UINT flag;
};
const Standard kStandards[] = {{IDI_HAND, MB_ICONHAND},
                               {IDI_QUESTION, MB_ICONQUESTION},
                               {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                               {IDI_ASTERISK, MB_ICONASTERISK}};

}  // namespace

std::optional<UINT> standard_icon(HICON icon) {
    for (const auto& standard : kStandards) {
        if (LoadIconW(nullptr, standard.id) == icon)
            return standard.flag;
    }
    return std::nullopt;
}

std::optional<UINT> shown_standard_icon(const std::filesystem::path& shots, HWND icon_control) {
    RECT area;
    if (shots.empty() || !GetWindowRect(icon_control, &area))
        return std::nullopt;
    auto shown = capture_area(shots, L"icon", area);
    if (!shown || shown->rgb.empty())
        return std::nullopt;
    std::filesystem::remove(shots / L"icon.bmp");

    std::optional<UINT> best;
    size_t fewest = static_cast<size_t>(shown->rgb.size() * kDifferentShare) + 1;
    for (const auto& standard : kStandards) {
        auto drawn = draw_icon(LoadIconW(nullptr, standard.id), shown->width, shown->height,
                               shown->rgb.front());
        if (drawn.size() != shown->rgb.size())
            continue;
        size_t different = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            different += alike(drawn[i], shown->rgb[i]) ? 0 : 1;
        if (different < fewest) {
            fewest = different;
            best = standard.flag;
        }
    }
    return best;
}

}  // namespace wine_tools
