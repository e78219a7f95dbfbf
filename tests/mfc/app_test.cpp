// The application object and the framework's entry, AfxMessageBox, the rich edit library and
// CString.
#include "mfc_fixture.h"

#include <afxdisp.h>

namespace mfc_test {
namespace {

using testing_support::wait_until;

TEST(AppName, TheNameIsTheExecutablesFileNameWithoutExtension) {
    struct Case {
        const char* exe;
        const char16_t* given;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"Velmora", nullptr, u"Velmora"},
        {"Velmora.exe", nullptr, u"Velmora"},
        {"setup.tool.exe", nullptr, u"setup.tool"},
        {"Velmora", u"Given Name", u"Given Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        testing_support::TempDir dir;
        sim::ProcessScope process(velmora_process(dir.path(), c.exe));
        TestApp app(c.given);
        ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_EQ(std::u16string(app.m_pszAppName), c.expected);
        EXPECT_EQ(std::u16string(AfxGetAppName()), c.expected);
        EXPECT_EQ(AfxGetApp(), &app);
    }
}

TEST_F(MfcTest, AnApplicationTitleStringNamesTheApplication) {
    add_strings(AFX_IDS_APP_TITLE / 16 + 1, {{AFX_IDS_APP_TITLE, u"Titled"}});
    ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_EQ(std::u16string(app_.m_pszAppName), u"Titled");
    EXPECT_EQ(std::u16string(app_.m_pszExeName), u"Velmora");
}

TEST(AfxWinMainRuns, EachRunStartsAfreshWithTheSameApplicationObject) {
    TestApp app;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        testing_support::TempDir dir;
        sim::ProcessScope process(velmora_process(dir.path()));
        CWnd* main_at_start = reinterpret_cast<CWnd*>(1);
        LPCTSTR key_at_start = u"?";
        app.init_instance = [&] {
            main_at_start = app.m_pMainWnd;
            key_at_start = app.m_pszRegistryKey;
            app.SetRegistryKey(u"Local AppWizard-Generated Applications");
            return FALSE;
        };
        app.init_calls = app.exit_calls = 0;
        EXPECT_EQ(AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
        EXPECT_EQ(app.init_calls, 1);
        EXPECT_EQ(app.exit_calls, 1);
        EXPECT_EQ(main_at_start, nullptr);
        EXPECT_EQ(key_at_start, nullptr);
        EXPECT_EQ(std::u16string(app.m_pszRegistryKey), u"Local AppWizard-Generated Applications");
        EXPECT_EQ(std::u16string(app.m_pszProfileName), u"Velmora");
        EXPECT_EQ(std::u16string(app.m_pszAppName), u"Velmora");
    }
}

TEST(AfxWinMainRuns, AnInitInstanceThatSucceedsRunsTheMessageLoopUntilQuit) {
    testing_support::TempDir dir;
    sim::ProcessScope process(velmora_process(dir.path()));
    TestApp app;
    app.init_instance = [] {
        PostQuitMessage(5);
        return TRUE;
    };
    EXPECT_EQ(AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 5);
    EXPECT_EQ(app.exit_calls, 1);
}

UINT message_box_proc(LPVOID param) {
    auto* result = static_cast<std::atomic<int>*>(param);
    *result = AfxMessageBox(u"Done.", MB_OK | MB_ICONINFORMATION, 0);
    return 1;
}

TEST_F(MfcTest, AMessageBoxOfAWorkerIsOwnedByTheMainWindowAndCaptionedWithTheAppName) {
    HWND main_hwnd = CreateWindowExW(0, u"#32770", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main_hwnd, nullptr);
    CWnd main;
    ASSERT_TRUE(main.Attach(main_hwnd));
    app_.m_pMainWnd = &main;

    std::atomic<int> result{0};
    std::atomic<bool> waited{false};
    std::thread user([&] {
        HWND box = sim::test::wait_for_message_box();
        waited = result == 0;  // the worker waits until the box is dismissed
        if (box)
            sim::test::answer_message_box(box, IDOK);
    });
    ASSERT_NE(AfxBeginThread(message_box_proc, &result), nullptr);
    // The box disables its owner, a window of this thread: this thread keeps serving it.
    EXPECT_TRUE(pump_until([&] { return result == IDOK; }));
    user.join();
    EXPECT_TRUE(pump_until([&] { return process_->threads().running() == 0; }));
    EXPECT_TRUE(waited);
    auto records = sim::user::message_box_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, u"Velmora");
    EXPECT_EQ(records[0].text, u"Done.");
    EXPECT_EQ(records[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(records[0].owner, main_hwnd);
    EXPECT_NE(records[0].thread, GetCurrentThreadId());
    main.Detach();
    DestroyWindow(main_hwnd);
}

TEST_F(MfcTest, WithoutAMainWindowTheMessageBoxHasNoOwner) {
    std::thread user([] {
        HWND box = sim::test::wait_for_message_box();
        if (box)
            sim::test::answer_message_box(box, IDOK);
    });
    EXPECT_EQ(AfxMessageBox(u"Alone", MB_OK | MB_ICONQUESTION), IDOK);
    user.join();
    auto records = sim::user::message_box_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].owner, nullptr);
    EXPECT_EQ(records[0].caption, u"Velmora");
    EXPECT_EQ(records[0].type, static_cast<UINT>(MB_ICONQUESTION));
}

TEST_F(MfcTest, RichEditLibraryIsLoadedOnce) {
    EXPECT_TRUE(AfxInitRichEdit2());
    EXPECT_TRUE(AfxInitRichEdit2());
    AfxEnableControlContainer();
    int loads = 0;
    for (const auto& event : process_->modules().events()) {
        if (event.op == "load" && event.path.find(u"riched20.dll") != std::u16string::npos)
            ++loads;
    }
    EXPECT_EQ(loads, 1);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"RichEdit20W", &wc));
}

TEST_F(MfcTest, FormatAndLoadString) {
    CString s;
    s.Format(u"%s has %d ports at %u%% (%x)", u"FT4232", 4, 100u, 0x6011u);
    EXPECT_EQ(s, u"FT4232 has 4 ports at 100% (6011)");
    CString id(u"USB\\VID_0403&PID_6011");
    CString line;
    line.Format(u"[%s] 's driver has been installed. \n", static_cast<LPCTSTR>(id));
    EXPECT_EQ(line, u"[USB\\VID_0403&PID_6011] 's driver has been installed. \n");
    CString long_text;
    long_text.Format(u"%s%s", std::u16string(300, u'a').c_str(), u"!");
    EXPECT_EQ(long_text.GetLength(), 301);
    // Around the sizes at which the formatting buffer grows.
    for (size_t length : {255u, 256u, 511u, 512u, 4097u}) {
        const std::u16string text(length, u'x');
        CString formatted;
        formatted.Format(u"%s", text.c_str());
        EXPECT_EQ(std::u16string(formatted), text) << length;
        formatted.AppendFormat(u"%d", 7);
        EXPECT_EQ(formatted.GetLength(), static_cast<int>(length) + 1) << length;
    }
    s += u" ok";
    s += CString(u'!', 2);
    EXPECT_EQ(s.Right(5), u" ok!!");

    add_strings(101 / 16 + 1, {{101, u"OrvellInstall 정보(&A)..."}, {103, u""}});
    CString about;
    EXPECT_TRUE(about.LoadString(101));
    EXPECT_EQ(about, u"OrvellInstall 정보(&A)...");
    CString missing(u"old");
    EXPECT_FALSE(missing.LoadString(102));  // no such string in the block
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_FALSE(missing.LoadString(4000));  // no such block
}

TEST(CStringEdges, BuffersSearchesAndEdits) {
    CString s(u"  Port COM3  ");
    EXPECT_EQ(s.Trim(), u"Port COM3");
    EXPECT_EQ(s.Find(u"COM"), 5);
    EXPECT_EQ(s.Find(u'x'), -1);
    EXPECT_EQ(s.Mid(5, 100), u"COM3");
    EXPECT_EQ(s.Mid(50), u"");
    EXPECT_EQ(s.Left(-1), u"");
    EXPECT_EQ(s.CompareNoCase(u"PORT com3"), 0);
    EXPECT_EQ(s.Replace(u"COM", u"LPT"), 1);
    EXPECT_EQ(s, u"Port LPT3");
    LPTSTR buffer = s.GetBuffer(32);
    buffer[0] = u'X';
    buffer[1] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"X");
    EXPECT_EQ(s.GetLength(), 1);
}

}  // namespace
}  // namespace mfc_test
