// What the framework tells the platform it runs on: the end of the main window's modal loop,
// a window of an object going, and a help request. The Windows build's platform takes no note
// of them; a platform that records runs does.
#pragma once

#include <windows.h>

namespace afx::events {

// DoModal of the application's main window returned result.
void main_dialog_ended(INT_PTR result);
// A window attached to an object receives WM_DESTROY (before its children go), on its thread.
void window_destroying(HWND hwnd);
// The ID_HELP command reached CWinApp::OnHelp.
void help_requested();

}  // namespace afx::events
