// A library that is not the system's, planted where a program that searches for a DLL by its
// plain name would find it first. Loaded into a process, it says so on the debugger output.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        OutputDebugStringW(L"planted library loaded\n");
    return TRUE;
}
