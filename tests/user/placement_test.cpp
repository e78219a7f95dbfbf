// Placing, showing and hiding windows: the WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED pair that
// every change sends, the WM_MOVE and WM_SIZE that the default handling of the second sends, a
// window's first WM_SIZE and WM_MOVE, and the parent's WM_PARENTNOTIFY.
#include <string>
#include <vector>

#include "user_fixture.h"

namespace user_tests {
namespace {

// The messages of placement that a window hears, as short names in order.
class Recorder {
public:
    Handler handler(const std::string& who) {
        return [this, who](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (const char* name = placement_name(m))
                seen.push_back(who + " " + name);
            if (m == WM_PARENTNOTIFY) {
                HWND child = reinterpret_cast<HWND>(l);
                seen.push_back(who + " WM_PARENTNOTIFY " +
                               (LOWORD(w) == WM_CREATE ? "create " : "destroy ") +
                               std::to_string(HIWORD(w)) + (IsWindow(child) ? "" : " gone"));
            }
            return DefWindowProcW(h, m, w, l);
        };
    }
    std::vector<std::string> take() { return std::exchange(seen, {}); }
    std::vector<std::string> seen;

private:
    static const char* placement_name(UINT m) {
        switch (m) {
            case WM_NCCREATE:
                return "WM_NCCREATE";
            case WM_CREATE:
                return "WM_CREATE";
            case WM_SHOWWINDOW:
                return "WM_SHOWWINDOW";
            case WM_WINDOWPOSCHANGING:
                return "WM_WINDOWPOSCHANGING";
            case WM_WINDOWPOSCHANGED:
                return "WM_WINDOWPOSCHANGED";
            case WM_MOVE:
                return "WM_MOVE";
            case WM_SIZE:
                return "WM_SIZE";
            case WM_DESTROY:
                return "WM_DESTROY";
            case WM_NCDESTROY:
                return "WM_NCDESTROY";
            default:
                return nullptr;
        }
    }
};

using Messages = std::vector<std::string>;

// A window destroyed when the object goes: made after its handler, it goes before it.
class ScopedWindow {
public:
    explicit ScopedWindow(HWND hwnd) : hwnd_(hwnd) {}
    ~ScopedWindow() {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

class PlacementTest : public UserTest {
protected:
    // A shown top-level window with a shown child, id 7.
    void make_shown_pair() {
        top_ = lambda_window(&top_handler_, WS_OVERLAPPEDWINDOW, u"top");
        ASSERT_NE(top_, nullptr);
        ShowWindow(top_, SW_SHOWNORMAL);
        child_ = CreateWindowExW(0, kLambdaClass, u"child", WS_CHILD | WS_VISIBLE, 10, 20, 100, 50,
                                 top_, reinterpret_cast<HMENU>(7), nullptr, &child_handler_);
        ASSERT_NE(child_, nullptr);
        recorder_.take();
    }
    void TearDown() override {
        if (IsWindow(top_))
            DestroyWindow(top_);
    }

    Recorder recorder_;
    Handler top_handler_ = recorder_.handler("top");
    Handler child_handler_ = recorder_.handler("child");
    HWND top_ = nullptr;
    HWND child_ = nullptr;
};

// Every call that can change a window's place, size or showing sends WM_WINDOWPOSCHANGING; when
// something changed, WM_WINDOWPOSCHANGED follows, whose default handling sends WM_MOVE and
// WM_SIZE for what changed.
TEST_F(PlacementTest, EachChangeIsBracketedByTheWindowPosPair) {
    make_shown_pair();
    const struct {
        const char* what;
        std::function<void(HWND)> change;
        Messages expected;
    } cases[] = {
        {"moved",
         [](HWND c) { SetWindowPos(c, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
         {"child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED", "child WM_MOVE"}},
        {"sized",
         [](HWND c) { SetWindowPos(c, nullptr, 0, 0, 60, 70, SWP_NOMOVE | SWP_NOZORDER); },
         {"child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED", "child WM_SIZE"}},
        {"unchanged",
         [](HWND c) { SetWindowPos(c, nullptr, 30, 40, 60, 70, SWP_NOZORDER); },
         {"child WM_WINDOWPOSCHANGING"}},
        {"moved and sized",
         [](HWND c) { MoveWindow(c, 5, 6, 80, 90, TRUE); },
         {"child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED", "child WM_MOVE",
          "child WM_SIZE"}},
        {"hidden",
         [](HWND c) { ShowWindow(c, SW_HIDE); },
         {"child WM_SHOWWINDOW", "child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED"}},
        {"shown again",
         [](HWND c) { ShowWindow(c, SW_SHOW); },
         {"child WM_SHOWWINDOW", "child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED"}},
        {"shown while shown", [](HWND c) { ShowWindow(c, SW_SHOW); }, {}},
        {"hidden by SetWindowPos",
         [](HWND c) {
             SetWindowPos(c, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
         },
         {"child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(child_);
        EXPECT_EQ(recorder_.take(), c.expected);
    }
    RECT r;
    GetWindowRect(child_, &r);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_FALSE(IsWindowVisible(child_));
}

// An overlapped window made hidden hears no WM_SIZE or WM_MOVE until it is first shown; a
// pop-up or a child hears them while it is made, and a child's parent then hears
// WM_PARENTNOTIFY. A child of a hidden window that is shown only takes the style.
TEST_F(PlacementTest, AHiddenTopLevelWindowHearsItsSizeAndPlaceWhenFirstShown) {
    top_ = lambda_window(&top_handler_, WS_OVERLAPPEDWINDOW, u"top");
    ASSERT_NE(top_, nullptr);
    EXPECT_EQ(recorder_.take(), (Messages{"top WM_NCCREATE", "top WM_CREATE"}));
    Handler popup_handler = recorder_.handler("popup");
    HWND popup = lambda_window(&popup_handler, WS_POPUP, u"popup");
    ASSERT_NE(popup, nullptr);
    DestroyWindow(popup);
    EXPECT_EQ(recorder_.take(),
              (Messages{"popup WM_NCCREATE", "popup WM_CREATE", "popup WM_SIZE", "popup WM_MOVE",
                        "popup WM_DESTROY", "popup WM_NCDESTROY"}));

    child_ = CreateWindowExW(0, kLambdaClass, u"child", WS_CHILD | WS_VISIBLE, 10, 20, 100, 50,
                             top_, reinterpret_cast<HMENU>(7), nullptr, &child_handler_);
    ASSERT_NE(child_, nullptr);
    EXPECT_EQ(recorder_.take(),
              (Messages{"child WM_NCCREATE", "child WM_CREATE", "child WM_SIZE", "child WM_MOVE",
                        "top WM_PARENTNOTIFY create 7", "child WM_SHOWWINDOW"}));

    ShowWindow(top_, SW_SHOWNORMAL);
    EXPECT_EQ(recorder_.take(),
              (Messages{"top WM_SHOWWINDOW", "top WM_WINDOWPOSCHANGING", "top WM_WINDOWPOSCHANGED",
                        "top WM_SIZE", "top WM_MOVE"}));
    ShowWindow(top_, SW_HIDE);
    ShowWindow(top_, SW_SHOWNORMAL);
    EXPECT_EQ(recorder_.take(), (Messages{"top WM_SHOWWINDOW", "top WM_WINDOWPOSCHANGING",
                                          "top WM_WINDOWPOSCHANGED", "top WM_SHOWWINDOW",
                                          "top WM_WINDOWPOSCHANGING", "top WM_WINDOWPOSCHANGED"}));
}

// WM_MOVE carries the client area's origin (on the screen for a top-level window, in the
// parent's client area for a child) and WM_SIZE the client area's size.
TEST_F(PlacementTest, WmMoveAndWmSizeCarryTheClientArea) {
    std::vector<std::pair<UINT, LPARAM>> heard;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_MOVE || m == WM_SIZE)
            heard.emplace_back(m, l);
        return DefWindowProcW(h, m, w, l);
    };
    ScopedWindow top(lambda_window(&handler, WS_OVERLAPPEDWINDOW, u"top"));
    ASSERT_NE(top.get(), nullptr);
    ShowWindow(top.get(), SW_SHOW);
    RECT client;
    GetClientRect(top.get(), &client);
    POINT origin{0, 0};
    ClientToScreen(top.get(), &origin);
    RECT window;
    GetWindowRect(top.get(), &window);
    ASSERT_NE(origin.x, window.left);  // the frame sets the two apart
    EXPECT_EQ(heard, (std::vector<std::pair<UINT, LPARAM>>{
                         {WM_SIZE, MAKELPARAM(client.right, client.bottom)},
                         {WM_MOVE, MAKELPARAM(origin.x, origin.y)}}));
}

// The window's procedure may change the request in WM_WINDOWPOSCHANGING; a procedure that
// handles WM_WINDOWPOSCHANGED itself hears no WM_MOVE or WM_SIZE.
TEST_F(PlacementTest, TheWindowsProcedureMayChangeTheRequestOrKeepTheDefaultHandling) {
    std::vector<UINT> heard;
    bool handle_changed = false;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_MOVE || m == WM_SIZE)
            heard.push_back(m);
        if (m == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(l);
            pos->cx = std::min(pos->cx, 150);
        }
        if (m == WM_WINDOWPOSCHANGED && handle_changed)
            return 0;
        return DefWindowProcW(h, m, w, l);
    };
    ScopedWindow top(lambda_window(&handler, WS_POPUP | WS_VISIBLE, u"top"));
    ASSERT_NE(top.get(), nullptr);
    heard.clear();
    MoveWindow(top.get(), 0, 0, 400, 100, TRUE);
    RECT r;
    GetWindowRect(top.get(), &r);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_EQ(heard, (std::vector<UINT>{WM_MOVE, WM_SIZE}));

    heard.clear();
    handle_changed = true;
    MoveWindow(top.get(), 5, 5, 120, 80, TRUE);
    GetWindowRect(top.get(), &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_TRUE(heard.empty());
}

// A child tells its parent, and the parent's ancestors, of its creation and of its own
// destruction, unless it (or the ancestor that would pass it on) has WS_EX_NOPARENTNOTIFY;
// children destroyed with their parent tell nothing.
TEST_F(PlacementTest, AChildTellsItsAncestorsOfItsCreationAndDestruction) {
    make_shown_pair();
    Handler grandchild_handler = recorder_.handler("grandchild");
    auto make_grandchild = [&](DWORD ex_style, HWND parent) {
        return CreateWindowExW(ex_style, kLambdaClass, u"grandchild", WS_CHILD, 0, 0, 10, 10,
                               parent, reinterpret_cast<HMENU>(9), nullptr, &grandchild_handler);
    };
    auto notices = [&] {
        Messages out;
        for (const auto& m : recorder_.take()) {
            if (m.find("WM_PARENTNOTIFY") != std::string::npos)
                out.push_back(m);
        }
        return out;
    };

    HWND grandchild = make_grandchild(0, child_);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(notices(),
              (Messages{"child WM_PARENTNOTIFY create 9", "top WM_PARENTNOTIFY create 9"}));
    EXPECT_TRUE(DestroyWindow(grandchild));
    EXPECT_EQ(notices(),
              (Messages{"child WM_PARENTNOTIFY destroy 9", "top WM_PARENTNOTIFY destroy 9"}));

    grandchild = make_grandchild(WS_EX_NOPARENTNOTIFY, child_);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_TRUE(DestroyWindow(grandchild));
    EXPECT_EQ(notices(), Messages{});

    SetWindowLongW(child_, GWL_EXSTYLE, WS_EX_NOPARENTNOTIFY);
    grandchild = make_grandchild(0, child_);
    EXPECT_EQ(notices(), (Messages{"child WM_PARENTNOTIFY create 9"}));

    EXPECT_TRUE(DestroyWindow(top_));
    EXPECT_EQ(notices(), Messages{});
}

// DestroyWindow hides a shown window as SetWindowPos hides it before anything is destroyed.
TEST_F(PlacementTest, DestroyingAShownWindowHidesItFirst) {
    make_shown_pair();
    EXPECT_TRUE(DestroyWindow(top_));
    EXPECT_EQ(recorder_.take(),
              (Messages{"top WM_WINDOWPOSCHANGING", "top WM_WINDOWPOSCHANGED", "top WM_DESTROY",
                        "child WM_DESTROY", "child WM_NCDESTROY", "top WM_NCDESTROY"}));
}

}  // namespace
}  // namespace user_tests
