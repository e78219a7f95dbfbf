// The dialog manager: templates, layout, the keyboard, modal loops and buttons.
#include <mutex>

#include "sim/controls.h"
#include "user_fixture.h"

namespace user_tests {
namespace {

using sim::test::Key;
using testing_support::wait_until;

class DialogTest : public UserTest {};

TEST_F(DialogTest, TemplateControlsAreCreatedInOrderInPixels) {
    auto t = setup_like_template();
    DialogScript script;
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, script_proc,
                                          reinterpret_cast<LPARAM>(&script));
    ASSERT_NE(dlg, nullptr);
    WCHAR cls[16];
    GetClassNameW(dlg, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)), kMainStyle);
    EXPECT_TRUE(IsWindowVisible(dlg));

    std::vector<int> ids;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        ids.push_back(GetDlgCtrlID(c));
    }
    EXPECT_EQ(ids, (std::vector<int>{1000, 1001, -1}));

    // Base units 6 x 13: x * 6 / 4 and y * 13 / 8, rounded.
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 458);
    EXPECT_EQ(client.bottom, 257);
    RECT install;
    GetWindowRect(GetDlgItem(dlg, 1000), &install);
    POINT origin{0, 0};
    ClientToScreen(dlg, &origin);
    EXPECT_EQ(install.left - origin.x, 11);
    EXPECT_EQ(install.top - origin.y, 218);
    EXPECT_EQ(install.right - install.left, 77);
    EXPECT_EQ(install.bottom - install.top, 28);
    RECT units{7, 134, 58, 151};
    MapDialogRect(dlg, &units);
    EXPECT_EQ(units.left, 11);
    EXPECT_EQ(units.bottom, 245);
    // A window that is not a dialog has no dialog units: the rectangle stays as it was.
    Handler plain_handler;
    HWND plain = lambda_window(&plain_handler);
    RECT kept{7, 134, 58, 151};
    EXPECT_FALSE(MapDialogRect(plain, &kept));
    EXPECT_EQ(kept.left, 7);
    EXPECT_EQ(kept.bottom, 151);
    DestroyWindow(plain);
    // The dialog's controls do not tell it of their creation.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, 1000), GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY);

    // The template's font reaches the dialog and its controls; the focus starts on the first
    // tab stop.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, 1001, WM_GETFONT, 0, 0)), font);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1000));
    WCHAR text[16];
    EXPECT_EQ(GetDlgItemTextW(dlg, 1001, text, 16), 9u);
    EXPECT_EQ(std::u16string(text), u"Uninstall");
    DestroyWindow(dlg);
}

// A top-level dialog goes where its template puts it (below its owner's client origin when it
// has one), in the middle of the work area with DS_CENTER, and never out of the work area: the
// screen less the taskbar, 1920 by 1040.
TEST_F(DialogTest, ATopLevelDialogIsPlacedByItsTemplateInsideTheWorkArea) {
    Handler none;
    HWND owner = lambda_window(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"owner");
    ASSERT_NE(owner, nullptr);
    MoveWindow(owner, 100, 100, 800, 600, TRUE);
    POINT owner_client{0, 0};
    ClientToScreen(owner, &owner_client);
    constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    struct Case {
        const char* name;
        DWORD style;
        short x, y;
        bool owned;
        // The expected top-left corner, from the window's size.
        std::function<POINT(LONG width, LONG height)> corner;
    };
    const Case cases[] = {
        {"at 0, 0", kPopup, 0, 0, false,
         [](LONG, LONG) {
             return POINT{0, 0};
         }},
        {"at 0, 0 of its owner", kPopup, 0, 0, true, [&](LONG, LONG) { return owner_client; }},
        {"at 20, 40 of its owner (30, 65 pixels)", kPopup, 20, 40, true,
         [&](LONG, LONG) {
             return POINT{owner_client.x + 30, owner_client.y + 65};
         }},
        {"DS_CENTER", kPopup | DS_CENTER, 0, 0, false,
         [](LONG w, LONG h) {
             return POINT{(1920 - w) / 2, (1040 - h) / 2};
         }},
        {"DS_CENTER with an owner: still the work area's middle", kPopup | DS_CENTER, 0, 0, true,
         [](LONG w, LONG h) {
             return POINT{(1920 - w) / 2, (1040 - h) / 2};
         }},
        {"below the work area", kPopup, 100, 700, false,
         [](LONG, LONG h) {
             return POINT{150, 1040 - h};
         }},
        {"right of the screen", kPopup | DS_ABSALIGN, 1400, 10, false,
         [](LONG w, LONG) {
             return POINT{1920 - w, 16};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTemplateBuilder t(c.style, c.x, c.y, 200, 100, u"Placed");
        DialogScript script;
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), c.owned ? owner : nullptr,
                                              script_proc, reinterpret_cast<LPARAM>(&script));
        ASSERT_NE(dlg, nullptr);
        RECT r;
        GetWindowRect(dlg, &r);
        POINT expected = c.corner(r.right - r.left, r.bottom - r.top);
        EXPECT_EQ(r.left, expected.x);
        EXPECT_EQ(r.top, expected.y);
        EXPECT_LE(r.bottom, 1040);
        DestroyWindow(dlg);
    }
    DestroyWindow(owner);
}

TEST_F(DialogTest, ATemplateNamingAnUnregisteredClassCreatesNoDialog) {
    auto t = setup_like_template();
    t.item(u"RichEdit20W", u"", 1002, 0x50A100C4, 7, 7, 291, 122);
    DialogScript script;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), nullptr, script_proc,
                                      reinterpret_cast<LPARAM>(&script)),
              -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.get(), nullptr, script_proc,
                                         reinterpret_cast<LPARAM>(&script)),
              nullptr);
    EXPECT_TRUE(sim::test::top_level_windows().empty());
    EXPECT_TRUE(sim::user::window_records().empty());

    // With the class registered the same template makes a dialog.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RichEdit20W";
    wc.style = CS_GLOBALCLASS;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, script_proc,
                                          reinterpret_cast<LPARAM>(&script));
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(GetDlgItem(dlg, 1002), nullptr);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, APlainTemplateMakesADialogToo) {
    // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy, menu, class, title, font;
    // then each item DWORD-aligned: style, extended style, x, y, cx, cy, id, class, title, data.
    std::vector<WORD> w;
    auto dword = [&](DWORD d) {
        w.push_back(static_cast<WORD>(d & 0xFFFF));
        w.push_back(static_cast<WORD>(d >> 16));
    };
    auto text = [&](std::u16string_view s) {
        for (char16_t c : s)
            w.push_back(c);
        w.push_back(0);
    };
    dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
    dword(0);
    w.insert(w.end(), {1, 10, 20, 100, 50, 0, 0});
    text(u"Plain");
    w.push_back(8);
    text(u"MS Shell Dlg");
    if (w.size() % 2)
        w.push_back(0);
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    dword(0);
    w.insert(w.end(), {4, 30, 40, 14, IDOK, 0xFFFF, 0x0080});
    text(u"OK");
    w.push_back(0);
    std::vector<uint32_t> aligned((w.size() + 1) / 2);
    std::memcpy(aligned.data(), w.data(), w.size() * sizeof(WORD));
    HWND dlg = CreateDialogIndirectParamW(
        nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    WCHAR title[16];
    GetWindowTextW(dlg, title, 16);
    EXPECT_EQ(std::u16string(title), u"Plain");
    HWND ok = GetDlgItem(dlg, IDOK);
    ASSERT_NE(ok, nullptr);
    GetWindowTextW(ok, title, 16);
    EXPECT_EQ(std::u16string(title), u"OK");
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    EXPECT_NE(SendMessageW(dlg, WM_GETFONT, 0, 0), 0);
    // Not visible in the template: not shown.
    EXPECT_FALSE(IsWindowVisible(dlg));
    DestroyWindow(dlg);
}

struct KeyCase {
    const char* name;
    std::vector<std::string> steps;  // key names, "close" for the close box
    INT_PTR result;
};

class DialogKeyboardTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyboardTest, EndsTheDialogAsTheKeysSay) {
    auto t = setup_like_template();
    DialogScript script;
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(wait_until([&] { return sim::test::focused_window() == GetDlgItem(dlg, 1000); }));
    for (const auto& step : GetParam().steps) {
        if (step == "close") {
            ASSERT_TRUE(sim::test::close_window(dlg));
        } else {
            auto key = sim::test::key_from_name(step);
            ASSERT_TRUE(key.has_value()) << step;
            ASSERT_TRUE(sim::test::press_key(*key));
        }
    }
    EXPECT_EQ(modal.result(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeyboardTest,
    ::testing::Values(KeyCase{"EnterPressesTheFocusedButton", {"ENTER"}, 1000},
                      KeyCase{"TabMovesToTheNextTabStop", {"TAB", "ENTER"}, 1001},
                      KeyCase{"TabWrapsAround", {"TAB", "TAB", "ENTER"}, 1000},
                      KeyCase{"ShiftTabGoesBack", {"SHIFT+TAB", "ENTER"}, 1001},
                      KeyCase{"EscapeCancels", {"ESC"}, IDCANCEL},
                      KeyCase{"AltF4Cancels", {"ALT+F4"}, IDCANCEL},
                      KeyCase{"TheCloseBoxCancels", {"close"}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, EnterGivesIdOkWhenNoPushButtonHasTheFocus) {
    auto t = setup_like_template();
    DialogScript script;
    // Pressing Install disables both buttons and leaves the dialog open, as a run does.
    script.on_command = [](HWND dlg, WORD id) {
        if (id != 1000)
            return true;
        EnableWindow(GetDlgItem(dlg, 1000), FALSE);
        EnableWindow(GetDlgItem(dlg, 1001), FALSE);
        return false;
    };
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);
    HWND install = GetDlgItem(dlg, 1000);
    ASSERT_TRUE(sim::test::click(install));
    ASSERT_TRUE(wait_until([&] { return !IsWindowEnabled(install); }));
    // A disabled button is not pressed, neither by the mouse nor by BM_CLICK.
    EXPECT_FALSE(sim::test::click(install));
    SendMessageW(install, BM_CLICK, 0, 0);
    ASSERT_TRUE(sim::test::press_key(Key::Enter));
    EXPECT_EQ(modal.result(), IDOK);
    auto seen = script.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(WORD(1000), WORD(BN_CLICKED)));
    EXPECT_EQ(seen[1].first, IDOK);
    EXPECT_EQ(script.sources[0], install);
    auto controls = sim::controls::controls();
    auto state = std::find_if(controls.begin(), controls.end(),
                              [](const auto& c) { return c.control_id == 1001; });
    ASSERT_NE(state, controls.end());
    EXPECT_FALSE(state->enabled);
    EXPECT_FALSE(state->alive);
}

TEST_F(DialogTest, EnterUsesTheDefaultIdWhenTheFocusIsOnNoButton) {
    auto t = setup_like_template();
    DialogScript script;
    script.on_init = [](HWND dlg) {
        SendMessageW(dlg, DM_SETDEFID, 1001, 0);
        SetFocus(GetDlgItem(dlg, -1));
        return FALSE;
    };
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(wait_until([&] { return sim::test::focused_window() == GetDlgItem(dlg, -1); }));
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(1001, DC_HASDEFID));
    ASSERT_TRUE(sim::test::press_key(Key::Enter));
    EXPECT_EQ(modal.result(), 1001);
}

// EndDialog only marks the dialog: its modal loop looks at the mark when it gets a message, so
// a loop that waits on another thread goes on waiting through sent messages and ends with the
// next posted one. The owner is disabled while the dialog runs and enabled again after it.
TEST_F(DialogTest, EndDialogFromAnotherThreadEndsTheModalLoopWithItsNextMessage) {
    std::atomic<HWND> owner{nullptr};
    std::atomic<bool> idle{false};
    std::atomic<bool> returned{false};
    std::atomic<INT_PTR> result{0};
    std::atomic<bool> owner_enabled_after{false};
    Handler owner_handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ENTERIDLE)
            idle = true;  // the dialog's queue is empty: its loop goes on to wait
        return DefWindowProcW(h, m, w, l);
    };
    auto t = setup_like_template();
    DialogScript script;
    script.on_command = [](HWND, WORD) { return false; };
    PlatformThread ui([&] {
        owner = lambda_window(&owner_handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"owner");
        result = DialogBoxIndirectParamW(nullptr, t.get(), owner.load(), script_proc,
                                         reinterpret_cast<LPARAM>(&script));
        returned = true;
        owner_enabled_after = IsWindowEnabled(owner.load()) != FALSE;
        DestroyWindow(owner.load());
    });
    HWND dlg = nullptr;
    ASSERT_TRUE(wait_until([&] {
        dlg = sim::test::find_window(u"#32770", u"Velmora");
        return dlg && IsWindowVisible(dlg) && idle.load();
    }));
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner.load());
    EXPECT_FALSE(IsWindowEnabled(owner.load()));
    // Once this send is answered the dialog's thread waits in its loop again.
    SendMessageW(dlg, WM_NULL, 0, 0);

    EXPECT_TRUE(EndDialog(dlg, 42));
    SendMessageW(dlg, WM_NULL, 0, 0);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(IsWindowVisible(dlg));

    EXPECT_TRUE(PostMessageW(dlg, WM_NULL, 0, 0));
    ASSERT_TRUE(ui.join());
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(owner_enabled_after.load());
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(EndDialog(dlg, 1));
}

TEST_F(DialogTest, AClickSendsBnClickedThroughWmCommandUnlessAnAncestorIsDisabled) {
    auto t = setup_like_template();
    DialogScript script;
    script.on_command = [](HWND, WORD id) { return id == IDCANCEL; };
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);
    HWND uninstall = GetDlgItem(dlg, 1001);
    ASSERT_TRUE(sim::test::click(uninstall));
    ASSERT_TRUE(wait_until([&] { return script.seen().size() == 1; }));
    EXPECT_EQ(script.seen()[0], std::make_pair(WORD(1001), WORD(BN_CLICKED)));
    // The click moved the focus to the button.
    EXPECT_TRUE(wait_until([&] { return sim::test::focused_window() == uninstall; }));

    // With the dialog disabled its buttons take no clicks.
    PostMessageW(dlg, WM_NULL, 0, 0);
    std::thread([&] { EnableWindow(dlg, FALSE); }).join();
    EXPECT_FALSE(sim::test::click(uninstall));
    auto state = sim::test::control_state(uninstall);
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->enabled);
    EXPECT_FALSE(state->enabled_with_ancestors);
    EXPECT_EQ(state->text, u"Uninstall");
    std::thread([&] { EnableWindow(dlg, TRUE); }).join();
    ASSERT_TRUE(sim::test::close_window(dlg));
    EXPECT_EQ(modal.result(), IDCANCEL);
    EXPECT_EQ(script.seen().size(), 2u);
}

// A radio group (r1 r2 r3), then a group of two push buttons; the dialog itself not visible.
DialogTemplateBuilder group_template() {
    DialogTemplateBuilder t(WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 200, 100, u"Groups");
    const DWORD child = WS_CHILD | WS_VISIBLE;
    t.item(0x0080, u"r1", 101, child | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 5, 5, 50, 14)
        .item(0x0080, u"r2", 102, child | BS_AUTORADIOBUTTON, 5, 20, 50, 14)
        .item(0x0080, u"r3", 103, child | BS_AUTORADIOBUTTON, 5, 35, 50, 14)
        .item(0x0080, u"OK", IDOK, child | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 5, 70, 50, 14)
        .item(0x0080, u"Cancel", IDCANCEL, child | WS_TABSTOP, 60, 70, 50, 14);
    return t;
}

// Clicking an automatic radio button checks it and unchecks the others of its group only.
TEST_F(DialogTest, ClickingAnAutomaticRadioButtonUnchecksTheRestOfItsGroup) {
    auto t = group_template();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    CheckDlgButton(dlg, 101, BST_CHECKED);
    SendDlgItemMessageW(dlg, 103, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 101), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 103), static_cast<UINT>(BST_CHECKED));
    SendDlgItemMessageW(dlg, 102, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 103), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), static_cast<UINT>(BST_CHECKED));
    DestroyWindow(dlg);
}

struct InitFocus {
    BOOL result;
    int focus_in_init;  // the control the procedure focuses itself, or 0
};

INT_PTR CALLBACK init_focus_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_INITDIALOG)
        return FALSE;
    auto* c = reinterpret_cast<InitFocus*>(lParam);
    // wParam names the control that gets the focus when the procedure returns TRUE.
    SetWindowLongPtrW(dlg, DWLP_USER,
                      static_cast<LONG_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
    if (c->focus_in_init)
        SetFocus(GetDlgItem(dlg, c->focus_in_init));
    return c->result;
}

// The focus control of WM_INITDIALOG is the first tab stop, although the dialog is not shown yet;
// TRUE gives it the focus, FALSE leaves the focus where the procedure put it.
TEST_F(DialogTest, WmInitDialogNamesTheFirstTabStopOfADialogNotYetShown) {
    const struct {
        InitFocus init;
        int focus;
    } cases[] = {{{TRUE, 0}, 101}, {{TRUE, IDCANCEL}, 101}, {{FALSE, IDCANCEL}, IDCANCEL}};
    for (const auto& c : cases) {
        auto t = group_template();
        InitFocus init = c.init;
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, init_focus_proc,
                                              reinterpret_cast<LPARAM>(&init));
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(IsWindowVisible(dlg));
        EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 101);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus)
            << c.init.result << " " << c.init.focus_in_init;
        EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), GetDlgItem(dlg, 101));
        DestroyWindow(dlg);
    }
}

// The arrow keys move the focus within the control's group, wrapping at its ends; an automatic
// radio button that gets the focus is clicked: checked, its group's others unchecked.
TEST_F(DialogTest, ArrowKeysMoveTheFocusWithinTheGroupAndCheckRadioButtons) {
    auto t = group_template();
    InitFocus init{TRUE, 0};
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, init_focus_proc,
                                          reinterpret_cast<LPARAM>(&init));
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    CheckDlgButton(dlg, 101, BST_CHECKED);
    const struct {
        int from;
        WPARAM key;
        int to;
        const char* checked;  // r1 r2 r3 after the key
    } cases[] = {
        {101, VK_DOWN, 102, "010"},       {102, VK_RIGHT, 103, "001"},
        {103, VK_DOWN, 101, "100"},       {101, VK_UP, 103, "001"},
        {103, VK_LEFT, 102, "010"},       {IDOK, VK_RIGHT, IDCANCEL, "010"},
        {IDOK, VK_LEFT, IDCANCEL, "010"},
    };
    for (const auto& c : cases) {
        SetFocus(GetDlgItem(dlg, c.from));
        MSG msg{};
        msg.hwnd = GetFocus();
        msg.message = WM_KEYDOWN;
        msg.wParam = c.key;
        msg.lParam = 1;
        EXPECT_TRUE(IsDialogMessageW(dlg, &msg));
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to) << c.from << " " << c.key;
        std::string checked;
        for (int id = 101; id <= 103; ++id)
            checked += IsDlgButtonChecked(dlg, id) == BST_CHECKED ? '1' : '0';
        EXPECT_EQ(checked, c.checked) << c.from << " " << c.key;
    }
    DestroyWindow(dlg);
}

}  // namespace
}  // namespace user_tests
