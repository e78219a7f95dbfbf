// On Windows nobody outside the program listens to the framework.
#include "../framework_events.h"

namespace afx::events {

void main_dialog_ended(INT_PTR) {}

void window_destroying(HWND) {}

void help_requested() {}

}  // namespace afx::events
