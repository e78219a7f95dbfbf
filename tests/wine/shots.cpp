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

}  // namespace

bool request_screenshot(const std::filesystem::path& folder, const std::wstring& name,
                        const std::vector<HWND>& windows) {
    RECT area = area_of(windows);
    std::filesystem::path request = folder / (name + L".want");
    std::filesystem::path partial = folder / (name + L".part");
    {
        std::ofstream out(partial);
        out << (area.right - area.left) << 'x' << (area.bottom - area.top) << '+' << area.left
            << '+' << area.top << '\n';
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

}  // namespace wine_tools
