// The debugger output: OutputDebugStringW's strings as a debugger receives them. The probe runs
// once as it is and once under a debugger (the simulated platform's --debug-output, velmora-wine
// under Wine); the comparison adds the debugger's text, line by line, to the transcript
// ("debugger.N").
#include <windows.h>

#include <string>

#include "probe.h"

namespace {

DWORD WINAPI second_thread(void*) {
    OutputDebugStringW(TEXT("from a second thread\n"));
    return 0;
}

}  // namespace

int wmain(int, WCHAR**) {
    static const WCHAR* const strings[] = {
        TEXT("COrvellInstallDlg::OnBnClicked_Install Enter \n"),
        TEXT("no line end"),
        TEXT(", continued by the next string\n"),
        TEXT(""),
        TEXT("a tab\tand a \"quote\"\n"),
        TEXT("CR LF\r\n"),
        TEXT("Gr\u00fc\u00dfe \u2013 \u00e9t\u00e9\n"),
    };
    int calls = 0;
    for (const WCHAR* text : strings) {
        OutputDebugStringW(text);
        ++calls;
    }
    std::basic_string<WCHAR> long_line(1000, 'x');
    long_line += TEXT("\n");
    OutputDebugStringW(long_line.c_str());
    ++calls;
    HANDLE thread = CreateThread(nullptr, 0, second_thread, nullptr, 0, nullptr);
    const bool joined = thread != nullptr && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
    if (thread != nullptr)
        CloseHandle(thread);
    probe::line("OutputDebugStringW.calls", probe::format("%d", calls));
    probe::line("OutputDebugStringW.second_thread", joined ? "ended" : "timeout");
    OutputDebugStringW(TEXT("the last one\n"));
    return 0;
}
