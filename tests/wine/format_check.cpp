// Formats a trace line and a log line with wide arguments, as Velmora.exe does, and checks the
// text: "%s" takes a wide string on Windows. The trace line is read back from the debugger
// output through the exception that OutputDebugStringW raises for a debugger.
#include <afxwin.h>

#include <cstdio>
#include <string>

#include "Debug_Print.h"

namespace {

#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

std::wstring g_debugText;
std::string g_debugTextNarrow;

LONG CALLBACK catch_debug_output(PEXCEPTION_POINTERS info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C && record->NumberParameters >= 2) {
        g_debugText.assign(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        g_debugTextNarrow.assign(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

int g_failures = 0;

void expect(const wchar_t* what, const std::wstring& got, const std::wstring& want) {
    if (got == want) {
        std::wprintf(L"ok    %ls\n", what);
        return;
    }
    ++g_failures;
    std::wprintf(L"FAIL  %ls\n      got  [%ls]\n      want [%ls]\n", what, got.c_str(),
                 want.c_str());
}

}  // namespace

int wmain() {
    PVOID handler = AddVectoredExceptionHandler(1, catch_debug_output);

    Debug_Print(_T("%s Enter \n"), _T("COrvellInstallDlg::OnBnClicked_Install"));
    std::wstring traced = g_debugText;
    if (traced.empty() && !g_debugTextNarrow.empty())
        traced.assign(g_debugTextNarrow.begin(), g_debugTextNarrow.end());
    expect(L"trace line", traced, L"COrvellInstallDlg::OnBnClicked_Install Enter \n");

    CString strLine;
    strLine.Format(_T("[%s] 's driver has been installed. \n"), _T("USB\\VID_0403&PID_6011"));
    expect(L"log line", std::wstring(strLine),
           L"[USB\\VID_0403&PID_6011] 's driver has been installed. \n");

    CString strLong;
    strLong.Format(_T("%s|%d|%u|%x|%%"), std::wstring(600, L'x').c_str(), -5, 7u, 255u);
    expect(L"long formatted text", std::wstring(strLong), std::wstring(600, L'x') + L"|-5|7|ff|%");

    RemoveVectoredExceptionHandler(handler);
    std::wprintf(L"format checks: %d of 3 as expected\n", 3 - g_failures);
    return g_failures == 0 ? 0 : 1;
}
