// Reads Velmora's dialog back from another process, as a person sees it, and drives it:
//   dialog_check inspect   the caption, the two buttons, the log and progress classes and the
//                          About item of the system menu
//   dialog_check sysmenu   opens the system menu from the keyboard (Alt+Space)
//   dialog_check about     chooses the About item (the last one: Up from the first) and checks
//                          the box, and that the captions' font draws the Hangul of its caption
//   dialog_check close     closes the About box with OK, then the program with the close box
// Every wait has a generous limit; the exit code is 0 when every check held.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const DWORD kLimitMs = 60000;
const UINT kIdmAboutBox = 0x10;

int g_failures = 0;

void check(bool held, const wchar_t* what, const std::wstring& detail = std::wstring()) {
    if (!held)
        ++g_failures;
    std::wprintf(L"%ls  %ls%ls%ls\n", held ? L"ok  " : L"FAIL", what, detail.empty() ? L"" : L": ",
                 detail.c_str());
    std::fflush(stdout);
}

template <class Condition>
bool wait_for(Condition condition) {
    const ULONGLONG end = GetTickCount64() + kLimitMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(50);
    }
    return true;
}

std::wstring window_text(HWND hwnd) {
    wchar_t text[256] = L"";
    GetWindowTextW(hwnd, text, 256);
    return text;
}

std::wstring class_name(HWND hwnd) {
    wchar_t name[256] = L"";
    GetClassNameW(hwnd, name, 256);
    return name;
}

// A visible dialog-class top-level window with this caption.
HWND find_dialog(const wchar_t* caption) {
    HWND hwnd = FindWindowW(L"#32770", caption);
    return hwnd != NULL && IsWindowVisible(hwnd) ? hwnd : NULL;
}

// The popup window of an open menu.
HWND find_menu_window() {
    HWND hwnd = FindWindowW(L"#32768", NULL);
    return hwnd != NULL && IsWindowVisible(hwnd) ? hwnd : NULL;
}

const wchar_t kAboutCaption[] = L"OrvellInstall \xC815\xBCF4";  // "OrvellInstall 정보"
const wchar_t kAboutHangul[] = L"\xC815\xBCF4";
// Characters of the private use area, which no font of the prefix has: each is drawn as the
// font's box for a missing character.
const wchar_t kNoGlyphs[] = L"\xE000\xE001";

// The pixels of a text drawn black on white in a font.
std::vector<DWORD> drawn(const LOGFONTW& font, const wchar_t* text) {
    const int kWidth = 160;
    const int kHeight = 48;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels;
    HDC dc = CreateCompatibleDC(NULL);
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HFONT hfont = CreateFontIndirectW(&font);
    if (dc != NULL && bitmap != NULL && hfont != NULL) {
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        HGDIOBJ old_font = SelectObject(dc, hfont);
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 4, 4, text, lstrlenW(text));
        GdiFlush();
        const DWORD* first = static_cast<const DWORD*>(bits);
        pixels.assign(first, first + kWidth * kHeight);
        SelectObject(dc, old_font);
        SelectObject(dc, old_bitmap);
    }
    if (hfont != NULL)
        DeleteObject(hfont);
    if (bitmap != NULL)
        DeleteObject(bitmap);
    if (dc != NULL)
        DeleteDC(dc);
    return pixels;
}

// The font of the windows' captions draws the About box's Hangul with glyphs, not with the boxes
// of characters that it has no glyphs for (it needs a font linked to it that has them).
void check_caption_font() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        check(false, L"the caption font is known");
        return;
    }
    const LOGFONTW& font = metrics.lfCaptionFont;
    std::vector<DWORD> hangul = drawn(font, kAboutHangul);
    std::vector<DWORD> boxes = drawn(font, kNoGlyphs);
    check(!hangul.empty() && !boxes.empty() && hangul != boxes,
          L"the caption font draws the About box's Hangul",
          std::wstring(font.lfFaceName) + L", weight " + std::to_wstring(font.lfWeight));
}

void inspect(HWND dialog) {
    check(window_text(dialog) == L"Velmora", L"caption", window_text(dialog));

    HWND install = GetDlgItem(dialog, 1000);
    HWND uninstall = GetDlgItem(dialog, 1001);
    HWND log = GetDlgItem(dialog, 1002);
    HWND progress = GetDlgItem(dialog, 1003);
    check(install != NULL && class_name(install) == L"Button" &&
              window_text(install) == L"Install" && IsWindowEnabled(install),
          L"Install button", window_text(install));
    check(uninstall != NULL && class_name(uninstall) == L"Button" &&
              window_text(uninstall) == L"Uninstall" && IsWindowEnabled(uninstall),
          L"Uninstall button", window_text(uninstall));
    check(log != NULL && class_name(log) == L"RichEdit20W", L"log class", class_name(log));
    check(progress != NULL && class_name(progress) == L"msctls_progress32", L"progress class",
          class_name(progress));
    if (progress != NULL) {
        LRESULT pos = SendMessageW(progress, PBM_GETPOS, 0, 0);
        LRESULT high = SendMessageW(progress, PBM_GETRANGE, FALSE, 0);
        check(pos == 0 && high == 100, L"progress at 0 of 100",
              std::to_wstring(pos) + L" of " + std::to_wstring(high));
    }

    // Wine keeps a window's menus in the window's own process: from another process the
    // system menu cannot be read, and the "sysmenu" and "about" steps show it instead.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu == NULL) {
        std::wprintf(L"note  the system menu cannot be read from another process here\n");
        return;
    }
    int count = GetMenuItemCount(menu);
    std::wstring last;
    UINT last_id = 0;
    UINT separator_state = 0;
    if (count >= 2) {
        wchar_t text[256] = L"";
        GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 256, MF_BYPOSITION);
        last = text;
        last_id = GetMenuItemID(menu, count - 1);
        separator_state = GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION);
    }
    check(last_id == kIdmAboutBox && last == L"OrvellInstall \xC815\xBCF4(&A)..." &&
              (separator_state & MF_SEPARATOR) != 0,
          L"About item at the end of the system menu, after a separator",
          last + L" (" + std::to_wstring(count) + L" items)");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring step = argc > 1 ? argv[1] : L"";
    HWND dialog = NULL;
    check(wait_for([&] { return (dialog = find_dialog(L"Velmora")) != NULL; }),
          L"the dialog is shown");
    if (dialog == NULL)
        return 1;

    if (step == L"inspect") {
        inspect(dialog);
    } else if (step == L"sysmenu") {
        SetForegroundWindow(dialog);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
        check(wait_for([] { return find_menu_window() != NULL; }), L"the system menu opens");
    } else if (step == L"about") {
        HWND popup = find_menu_window();
        check(popup != NULL, L"the system menu is open");
        // Wine's own "About Wine" item has the access key A as well, so the item is chosen
        // with the arrow keys: Up from the first item reaches the last.
        if (popup != NULL) {
            PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
            PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
        }
        HWND about = NULL;
        check(wait_for([&] { return (about = find_dialog(kAboutCaption)) != NULL; }),
              L"its last item opens the About box");
        if (about != NULL) {
            check(GetWindow(about, GW_OWNER) == dialog, L"the About box is owned by the dialog");
            HWND ok = GetDlgItem(about, IDOK);
            check(ok != NULL && window_text(ok) == L"\xD655\xC778", L"the About box's OK button",
                  window_text(ok));
            check(!IsWindowEnabled(dialog), L"the dialog is disabled while the About box is open");
            check_caption_font();
        }
    } else if (step == L"close") {
        HWND about = find_dialog(kAboutCaption);
        check(about != NULL, L"the About box is open");
        if (about != NULL) {
            PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
            check(wait_for([&] { return !IsWindow(about); }), L"OK closes the About box");
            check(wait_for([&] { return IsWindowEnabled(dialog) != FALSE; }),
                  L"the dialog is enabled again");
        }
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        check(wait_for([&] { return !IsWindow(dialog); }), L"the close box ends the dialog");
    } else {
        std::fwprintf(stderr, L"usage: dialog_check inspect|sysmenu|about|close\n");
        return 2;
    }
    return g_failures == 0 ? 0 : 1;
}
