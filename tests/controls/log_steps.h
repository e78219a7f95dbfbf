// The log's steps for one line, as the program sends them to its RichEdit20W pane.
#pragma once

#include <richedit.h>
#include <windows.h>

namespace controls_test {

// Appends a line as the program's log does: exactly its seven steps.
inline void log_message(HWND log, const WCHAR* text, COLORREF color) {
    CHARRANGE end{-1, -1};
    SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    CHARFORMATW saved{};
    saved.cbSize = sizeof(CHARFORMATW);
    SendMessageW(log, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&saved));
    CHARFORMATW colour{};
    colour.cbSize = sizeof(CHARFORMATW);
    colour.dwMask = CFM_COLOR;
    colour.dwEffects = 1;
    colour.crTextColor = color;
    SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&colour));
    SendMessageW(log, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    saved.cbSize = sizeof(CHARFORMATW);
    SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&saved));
    SendMessageW(log, EM_LINESCROLL, 0, 1);
    InvalidateRect(log, nullptr, TRUE);
}

}  // namespace controls_test
