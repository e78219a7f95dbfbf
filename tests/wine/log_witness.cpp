// A program for velmora-wine to run in Velmora.exe's place, to hold its reading of the log to a
// log that a worker thread writes to all along. Its dialog ("log-witness", the program's name, as
// Velmora's dialog bears its) has a rich edit log (id 1002); as it comes up, a worker appends
// kLines lines to it from outside the dialog's thread, in two colours by turns, each as Velmora
// writes a line (the selection at the end, the colour set on it, the text inserted, the format
// put back), with a pause after each that makes the whole run longer than a step's 10 s. Then
// the worker shows its box (the information icon, owned by the dialog) and, once the box is
// answered, ends the dialog. The exit code is 0 when the log reads at the end exactly as it was
// written, text and colours, and 1 when not (a reader that moved the selection under the worker
// would have made the worker write elsewhere).
#include <windows.h>

#include <richedit.h>

#include <string>
#include <vector>

namespace {

constexpr int kLogId = 1002;
constexpr int kLines = 24;
constexpr DWORD kPauseMs = 500;
constexpr COLORREF kColors[] = {RGB(0x0A, 0x0A, 0x0A), RGB(0x00, 0x80, 0x80)};
const wchar_t kName[] = L"log-witness";

std::wstring line_text(int i) {
    return L"Line " + std::to_wstring(i) + L" of the witness's log.\n";
}

LRESULT to_log(HWND log, UINT message, WPARAM wparam, const void* lparam) {
    return SendMessageW(log, message, wparam, reinterpret_cast<LPARAM>(lparam));
}

void append(HWND log, const std::wstring& text, COLORREF color) {
    CHARRANGE end = {-1, -1};
    to_log(log, EM_EXSETSEL, 0, &end);
    CHARFORMATW saved = {};
    saved.cbSize = sizeof(saved);
    to_log(log, EM_GETCHARFORMAT, SCF_SELECTION, &saved);
    CHARFORMATW colored = {};
    colored.cbSize = sizeof(colored);
    colored.dwMask = CFM_COLOR;
    colored.crTextColor = color;
    to_log(log, EM_SETCHARFORMAT, SCF_SELECTION, &colored);
    to_log(log, EM_REPLACESEL, FALSE, text.c_str());
    saved.cbSize = sizeof(saved);
    to_log(log, EM_SETCHARFORMAT, SCF_SELECTION, &saved);
}

// Whether the log holds the lines in their colours, read on the dialog's thread.
bool log_as_written(HWND log) {
    std::wstring expected;
    std::vector<COLORREF> colors;
    for (int i = 0; i < kLines; ++i) {
        std::wstring line = line_text(i);
        line.back() = L'\r';  // the control's paragraph mark
        expected += line;
        colors.insert(colors.end(), line.size(), kColors[i % 2]);
    }
    std::vector<wchar_t> buffer(expected.size() + 2, L'\0');
    TEXTRANGEW range = {{0, static_cast<LONG>(expected.size() + 1)}, buffer.data()};
    to_log(log, EM_GETTEXTRANGE, 0, &range);
    if (std::wstring(buffer.data()) != expected)
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        CHARRANGE one = {static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        to_log(log, EM_EXSETSEL, 0, &one);
        CHARFORMATW format = {};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_COLOR;
        to_log(log, EM_GETCHARFORMAT, SCF_SELECTION, &format);
        if (format.crTextColor != colors[i])
            return false;
    }
    return true;
}

DWORD WINAPI worker(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    HWND log = GetDlgItem(dialog, kLogId);
    for (int i = 0; i < kLines; ++i) {
        append(log, line_text(i), kColors[i % 2]);
        Sleep(kPauseMs);
    }
    MessageBoxW(dialog, L"The witness has written its log.", kName, MB_OK | MB_ICONINFORMATION);
    PostMessageW(dialog, WM_APP, 0, 0);
    return 0;
}

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowTextW(dialog, kName);
            HANDLE thread = CreateThread(nullptr, 0, worker, dialog, 0, nullptr);
            if (!thread)
                EndDialog(dialog, 1);
            else
                CloseHandle(thread);
            return TRUE;
        }
        case WM_APP:
            EndDialog(dialog, log_as_written(GetDlgItem(dialog, kLogId)) ? 0 : 1);
            return TRUE;
        default:
            return FALSE;
    }
}

// A dialog template in memory: the dialog and its log.
std::vector<WORD> dialog_template() {
    std::vector<WORD> words;
    auto push_dword = [&](DWORD value) {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    auto push_text = [&](const wchar_t* text) {
        for (; *text; ++text)
            words.push_back(static_cast<WORD>(*text));
        words.push_back(0);
    };
    push_dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME);
    push_dword(0);       // extended style
    words.push_back(1);  // one control
    words.push_back(10);
    words.push_back(10);
    words.push_back(300);
    words.push_back(160);
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    push_text(kName);
    if (words.size() % 2)
        words.push_back(0);  // the control starts on a DWORD
    push_dword(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY);
    push_dword(0);
    words.push_back(7);
    words.push_back(7);
    words.push_back(286);
    words.push_back(146);
    words.push_back(kLogId);
    push_text(L"RichEdit20W");
    words.push_back(0);  // no text
    words.push_back(0);  // no creation data
    return words;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    if (!LoadLibraryW(L"riched20.dll"))
        return 2;
    std::vector<WORD> words = dialog_template();
    INT_PTR result = DialogBoxIndirectParamW(
        instance, reinterpret_cast<const DLGTEMPLATE*>(words.data()), nullptr, dialog_proc, 0);
    return result == 0 ? 0 : 1;
}
