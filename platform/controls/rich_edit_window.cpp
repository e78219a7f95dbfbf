// The "RichEdit20W" window class: the rich edit control's window procedure, which makes its
// state and hands each message to the handler of its concern.
#include <richedit.h>

#include "control_classes.h"
#include "control_windows.h"
#include "rich_edit_control.h"
#include "sim/user.h"
#include "text_layout.h"

namespace sim::controls {
namespace {

// In the order they are asked; each message belongs to one of them.
constexpr RichEditHandler kHandlers[] = {
    handle_text,    handle_selection, handle_formats,  handle_lines,
    handle_editing, handle_input,     handle_painting,
};

std::shared_ptr<RichEditState> make_state(HWND window, const CREATESTRUCTW* cs) {
    auto state = std::make_shared<RichEditState>(window, cs);
    if (cs) {
        auto c = state->content.lock();
        c->read_only = (cs->style & ES_READONLY) != 0;
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            c->text.set_text(cs->lpszName, RichEditControl::now_ms());
        c->text.set_visible_lines(cs->cy / TextLayout::kLineHeight);
    }
    return state;
}

}  // namespace

LRESULT CALLBACK rich_edit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto& windows = ControlWindows::current();
    if (message == WM_NCCREATE) {
        windows.add(make_state(window, reinterpret_cast<const CREATESTRUCTW*>(lparam)));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    windows.observe(window, message, wparam);
    auto state = windows.find<RichEditState>(window);
    if (!state)
        return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_CREATE) {
        RECT client{};
        if (GetClientRect(window, &client)) {
            state->content.lock()->text.set_visible_lines((client.bottom - client.top) /
                                                          TextLayout::kLineHeight);
        }
        return 0;
    }
    RichEditControl control(window, *state);
    for (RichEditHandler handler : kHandlers) {
        if (Handled result = handler(control, message, wparam, lparam))
            return *result;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool register_rich_edit_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = rich_edit_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = RICHEDIT_CLASSW;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void unregister_rich_edit_class(HINSTANCE instance) {
    sim::user::unregister_class(RICHEDIT_CLASSW, instance);
}

}  // namespace sim::controls
