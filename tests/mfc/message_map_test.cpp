// Message maps: dispatch by signature, chaining to the base's map, the window's previous
// procedure for everything else, and the object's life with its window.
#include "mfc_fixture.h"

namespace mfc_test {
namespace {

constexpr UINT kPrevResult = 77;
constexpr UINT kButtonId = 1000;
constexpr UINT kCommandId = 40001;
constexpr UINT kAppMessage = WM_APP + 1;

// What the window's own procedure saw; it answers every message with kPrevResult.
std::vector<std::string>* g_previous = nullptr;

LRESULT CALLBACK previous_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_previous && msg >= WM_USER) {
        g_previous->push_back("prev " + std::to_string(msg) + " " + std::to_string(wParam));
    }
    if (g_previous && msg == WM_SYSCOMMAND)
        g_previous->push_back("prev syscommand");
    if (msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_NCDESTROY || msg == WM_DESTROY) {
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return msg >= WM_USER ? kPrevResult : DefWindowProcW(hwnd, msg, wParam, lParam);
}

class BaseWnd : public CWnd {
public:
    std::vector<std::string> calls;

protected:
    afx_msg void OnPaint() { calls.push_back("base paint"); }
    afx_msg void OnClose() { calls.push_back("base close"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_PAINT()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class TestWnd : public BaseWnd {
public:
    std::vector<UINT> seen;  // by WindowProc, before the map

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        return BaseWnd::WindowProc(message, wParam, lParam);
    }
    afx_msg void OnPaint() { calls.push_back("derived paint"); }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        calls.push_back("syscommand " + std::to_string(nID) + " " + std::to_string(lParam));
        if (nID == SC_KEYMENU)
            CWnd::OnSysCommand(nID, lParam);  // the previous procedure
    }
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(0x1234); }
    afx_msg void OnClicked() { calls.push_back("clicked"); }
    afx_msg void OnCommandX() { calls.push_back("command"); }
    afx_msg void OnDestroy() {
        calls.push_back("destroy");
        CWnd::OnDestroy();
    }
    afx_msg LRESULT OnAppMessage(WPARAM wParam, LPARAM lParam) {
        return static_cast<LRESULT>(wParam) + lParam;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestWnd, BaseWnd)
ON_WM_PAINT()
ON_WM_SYSCOMMAND()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(kButtonId, &TestWnd::OnClicked)
ON_COMMAND(kCommandId, &TestWnd::OnCommandX)
ON_WM_DESTROY()
ON_MESSAGE(kAppMessage, &TestWnd::OnAppMessage)
END_MESSAGE_MAP()

class MessageMapTest : public MfcTest {
protected:
    void SetUp() override {
        MfcTest::SetUp();
        g_previous = &previous_;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = previous_proc;
        wc.lpszClassName = u"MfcTestWindow";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        hwnd_ = CreateWindowExW(0, u"MfcTestWindow", u"test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        button_ =
            CreateWindowExW(0, u"Button", u"OK", WS_CHILD | BS_PUSHBUTTON, 0, 0, 50, 20, hwnd_,
                            reinterpret_cast<HMENU>(UINT_PTR{kButtonId}), nullptr, nullptr);
        ASSERT_TRUE(wnd_.SubclassWindow(hwnd_));
    }
    void TearDown() override {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
        g_previous = nullptr;
    }

    std::vector<std::string> previous_;
    TestWnd wnd_;
    HWND hwnd_ = nullptr;
    HWND button_ = nullptr;
};

struct DispatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;     // kButton: the button's window
    const char* call;  // the handler's record, "" for none
    LRESULT result;
    bool reaches_previous;
};
constexpr LPARAM kButton = -7;

TEST_F(MessageMapTest, MessagesReachTheirHandlersOrThePreviousProcedure) {
    const DispatchCase cases[] = {
        {"window message of the derived map", WM_SYSCOMMAND, 0x10, 5, "syscommand 16 5", 0, false},
        {"handler returning a handle", WM_QUERYDRAGICON, 0, 0, "", 0x1234, false},
        {"derived entry wins over the base's", WM_PAINT, 0, 0, "derived paint", 0, false},
        {"entry found in the base's map", WM_CLOSE, 0, 0, "base close", 0, false},
        {"control notification", WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), kButton, "clicked",
         1, false},
        {"menu command", WM_COMMAND, MAKEWPARAM(kCommandId, 0), 0, "command", 1, false},
        {"accelerator command", WM_COMMAND, MAKEWPARAM(kCommandId, 1), 0, "command", 1, false},
        {"message handler with a result", kAppMessage, 40, 2, "", 42, false},
        {"notification without handler", WM_COMMAND, MAKEWPARAM(kButtonId, BN_DOUBLECLICKED),
         kButton, "", 0, false},
        {"unmapped message", WM_USER + 5, 3, 0, "", kPrevResult, true},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        wnd_.calls.clear();
        wnd_.seen.clear();
        previous_.clear();
        LPARAM lParam = c.lParam == kButton ? reinterpret_cast<LPARAM>(button_) : c.lParam;
        LRESULT result = SendMessageW(hwnd_, c.message, c.wParam, lParam);
        std::vector<std::string> expected_calls;
        if (*c.call)
            expected_calls.push_back(c.call);
        EXPECT_EQ(wnd_.calls, expected_calls);
        if (c.message != WM_COMMAND || *c.call) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(!previous_.empty(), c.reaches_previous);
        EXPECT_EQ(wnd_.seen, std::vector<UINT>{c.message});
    }
}

TEST_F(MessageMapTest, DefaultHandsTheCurrentMessageToThePreviousProcedure) {
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_EQ(previous_, std::vector<std::string>{"prev syscommand"});
}

TEST_F(MessageMapTest, ObjectLetsGoOfItsWindowWhenTheWindowIsDestroyed) {
    std::vector<HWND> observed;
    sim::mfc::set_destroy_observer([&](HWND h) {
        // Called before the children go.
        observed.push_back(h);
        EXPECT_TRUE(IsWindow(button_));
    });
    ASSERT_EQ(CWnd::FromHandlePermanent(hwnd_), &wnd_);
    ASSERT_TRUE(DestroyWindow(hwnd_));
    EXPECT_EQ(wnd_.calls, std::vector<std::string>{"destroy"});
    EXPECT_EQ(observed, std::vector<HWND>{hwnd_});
    EXPECT_EQ(wnd_.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd_), nullptr);
    sim::mfc::reset();
}

TEST_F(MessageMapTest, AWindowTakesOneObjectAndAnObjectOneWindow) {
    CWnd other;
    EXPECT_FALSE(other.SubclassWindow(hwnd_));
    EXPECT_FALSE(wnd_.Attach(button_));
    EXPECT_TRUE(other.Attach(button_));
    EXPECT_EQ(CWnd::FromHandle(button_), &other);
    EXPECT_EQ(other.Detach(), button_);
    // A window without an object still gets one from FromHandle, always the same.
    CWnd* temporary = CWnd::FromHandle(button_);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->m_hWnd, button_);
    EXPECT_EQ(CWnd::FromHandle(button_), temporary);
    EXPECT_EQ(CWnd::FromHandlePermanent(button_), nullptr);
}

TEST_F(MessageMapTest, UnsubclassingGivesTheWindowItsProcedureBack) {
    EXPECT_EQ(wnd_.UnsubclassWindow(), hwnd_);
    EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(previous_proc));
    wnd_.seen.clear();
    EXPECT_EQ(SendMessageW(hwnd_, WM_USER + 1, 0, 0), LRESULT{kPrevResult});
    EXPECT_TRUE(wnd_.seen.empty());
}

}  // namespace
}  // namespace mfc_test
