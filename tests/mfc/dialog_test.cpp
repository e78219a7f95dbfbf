// Modal dialogs on the platform's dialog manager: attaching the object, data exchange, ending
// the dialog (also from another thread), the default handlers and command routing.
#include "mfc_fixture.h"

#include <richedit.h>

#include "sim/controls.h"

namespace mfc_test {
namespace {

constexpr WORD kDialogId = 200;
constexpr WORD kBrokenDialogId = 201;
constexpr WORD kPlainDialogId = 202;
constexpr WORD kMissingDialogId = 999;
constexpr WORD kButtonClass = 0x80;
constexpr WORD kStaticClass = 0x82;
constexpr int kButtonId = 1000;
constexpr int kAboutCommand = 0x10;
const std::u16string kCaption = u"Test dialog";

class TestDialog : public CDialog {
public:
    explicit TestDialog(UINT id = kDialogId, CWnd* parent = nullptr) : CDialog(id, parent) {}

    CButton m_Button;
    std::vector<UINT> seen;       // by WindowProc
    std::vector<HWND> seen_from;  // the object's window at each of them
    int init_calls = 0;
    std::atomic<int> clicks{0};
    HWND hwnd_at_init = nullptr;
    std::function<void(TestDialog&)> on_init;

    using CDialog::OnCancel;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        if (GetDlgItem(kButtonId) != nullptr)
            DDX_Control(pDX, kButtonId, m_Button);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ++init_calls;
        hwnd_at_init = m_hWnd;
        if (on_init)
            on_init(*this);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        seen_from.push_back(m_hWnd);
        return CDialog::WindowProc(message, wParam, lParam);
    }
    afx_msg void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_BN_CLICKED(kButtonId, &TestDialog::OnClicked)
END_MESSAGE_MAP()

class DialogTest : public MfcTest {
protected:
    void SetUp() override {
        MfcTest::SetUp();
        add_dialog(kDialogId, kCaption,
                   {{kButtonClass, u"Install", static_cast<DWORD>(kButtonId),
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP}});
        add_dialog(kBrokenDialogId, kCaption,
                   {{kButtonClass, u"Install", static_cast<DWORD>(kButtonId)},
                    {std::u16string(u"NoSuchClass"), u"", 1002}});
        add_dialog(kPlainDialogId, kCaption, {{kStaticClass, u"text", 1005}});
    }
};

TEST_F(DialogTest, DoModalAttachesTheObjectBeforeTheFirstMessageAndBindsTheControls) {
    TestDialog dlg;
    app_.m_pMainWnd = &dlg;
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND hwnd) {
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &dlg);
        // The program's worker ends the dialog from its own thread.
        dlg.EndDialog(42);
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(sim::mfc::last_main_dialog_result(), std::optional<INT_PTR>(42));
    EXPECT_EQ(dlg.init_calls, 1);
    ASSERT_FALSE(dlg.seen.empty());
    EXPECT_EQ(dlg.seen.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_NE(std::find(dlg.seen.begin(), dlg.seen.end(), WM_INITDIALOG), dlg.seen.end());
    EXPECT_EQ(dlg.seen.back(), static_cast<UINT>(WM_NCDESTROY));
    // The control was the dialog's button while it lived; both objects let go at the end.
    ASSERT_NE(dlg.hwnd_at_init, nullptr);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_Button.m_hWnd, nullptr);
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
}

// The windows that the thread's CBT hook was told of while a dialog was created, and (in the
// case that asks for it) a window that the hook makes when it is told of the first one: a
// window made in the path of the framework's own hook, before the dialog.
struct CreationWatch {
    static constexpr const char16_t* kMadeClass = u"MadeInTheHook";
    static inline HHOOK hook = nullptr;
    static inline std::vector<HWND> created;
    static inline bool make_window = false;
    static inline bool making = false;
    static inline HWND made = nullptr;

    static void start(bool make) {
        created.clear();
        make_window = make;
        making = false;
        made = nullptr;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kMadeClass;
        RegisterClassExW(&wc);
        hook = SetWindowsHookExW(WH_CBT, &cbt, nullptr, GetCurrentThreadId());
    }
    static void stop() {
        UnhookWindowsHookEx(hook);
        if (made != nullptr)
            DestroyWindow(made);
    }
    static LRESULT CALLBACK cbt(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            created.push_back(reinterpret_cast<HWND>(wParam));
            if (make_window && !making) {
                making = true;
                made = CreateWindowExW(0, kMadeClass, u"made in the hook", WS_POPUP, 0, 0, 10, 10,
                                       nullptr, nullptr, nullptr, nullptr);
            }
        }
        return CallNextHookEx(hook, code, wParam, lParam);
    }
};

std::u16string class_of(HWND hwnd) {
    WCHAR name[32] = {};
    int length = GetClassNameW(hwnd, name, 32);
    return std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// On Windows the thread's default IME window is made with its first top-level window, and the
// thread's CBT hook is told of it before the dialog: the framework's hook passes IME windows by.
// A dialog whose hook took another window made before it is bound to its own window by
// WM_INITDIALOG, whose parameter is the object. Either way OnInitDialog runs on the dialog, and
// the windows made before it keep their own procedures and have no object.
TEST_F(DialogTest, TheObjectIsBoundToTheDialogAndNotToAWindowMadeBeforeIt) {
    struct Case {
        const char* name;
        bool make_window;
        std::vector<std::u16string> before;  // the classes made before the dialog
        bool bound_from_creation;
    };
    const Case cases[] = {
        {"the thread's default IME window first", false, {u"IME"}, true},
        {"a window made in the hook's path", true, {u"IME", CreationWatch::kMadeClass}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreationWatch::start(c.make_window);
        ASSERT_NE(CreationWatch::hook, nullptr);

        TestDialog dlg;
        std::u16string bound_class;
        std::vector<std::u16string> before;
        bool before_untouched = true;
        dlg.on_init = [&](TestDialog& d) {
            bound_class = class_of(d.m_hWnd);
            for (HWND h : CreationWatch::created) {
                if (h == d.m_hWnd)
                    break;
                before.push_back(class_of(h));
                before_untouched = before_untouched && CWnd::FromHandlePermanent(h) == nullptr &&
                                   GetWindowLongPtrW(h, GWLP_WNDPROC) ==
                                       static_cast<LONG_PTR>(GetClassLongPtrW(h, GCLP_WNDPROC));
            }
        };
        INT_PTR result = run_modal(dlg, kCaption, [&](HWND) { dlg.EndDialog(3); });
        CreationWatch::stop();

        EXPECT_EQ(result, 3);
        EXPECT_EQ(dlg.init_calls, 1);
        EXPECT_EQ(bound_class, u"#32770");
        EXPECT_EQ(before, c.before);
        EXPECT_TRUE(before_untouched);
        if (c.bound_from_creation) {
            // Every message the object saw was the dialog's, from WM_NCCREATE on.
            ASSERT_FALSE(dlg.seen.empty());
            EXPECT_EQ(dlg.seen.front(), static_cast<UINT>(WM_NCCREATE));
            EXPECT_EQ(std::count(dlg.seen_from.begin(), dlg.seen_from.end(), dlg.hwnd_at_init),
                      static_cast<std::ptrdiff_t>(dlg.seen_from.size()));
        }
    }
}

// A worker ends the dialog while the dialog's thread waits for a message and none comes: the
// framework wakes the loop, which EndDialog alone does not.
TEST_F(DialogTest, EndDialogFromAnotherThreadEndsTheDialogWhileItsThreadWaits) {
    static std::atomic<bool> idle;
    idle = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ENTERIDLE)
            idle = true;  // the dialog's queue is empty
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"IdleOwner";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND owner_hwnd = CreateWindowExW(0, u"IdleOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_hwnd, nullptr);
    CWnd owner;
    ASSERT_TRUE(owner.Attach(owner_hwnd));

    TestDialog dlg(kPlainDialogId, &owner);
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND hwnd) {
        ASSERT_TRUE(sim::test::wait_until([] { return idle.load(); }));
        // Answered, the dialog's thread waits in its loop again.
        SendMessageW(hwnd, WM_NULL, 0, 0);
        dlg.EndDialog(42);
    });
    EXPECT_EQ(result, 42);
    owner.Detach();
    DestroyWindow(owner_hwnd);
}

TEST_F(DialogTest, ControlsAreSubclassedAndTheirNotificationsReachTheMap) {
    TestDialog dlg;
    HWND button_at_init = nullptr;
    dlg.on_init = [&](TestDialog& d) {
        button_at_init = d.m_Button.m_hWnd;
        EXPECT_EQ(button_at_init, ::GetDlgItem(d.m_hWnd, kButtonId));
        EXPECT_EQ(CWnd::FromHandlePermanent(button_at_init), &d.m_Button);
        EXPECT_EQ(GetWindowLongPtrW(button_at_init, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(AfxGetAfxWndProc()));
    };
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND hwnd) {
        ASSERT_TRUE(sim::test::click(sim::test::find_control(hwnd, kButtonId)));
        sim::test::wait_until([&] { return dlg.clicks == 1; });
        sim::test::press_key(sim::test::Key::Escape);
    });
    EXPECT_NE(button_at_init, nullptr);
    EXPECT_EQ(dlg.clicks, 1);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, DefaultHandlersEndTheDialog) {
    struct Case {
        const char* name;
        std::function<void(HWND)> action;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Enter with no push button focused: OnOK",
         [](HWND) { sim::test::press_key(sim::test::Key::Enter); }, IDOK},
        {"Esc: OnCancel", [](HWND) { sim::test::press_key(sim::test::Key::Escape); }, IDCANCEL},
        {"the system menu's Close: OnSysCommand, then OnCancel",
         [](HWND hwnd) { sim::test::choose_system_command(hwnd, SC_CLOSE); }, IDCANCEL},
        {"the close box", [](HWND hwnd) { sim::test::close_window(hwnd); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg(kPlainDialogId);
        EXPECT_EQ(run_modal(dlg, kCaption, c.action), c.result);
    }
}

TEST_F(DialogTest, DoModalFailsAtOnceWhenTheDialogCannotBeCreated) {
    TestDialog broken(kBrokenDialogId);
    app_.m_pMainWnd = &broken;
    EXPECT_EQ(broken.DoModal(), -1);
    EXPECT_EQ(broken.init_calls, 0);
    EXPECT_EQ(broken.m_hWnd, nullptr);
    EXPECT_TRUE(sim::test::top_level_windows().empty());
    EXPECT_EQ(sim::mfc::last_main_dialog_result(), std::optional<INT_PTR>(-1));

    TestDialog missing(kMissingDialogId);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTest, AMainDialogThatCouldNotBeCreatedIsNoMainWindowOnceItsObjectIsGone) {
    // InitInstance as the program writes it: a local dialog as the main window, run modally;
    // with no template, DoModal fails before any window exists.
    INT_PTR result = 0;
    app_.init_instance = [&] {
        TestDialog dlg(kMissingDialogId);
        app_.m_pMainWnd = &dlg;
        result = dlg.DoModal();
        return FALSE;
    };
    EXPECT_EQ(AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST_F(DialogTest, HelpCommandReachesTheApplication) {
    TestDialog dlg(kPlainDialogId);
    app_.m_pMainWnd = &dlg;
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND) {
        sim::test::press_key(sim::test::Key::F1);
        sim::test::wait_until([] { return sim::mfc::help_request_count() == 1; });
        sim::test::press_key(sim::test::Key::Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(sim::mfc::help_request_count(), 1);
}

// The About box of the program: a second modal dialog from a system-menu command, owned by the
// main window, which it disables while it is shown.
class MainDialog : public TestDialog {
public:
    explicit MainDialog(UINT id = kDialogId, UINT about_id = kPlainDialogId)
        : TestDialog(id), about_id_(about_id) {}
    std::atomic<HWND> about{nullptr};
    std::atomic<HWND> about_owner{nullptr};
    INT_PTR about_result = 0;

protected:
    BOOL OnInitDialog() override {
        TestDialog::OnInitDialog();
        CMenu* menu = GetSystemMenu(FALSE);
        if (menu != nullptr) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, kAboutCommand, u"About...");
        }
        return TRUE;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        if ((nID & 0xFFF0) != kAboutCommand) {
            CDialog::OnSysCommand(nID, lParam);
            return;
        }
        TestDialog box(about_id_);
        box.on_init = [this](TestDialog& a) {
            about_owner = ::GetWindow(a.m_hWnd, GW_OWNER);
            about = a.m_hWnd;
        };
        about_result = box.DoModal();
    }
    DECLARE_MESSAGE_MAP()

private:
    UINT about_id_;
};

BEGIN_MESSAGE_MAP(MainDialog, TestDialog)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

TEST_F(DialogTest, ASecondDialogIsOwnedByTheMainWindow) {
    MainDialog dlg;
    app_.m_pMainWnd = &dlg;
    HWND main = nullptr;
    bool main_disabled = false;
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND hwnd) {
        main = hwnd;
        sim::test::choose_system_command(hwnd, kAboutCommand);
        ASSERT_TRUE(sim::test::wait_until([&] { return dlg.about.load() != nullptr; }));
        main_disabled = sim::test::wait_until([&] { return !IsWindowEnabled(hwnd); });
        EndDialog(dlg.about.load(), IDOK);
        PostMessageW(dlg.about.load(), WM_NULL, 0, 0);
        sim::test::wait_until([&] { return IsWindowEnabled(hwnd) && !IsWindow(dlg.about.load()); });
        dlg.EndDialog(7);
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(dlg.about_result, IDOK);
    EXPECT_EQ(dlg.about_owner.load(), main);
    EXPECT_TRUE(main_disabled);
    // The main dialog's system menu got its two items at the end.
    bool found = false;
    for (const auto& record : sim::user::system_menu_records()) {
        if (record.hwnd != main)
            continue;
        found = true;
        ASSERT_GE(record.items.size(), 2u);
        EXPECT_EQ(record.items[record.items.size() - 2], u"");
        EXPECT_EQ(record.items.back(), u"About...");
        EXPECT_EQ(record.ids.back(), static_cast<UINT>(kAboutCommand));
    }
    EXPECT_TRUE(found);
    // Only the main window's result is recorded.
    EXPECT_EQ(sim::mfc::last_main_dialog_result(), std::optional<INT_PTR>(7));
}

// The program's two dialogs, their sizes and styles: the main window (a top-level dialog at 0,
// 0 without a centring style) and the About box from its system menu, owned by it.
constexpr WORD kProgramDialogId = 102;
constexpr WORD kProgramAboutId = 100;
constexpr RECT kWorkArea{0, 0, 1920, 1040};  // the platform's screen less its taskbar

bool inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

// A dialog opens centred in the work area of its monitor, which leaves out the taskbar; the
// About box centred over the main window, and kept inside the work area when the main window
// lies partly outside it.
TEST_F(DialogTest, DialogsOpenCentredInTheWorkAreaAndStayInsideIt) {
    add_dialog(kProgramDialogId, kCaption,
               {{kButtonClass, u"Install", static_cast<DWORD>(kButtonId),
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 134, 51, 17}},
               0x10C800C8, 305, 158);
    add_dialog(kProgramAboutId, u"About",
               {{kButtonClass, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                 113, 41, 50, 14}},
               0x80C800C8, 170, 62);
    struct Case {
        const char* name;
        std::optional<POINT> main_moved_to;  // by its OnInitDialog
    };
    const Case cases[] = {
        {"both centred", std::nullopt},
        {"the main window partly off the work area, over the taskbar", POINT{1700, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialog dlg(kProgramDialogId, kProgramAboutId);
        app_.m_pMainWnd = &dlg;
        dlg.on_init = [&](TestDialog& d) {
            if (c.main_moved_to)
                d.SetWindowPos(nullptr, c.main_moved_to->x, c.main_moved_to->y, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER);
        };
        RECT main{};
        RECT about{};
        run_modal(dlg, kCaption, [&](HWND hwnd) {
            GetWindowRect(hwnd, &main);
            sim::test::choose_system_command(hwnd, kAboutCommand);
            ASSERT_TRUE(sim::test::wait_until(
                [&] { return dlg.about.load() != nullptr && IsWindowVisible(dlg.about.load()); }));
            GetWindowRect(dlg.about.load(), &about);
            EndDialog(dlg.about.load(), IDOK);
            PostMessageW(dlg.about.load(), WM_NULL, 0, 0);
            sim::test::wait_until([&] { return !IsWindow(dlg.about.load()); });
            dlg.EndDialog(IDCANCEL);
        });
        const LONG main_w = main.right - main.left, main_h = main.bottom - main.top;
        const LONG about_w = about.right - about.left, about_h = about.bottom - about.top;
        ASSERT_GT(about_w, 0);
        if (!c.main_moved_to) {
            EXPECT_EQ(main.left, (1920 - main_w) / 2);
            EXPECT_EQ(main.top, (1040 - main_h) / 2);
            EXPECT_TRUE(inside(main, kWorkArea));
            EXPECT_EQ(about.left, main.left + (main_w - about_w) / 2);
            EXPECT_EQ(about.top, main.top + (main_h - about_h) / 2);
        } else {
            EXPECT_EQ(main.left, 1700);
            EXPECT_EQ(main.top, 900);
            EXPECT_EQ(about.right, 1920);
            EXPECT_EQ(about.bottom, 1040);
        }
        EXPECT_TRUE(inside(about, kWorkArea));
    }
}

// A run as the program makes it: a button starts a worker that writes to the log and the
// progress bar through their wrappers (cross-thread sends), then ends the dialog.
constexpr WORD kRunDialogId = 203;
constexpr int kLogId = 1002;
constexpr int kProgressId = 1003;
constexpr COLORREF kDone = 0x808000;

class RunDialog : public CDialog {
public:
    RunDialog() : CDialog(kRunDialogId) {}

    CRichEditCtrl m_Log;
    CButton m_BtnInstall;
    CProgressCtrl m_Progress;
    CWinThread* m_pThread = nullptr;
    std::atomic<CWnd*> worker_main_window{nullptr};
    std::atomic<UINT> format_size{0};
    std::atomic<DWORD> format_mask{0};

    static UINT Run(LPVOID param) {
        auto* dlg = static_cast<RunDialog*>(param);
        dlg->worker_main_window = AfxGetMainWnd();
        CHARRANGE end{-1, -1};
        dlg->m_Log.SetSel(end);
        CHARFORMAT saved{};  // cbSize left 0: the wrapper sets it
        dlg->format_mask = dlg->m_Log.GetSelectionCharFormat(saved);
        dlg->format_size = saved.cbSize;
        CHARFORMAT colour{};
        colour.cbSize = sizeof(CHARFORMAT);
        colour.dwMask = CFM_COLOR;
        colour.dwEffects = 1;
        colour.crTextColor = kDone;
        dlg->m_Log.SetSelectionCharFormat(colour);
        dlg->m_Log.ReplaceSel(u"End of the driver installation! \n", FALSE);
        dlg->m_Log.SetSelectionCharFormat(saved);
        dlg->m_Log.LineScroll(1);
        dlg->m_Progress.SetPos(100);
        // Release the handle as the program does, then end the dialog from this thread.
        CloseHandle(dlg->m_pThread->m_hThread);
        dlg->m_pThread->m_hThread = nullptr;
        dlg->CDialog::OnCancel();
        return 1;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kLogId, m_Log);
        DDX_Control(pDX, kButtonId, m_BtnInstall);
        DDX_Control(pDX, kProgressId, m_Progress);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_Progress.SetRange(0, 100);
        m_Progress.SetPos(0);
        return TRUE;
    }
    afx_msg void OnInstall() {
        m_BtnInstall.EnableWindow(FALSE);
        m_Progress.SetPos(10);
        m_pThread = AfxBeginThread(Run, this, THREAD_PRIORITY_NORMAL, 0, 0, NULL);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RunDialog, CDialog)
ON_BN_CLICKED(kButtonId, &RunDialog::OnInstall)
END_MESSAGE_MAP()

TEST_F(DialogTest, AWorkerReachesTheControlsThroughTheirWrappersAndEndsTheDialog) {
    const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    ASSERT_TRUE(AfxInitRichEdit2());
    add_dialog(kRunDialogId, kCaption,
               {{std::u16string(u"RichEdit20W"), u"", kLogId,
                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 5, 5, 150, 60},
                {kButtonClass, u"Install", static_cast<DWORD>(kButtonId),
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 80, 50, 14},
                {std::u16string(u"msctls_progress32"), u"", kProgressId,
                 WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 5, 70, 150, 3}});
    RunDialog dlg;
    app_.m_pMainWnd = &dlg;
    const size_t invalid_before = process_->handles().invalid_close_count();
    HWND log = nullptr;
    HWND progress = nullptr;
    INT_PTR result = run_modal(dlg, kCaption, [&](HWND hwnd) {
        log = sim::test::find_control(hwnd, kLogId);
        progress = sim::test::find_control(hwnd, kProgressId);
        sim::test::click(sim::test::find_control(hwnd, kButtonId));
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_TRUE(testing_support::wait_until([&] { return process_->threads().running() == 0; }));
    EXPECT_EQ(process_->handles().invalid_close_count(), invalid_before);
    EXPECT_EQ(dlg.worker_main_window.load(), &dlg);
    EXPECT_EQ(dlg.format_size.load(), 92u);
    EXPECT_NE(dlg.format_mask.load(), 0u);

    auto text = sim::controls::rich_edit(log);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, u"End of the driver installation! \n");
    ASSERT_FALSE(text->runs.empty());
    EXPECT_EQ(text->runs.front().color, kDone);
    auto bar = sim::controls::progress_bar(progress);
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->range_high, 100);
    std::vector<int> positions;
    for (const auto& p : bar->positions)
        positions.push_back(p.pos);
    EXPECT_EQ(positions, (std::vector<int>{0, 10, 100}));
}

}  // namespace
}  // namespace mfc_test
