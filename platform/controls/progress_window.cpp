// The "msctls_progress32" window class: the progress bar's messages over its model.
#include <commctrl.h>

#include <algorithm>

#include "control_classes.h"
#include "control_windows.h"
#include "progress_state.h"

namespace sim::controls {
namespace {

int64_t now_ms() {
    return Process::current().elapsed_ms();
}

// A range as PBM_SETRANGE gives the old one back: the low and high words.
LRESULT packed_range(const ProgressModel& model) {
    return MAKELRESULT(static_cast<WORD>(model.low()), static_cast<WORD>(model.high()));
}

LRESULT handle(HWND window, ProgressState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    bool changed = false;
    {
        auto bar = state.content.lock();
        ProgressModel& model = bar->model;
        switch (message) {
            case PBM_SETRANGE: {
                const LRESULT previous = packed_range(model);
                if (!model.set_range(LOWORD(lparam), HIWORD(lparam)))
                    return 0;
                result = previous;
                changed = true;
                break;
            }
            case PBM_SETRANGE32: {
                const LRESULT previous = packed_range(model);
                if (!model.set_range(static_cast<int>(wparam), static_cast<int>(lparam)))
                    return 0;
                result = previous;
                changed = true;
                break;
            }
            case PBM_GETRANGE: {
                if (auto* range = reinterpret_cast<PBRANGE*>(lparam)) {
                    range->iLow = model.low();
                    range->iHigh = model.high();
                }
                return wparam ? model.low() : model.high();
            }
            case PBM_SETPOS:
                result =
                    model.set_position(static_cast<int>(static_cast<INT_PTR>(wparam)), now_ms());
                changed = true;
                break;
            case PBM_DELTAPOS:
                result = model.advance(static_cast<int>(static_cast<INT_PTR>(wparam)), now_ms());
                changed = true;
                break;
            case PBM_STEPIT:
                result = model.step_it(now_ms());
                changed = true;
                break;
            case PBM_SETSTEP:
                return model.set_step(static_cast<int>(static_cast<INT_PTR>(wparam)));
            case PBM_GETSTEP:
                return model.step();
            case PBM_GETPOS:
                return model.position();
            case PBM_SETSTATE: {
                if (wparam < PBST_NORMAL || wparam > PBST_PAUSED)
                    return 0;
                result = bar->bar_state;
                bar->bar_state = static_cast<int>(wparam);
                changed = true;
                break;
            }
            case PBM_GETSTATE:
                return bar->bar_state;
            case PBM_SETBARCOLOR:
                result = bar->bar_color;
                bar->bar_color = static_cast<COLORREF>(lparam);
                changed = true;
                break;
            case PBM_GETBARCOLOR:
                return bar->bar_color;
            case PBM_SETBKCOLOR:
                result = bar->background;
                bar->background = static_cast<COLORREF>(lparam);
                changed = true;
                break;
            case PBM_GETBKCOLOR:
                return bar->background;
            case PBM_SETMARQUEE:
                return TRUE;
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                break;
            default:
                return 0;  // PBM_ codes the bar does not know
        }
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        state.count_paint();
        return 0;
    }
    if (changed)
        InvalidateRect(window, nullptr, TRUE);
    return result;
}

bool is_own_message(UINT message) {
    return (message >= PBM_SETRANGE && message <= PBM_GETSTATE) || message == PBM_SETBKCOLOR ||
           message == WM_PAINT || message == WM_ERASEBKGND;
}

}  // namespace

LRESULT CALLBACK progress_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto& windows = ControlWindows::current();
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto state = std::make_shared<ProgressState>(window, cs);
        if (cs)
            state->content.lock()->style = static_cast<DWORD>(cs->style);
        windows.add(std::move(state));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    windows.observe(window, message, wparam);
    auto state = windows.find<ProgressState>(window);
    if (!state || !is_own_message(message))
        return DefWindowProcW(window, message, wparam, lparam);
    return handle(window, *state, message, wparam, lparam);
}

bool register_progress_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = progress_window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = PROGRESS_CLASSW;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace sim::controls
