// The system menu, minimising and restoring, painting and icons.
#include <winresource.h>

#include "sim/resources.h"
#include "user_fixture.h"

namespace user_tests {
namespace {

using testing_support::wait_until;

class ShellTest : public UserTest {};

std::vector<std::u16string> menu_texts(HMENU menu) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        WCHAR text[64];
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

TEST_F(ShellTest, TheSystemMenuIsTheWindowsOwnCopyWithTheItemsItsStylesAllow) {
    auto t = setup_like_template();
    DialogScript script;
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, script_proc,
                                          reinterpret_cast<LPARAM>(&script));
    ASSERT_NE(dlg, nullptr);
    HMENU menu = GetSystemMenu(dlg, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(dlg, FALSE), menu);
    EXPECT_EQ(menu_texts(menu), (std::vector<std::u16string>{u"&Move", u"", u"&Close"}));
    EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(SC_CLOSE));

    EXPECT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuW(menu, MF_STRING, 0x10, u"OrvellInstall 정보(&A)..."));
    auto records = sim::user::system_menu_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].hwnd, dlg);
    EXPECT_EQ(records[0].items, (std::vector<std::u16string>{u"&Move", u"", u"&Close", u"",
                                                             u"OrvellInstall 정보(&A)..."}));
    EXPECT_EQ(records[0].ids.back(), 0x10u);

    // Reverting drops the copy; the next one is fresh.
    EXPECT_EQ(GetSystemMenu(dlg, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dlg, FALSE)), 3);

    Handler none;
    HWND frame = lambda_window(&none, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(menu_texts(GetSystemMenu(frame, FALSE)),
              (std::vector<std::u16string>{u"&Restore", u"&Move", u"&Size", u"Mi&nimize",
                                           u"Ma&ximize", u"", u"&Close"}));
    EXPECT_EQ(GetMenuState(GetSystemMenu(frame, FALSE), SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    DestroyWindow(frame);
    DestroyWindow(dlg);
}

TEST_F(ShellTest, SystemCommandsReachTheWindowAndMinimiseAndRestoreIt) {
    auto t = setup_like_template();
    DialogScript script;
    std::atomic<int> about{0};
    script.on_command = [](HWND, WORD id) { return id == IDCANCEL; };
    script.on_init = [](HWND dlg) {
        HMENU menu = GetSystemMenu(dlg, FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, 0x10, u"About...");
        return TRUE;
    };
    // The application's own command is handled by the dialog; others go on to the defaults.
    static std::atomic<int>* about_count;
    about_count = &about;
    struct Sub {
        static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_SYSCOMMAND && (w & 0xFFF0) == 0x10) {
                ++*about_count;
                return 0;
            }
            return DefDlgProcW(h, m, w, l);
        }
    };
    ModalDialog modal(t, script);
    HWND dlg = modal.wait_shown();
    ASSERT_NE(dlg, nullptr);
    SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub::proc));

    ASSERT_TRUE(sim::test::choose_system_command(dlg, 0x10));
    ASSERT_TRUE(sim::test::choose_system_command(dlg, 0x1F));
    ASSERT_TRUE(wait_until([&] { return about.load() == 2; }));

    ASSERT_TRUE(sim::test::choose_system_command(dlg, SC_MINIMIZE));
    ASSERT_TRUE(wait_until([&] { return IsIconic(dlg) != FALSE; }));
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 28);
    // Moving is greyed while minimised.
    EXPECT_FALSE(sim::test::choose_system_command(dlg, SC_MOVE));

    ASSERT_TRUE(sim::test::choose_system_command(dlg, SC_RESTORE));
    ASSERT_TRUE(wait_until([&] { return !IsIconic(dlg); }));
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 458);
    EXPECT_EQ(client.bottom, 257);
    ASSERT_TRUE(wait_until([&] { return sim::test::focused_window() == GetDlgItem(dlg, 1000); }));

    ASSERT_TRUE(sim::test::choose_system_command(dlg, SC_CLOSE));
    EXPECT_EQ(modal.result(), IDCANCEL);
}

TEST_F(ShellTest, AMinimisedWindowPaintsItsIconCentredAndTheDrawIsRecorded) {
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), icon);
    std::vector<UINT> seen;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ICONERASEBKGND || m == WM_ERASEBKGND)
            seen.push_back(m);
        if (m == WM_PAINT && IsIconic(h)) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            SendMessageW(h, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            RECT r;
            GetClientRect(h, &r);
            int x = (r.right - r.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (r.bottom - r.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
            DrawIcon(dc, x, y, icon);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = lambda_window(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    auto paint_until = [&](size_t draws) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        return sim::user::icon_draws().size() == draws;
    };
    EXPECT_TRUE(paint_until(0));
    seen.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(paint_until(1));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_ERASEBKGND, WM_ICONERASEBKGND}));

    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_TRUE(paint_until(1));
    sim::test::set_minimized_client_size(0, 0);
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(paint_until(2));

    auto draws = sim::user::icon_draws();
    EXPECT_EQ(draws[0].hwnd, hwnd);
    EXPECT_EQ(draws[0].x, 64);
    EXPECT_EQ(draws[0].y, -1);
    EXPECT_EQ(draws[0].icon, icon);
    EXPECT_EQ(draws[0].icon_name, u"#32512");
    EXPECT_EQ(draws[0].icon_width, 32);
    EXPECT_EQ(draws[1].x, -15);
    EXPECT_EQ(draws[1].y, -15);
    EXPECT_FALSE(DrawIcon(reinterpret_cast<HDC>(0x1234), 0, 0, icon));
    DestroyWindow(hwnd);
}

std::vector<BYTE> icon_group(std::vector<std::pair<BYTE, WORD>> images) {
    std::vector<BYTE> b{0, 0, 1, 0, static_cast<BYTE>(images.size()), 0};
    for (auto [size, id] : images) {
        std::vector<BYTE> entry{size,
                                size,
                                0,
                                0,
                                1,
                                0,
                                8,
                                0,
                                40,
                                0,
                                0,
                                0,
                                static_cast<BYTE>(id & 0xFF),
                                static_cast<BYTE>(id >> 8)};
        b.insert(b.end(), entry.begin(), entry.end());
    }
    return b;
}

TEST_F(ShellTest, IconsComeFromTheProgramsIconGroupsAndWindowsKeepTheirOwn) {
    auto& resources = sim::Process::current().subsystem<sim::ProgramResources>();
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    resources.add(sim::ResourceId(WORD(14)), sim::ResourceId(WORD(128)), korean,
                  icon_group({{16, 2}, {32, 1}}));
    resources.add(sim::ResourceId(WORD(3)), sim::ResourceId(WORD(1)), korean,
                  std::vector<BYTE>(40, 1));
    resources.add(sim::ResourceId(WORD(3)), sim::ResourceId(WORD(2)), korean,
                  std::vector<BYTE>(40, 2));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(128)), icon);
    auto info = sim::user::icon_info(icon);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, u"#128");
    EXPECT_EQ(info->width, 32);
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(129)), nullptr);
    EXPECT_NE(GetLastError(), 0u);

    // A static icon of a template names the icon by ordinal.
    DialogTemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 170, 62,
                            u"About");
    t.icon(128, static_cast<DWORD>(-1), 14, 14, 21, 20);
    HWND dlg = CreateDialogIndirectParamW(instance, t.get(), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    HWND picture = GetWindow(dlg, GW_CHILD);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(picture, STM_GETICON, 0, 0)), icon);

    EXPECT_EQ(SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    SendMessageW(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dlg, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dlg, WM_GETICON, ICON_SMALL, 0)), icon);
    DestroyWindow(dlg);
}

TEST_F(ShellTest, SystemMetricsHaveThePlatformsValues) {
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CXMINIMIZED), 160);
    EXPECT_EQ(GetSystemMetrics(SM_CYMINIMIZED), 28);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

// One monitor, the primary: the whole screen, with a work area that leaves out the taskbar along
// the bottom (40 pixels). A window, point or rectangle off it has it as the primary or nearest
// monitor, and none when asked for none.
TEST_F(ShellTest, TheMonitorIsTheScreenWithTheTaskbarOutsideItsWorkArea) {
    HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, nullptr);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, reinterpret_cast<LPMONITORINFO>(&info)));
    EXPECT_EQ(info.rcMonitor.right, 1920);
    EXPECT_EQ(info.rcMonitor.bottom, 1080);
    EXPECT_EQ(info.rcWork.left, 0);
    EXPECT_EQ(info.rcWork.top, 0);
    EXPECT_EQ(info.rcWork.right, 1920);
    EXPECT_EQ(info.rcWork.bottom, 1040);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1040 - GetSystemMetrics(SM_CYCAPTION));

    Handler none;
    HWND on = lambda_window(&none);
    HWND off = lambda_window(&none);
    MoveWindow(off, -5000, -5000, 100, 100, FALSE);
    const RECT away{3000, 3000, 3100, 3100};
    struct Case {
        const char* name;
        HMONITOR got;
        HMONITOR expected;
    };
    const Case cases[] = {
        {"a window on it", MonitorFromWindow(on, MONITOR_DEFAULTTONULL), monitor},
        {"a window off it, none asked for", MonitorFromWindow(off, MONITOR_DEFAULTTONULL), nullptr},
        {"a window off it, the nearest", MonitorFromWindow(off, MONITOR_DEFAULTTONEAREST), monitor},
        {"no window, the primary", MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), monitor},
        {"a point off it", MonitorFromPoint(POINT{-1, 0}, MONITOR_DEFAULTTONULL), nullptr},
        {"a rectangle off it, the nearest", MonitorFromRect(&away, MONITOR_DEFAULTTONEAREST),
         monitor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;

    MONITORINFO wrong_size{};
    wrong_size.cbSize = sizeof(wrong_size) - 4;
    EXPECT_FALSE(GetMonitorInfoW(monitor, &wrong_size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    MONITORINFO plain{};
    plain.cbSize = sizeof(plain);
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(0x4242), &plain));
    DestroyWindow(off);
    DestroyWindow(on);
}

}  // namespace
}  // namespace user_tests
