// The window classes of this folder: the system's own "Button" and "Static", which every window
// manager has from its making (register_system_classes, sim/controls.h); and those that the system
// libraries of this folder register, "RichEdit20W" for riched20.dll and "msctls_progress32" for
// comctl32.dll, where registering a class that exists already is no error.
#pragma once

#include <windows.h>

namespace sim::controls {

bool register_rich_edit_class(HINSTANCE instance);
void unregister_rich_edit_class(HINSTANCE instance);
bool register_progress_class(HINSTANCE instance);

LRESULT CALLBACK button_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK static_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK rich_edit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK progress_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// What the button and the static do with a message of neither's own: new text is drawn again,
// painting draws nothing more than the validation, the rest is DefWindowProc's.
LRESULT plain_control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace sim::controls
