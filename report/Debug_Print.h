// Debug trace: one printf-style line to the debugger output.
#pragma once

#include <windows.h>

void Debug_Print(LPCWSTR pszFormat, ...);
