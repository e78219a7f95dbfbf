// What the platform's entry and tests learn from the window class library, per process: the
// records of the events that the framework reports to its platform (mfc/framework_events.h,
// defined for this platform in platform/framework/). The Windows build has none of this.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

namespace sim::mfc {

// The result of the last DoModal of the application's main window in the current process;
// nullopt before any has returned.
std::optional<INT_PTR> last_main_dialog_result();

// Called, on the window's thread, when a window attached to a CWnd receives WM_DESTROY (before
// its children are destroyed). An empty function removes the observer.
void set_destroy_observer(std::function<void(HWND)> observer);

// How often the ID_HELP command has reached CWinApp::OnHelp in the current process.
int help_request_count();

// Forgets the above for the current process.
void reset();

}  // namespace sim::mfc
