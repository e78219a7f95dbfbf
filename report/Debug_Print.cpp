// Debug_Print: formats one line of the developer's trace and sends it to the debugger output.
#include "pch.h"

#include "Debug_Print.h"

// Formats one line into a buffer of 256 wide characters on the stack and hands it to the
// debugger output. A line that would be longer is cut to 255 characters.
void Debug_Print(LPCWSTR pszFormat, ...)
{
    WCHAR szLine[256];
    va_list args;

    va_start(args, pszFormat);
    StringCchVPrintfW(szLine, _countof(szLine), pszFormat, args);
    va_end(args);

    OutputDebugStringW(szLine);
}
