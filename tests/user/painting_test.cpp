// Update regions of a window and its children: what invalidating and validating a parent does to
// the children it covers, and the order UpdateWindow paints them in.
#include <string>
#include <vector>

#include "user_fixture.h"

namespace user_tests {
namespace {

// A parent with two visible children side by side and a hidden one over the first; every
// window's WM_PAINT is recorded by name.
class PaintingTest : public UserTest {
protected:
    void make(DWORD parent_style) {
        handler_ = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_PAINT) {
                painted.push_back(name(h));
                PAINTSTRUCT ps;
                BeginPaint(h, &ps);
                EndPaint(h, &ps);
                return 0;
            }
            return DefWindowProcW(h, m, w, l);
        };
        parent = lambda_window(&handler_, WS_OVERLAPPEDWINDOW | parent_style);
        left = lambda_window(&handler_, WS_CHILD | WS_VISIBLE, u"", parent, 1);
        right = lambda_window(&handler_, WS_CHILD | WS_VISIBLE, u"", parent, 2);
        hidden = lambda_window(&handler_, WS_CHILD, u"", parent, 3);
        ASSERT_TRUE(parent && left && right && hidden);
        MoveWindow(left, 10, 10, 50, 30, FALSE);
        MoveWindow(right, 100, 10, 50, 30, FALSE);
        MoveWindow(hidden, 10, 10, 50, 30, FALSE);
        ShowWindow(parent, SW_SHOW);
        // Each case starts with nothing to paint.
        for (HWND h : {parent, left, right, hidden})
            ValidateRect(h, nullptr);
        painted.clear();
    }
    ~PaintingTest() override {
        if (parent)
            DestroyWindow(parent);
    }
    std::string name(HWND h) const {
        return h == parent ? "parent" : h == left ? "left" : h == right ? "right" : "hidden";
    }

    Handler handler_;
    HWND parent = nullptr, left = nullptr, right = nullptr, hidden = nullptr;
    std::vector<std::string> painted;
};

TEST_F(PaintingTest, InvalidatingAParentReachesTheVisibleChildrenItCoversUnlessItClipsThem) {
    const RECT all{0, 0, 1000, 1000};
    const struct {
        const char* what;
        DWORD style;
        RECT area;
        std::vector<std::string> painted;
    } cases[] = {
        {"the whole client area", 0, all, {"parent", "left", "right"}},
        {"a corner over one child", 0, {0, 0, 20, 20}, {"parent", "left"}},
        {"an edge touching a child", 0, {0, 0, 10, 10}, {"parent"}},
        {"a part beside the children", 0, {200, 100, 210, 110}, {"parent"}},
        {"a clipping parent", WS_CLIPCHILDREN, all, {"parent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.style);
        ASSERT_TRUE(InvalidateRect(parent, &c.area, FALSE));
        ASSERT_TRUE(UpdateWindow(parent));
        EXPECT_EQ(painted, c.painted);
        for (HWND h : {parent, left, right, hidden})
            EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE)) << name(h);
        DestroyWindow(parent);
        parent = nullptr;
    }
}

TEST_F(PaintingTest, AChildGetsTheCoveredPartInItsOwnClientCoordinates) {
    make(0);
    const RECT corner{0, 0, 20, 25};
    ASSERT_TRUE(InvalidateRect(parent, &corner, FALSE));
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(left, &update, FALSE));
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.right, 10);
    EXPECT_EQ(update.bottom, 15);
    EXPECT_FALSE(GetUpdateRect(right, &update, FALSE));
}

TEST_F(PaintingTest, ValidatingAParentValidatesTheChildrenItCoversUnlessItClipsThem) {
    const struct {
        DWORD style;
        bool left_still_invalid;
    } cases[] = {{0, false}, {WS_CLIPCHILDREN, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        make(c.style);
        ASSERT_TRUE(InvalidateRect(left, nullptr, FALSE));
        ASSERT_TRUE(ValidateRect(parent, nullptr));
        EXPECT_EQ(GetUpdateRect(left, nullptr, FALSE) != FALSE, c.left_still_invalid);
        DestroyWindow(parent);
        parent = nullptr;
    }
}

}  // namespace
}  // namespace user_tests
