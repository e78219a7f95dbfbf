// The "RichEdit20W" window class: the rich edit control's messages over its text model.
#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "control_windows.h"

namespace sim::controls {
namespace {

// Scroll-bar request codes of EM_SCROLL and WM_VSCROLL.
constexpr WPARAM kLineUp = 0;
constexpr WPARAM kLineDown = 1;
constexpr WPARAM kPageUp = 2;
constexpr WPARAM kPageDown = 3;
constexpr WPARAM kTop = 6;
constexpr WPARAM kBottom = 7;

constexpr LONG kDefaultLimit = 32767;

int64_t now_ms() {
    return Process::current().elapsed_ms();
}

bool valid_size(UINT cb) {
    return cb == sizeof(CHARFORMATW) || cb == sizeof(CHARFORMAT2W);
}

CharFormat format_from(const CHARFORMATW& cf) {
    CharFormat f;
    f.effects = cf.dwEffects;
    f.height = cf.yHeight;
    f.offset = cf.yOffset;
    f.color = cf.crTextColor;
    f.charset = cf.bCharSet;
    f.pitch_and_family = cf.bPitchAndFamily;
    const WCHAR* end = std::find(cf.szFaceName, cf.szFaceName + LF_FACESIZE, u'\0');
    f.face.assign(cf.szFaceName, end);
    return f;
}

// Fills the caller's record, CHARFORMATW or CHARFORMAT2W as its cbSize says.
void fill_format(CHARFORMATW* cf, const CharFormat& f, DWORD mask) {
    cf->dwMask = mask;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = f.offset;
    cf->crTextColor = f.color;
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitch_and_family;
    std::fill(std::begin(cf->szFaceName), std::end(cf->szFaceName), u'\0');
    std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), cf->szFaceName);
    if (cf->cbSize == sizeof(CHARFORMAT2W)) {
        auto* cf2 = reinterpret_cast<CHARFORMAT2W*>(cf);
        cf2->wWeight = (f.effects & CFE_BOLD) ? 700 : 400;
        cf2->sSpacing = 0;
        cf2->crBackColor = 0;
        cf2->lcid = 0;
        cf2->dwReserved = 0;
        cf2->sStyle = 0;
        cf2->wKerning = 0;
        cf2->bUnderlineType = 0;
        cf2->bAnimation = 0;
        cf2->bRevAuthor = 0;
        cf2->bReserved1 = 0;
    }
}

// Copies text and a terminating zero; returns the characters copied.
LRESULT copy_out(const std::u16string& text, WCHAR* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return 0;
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<LRESULT>(n);
}

LRESULT copy_out_unbounded(const std::u16string& text, WCHAR* buffer) {
    if (!buffer)
        return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<LRESULT>(text.size());
}

LONG as_long(WPARAM value) {
    return static_cast<LONG>(static_cast<INT_PTR>(value));
}

DWORD style_of(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

class RichEditWindow {
public:
    RichEditWindow(HWND window, std::shared_ptr<RichEditState> state)
        : window_(window), state_(std::move(state)) {}

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

private:
    using Lock = std::unique_lock<std::mutex>;
    Lock lock() { return Lock(state_->mutex); }
    RichText& text() { return state_->text; }
    void repaint() { InvalidateRect(window_, nullptr, TRUE); }
    bool read_only() {
        const bool value = (style_of(window_) & ES_READONLY) != 0;
        auto l = lock();
        state_->read_only = value;
        return value;
    }

    LRESULT on_char(char16_t c);
    LRESULT on_key_down(WPARAM key);
    LRESULT on_mouse(UINT message, WPARAM flags, LPARAM lparam);
    LRESULT on_dialog_code(LPARAM lparam);
    LRESULT on_scroll(WPARAM request);
    // EN_CHANGE to the parent, when the event mask asks for it; called with the state unlocked.
    void notify_change();

    HWND window_;
    std::shared_ptr<RichEditState> state_;
};

void RichEditWindow::notify_change() {
    DWORD mask;
    int id;
    {
        auto l = lock();
        mask = state_->event_mask;
        id = state_->control_id;
    }
    HWND parent = GetParent(window_);
    if ((mask & ENM_CHANGE) && parent) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                     reinterpret_cast<LPARAM>(window_));
    }
}

LRESULT RichEditWindow::on_char(char16_t c) {
    if (read_only())
        return 0;
    const bool multiline = (style_of(window_) & ES_MULTILINE) != 0;
    {
        auto l = lock();
        const int64_t t = now_ms();
        bool changed = false;
        if (c == VK_BACK) {
            changed = text().erase_backward(t);
        } else if (c == u'\r' || c == u'\n') {
            changed = multiline && text().type(u'\n', t, state_->limit);
        } else if (c == u'\t' || c >= 0x20) {
            changed = text().type(c, t, state_->limit);
        }
        if (!changed)
            return 0;
        text().scroll_to_caret();
    }
    repaint();
    notify_change();
    return 0;
}

LRESULT RichEditWindow::on_key_down(WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (key == VK_DELETE) {
        if (read_only())
            return 0;
        {
            auto l = lock();
            if (!text().erase_forward(now_ms()))
                return 0;
        }
        repaint();
        notify_change();
        return 0;
    }
    {
        auto l = lock();
        RichText& t = text();
        const LONG caret = t.caret();
        const LONG line = t.line_from_char(caret);
        const LONG column = caret - t.line_index(line);
        auto on_line = [&](LONG target) {
            target = std::clamp<LONG>(target, 0, t.line_count() - 1);
            return t.line_index(target) + std::min(column, t.line_length(target));
        };
        LONG to = caret;
        switch (key) {
            case VK_LEFT:
                to = (!shift && !t.selection_empty()) ? t.selection_start() : caret - 1;
                break;
            case VK_RIGHT:
                to = (!shift && !t.selection_empty()) ? t.selection_end() : caret + 1;
                break;
            case VK_UP:
                to = line == 0 ? 0 : on_line(line - 1);
                break;
            case VK_DOWN:
                to = line + 1 >= t.line_count() ? t.length() : on_line(line + 1);
                break;
            case VK_PRIOR:
                to = on_line(line - t.visible_lines());
                break;
            case VK_NEXT:
                to = on_line(line + t.visible_lines());
                break;
            case VK_HOME:
                to = control ? 0 : t.line_index(line);
                break;
            case VK_END:
                to = control ? t.length() : t.line_index(line) + t.line_length(line);
                break;
            default:
                return 0;
        }
        t.select(shift ? t.anchor() : to, to);
        t.scroll_to_caret();
    }
    repaint();
    return 0;
}

LRESULT RichEditWindow::on_mouse(UINT message, WPARAM flags, LPARAM lparam) {
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    if (message == WM_LBUTTONDOWN) {
        // A click takes the focus, then places the caret (or, with Shift, extends the selection).
        if (GetFocus() != window_)
            SetFocus(window_);
        {
            auto l = lock();
            const LONG cp = char_from_point(text(), point);
            text().select((flags & MK_SHIFT) ? text().anchor() : cp, cp, true);
        }
        repaint();
    } else if (message == WM_MOUSEMOVE && (flags & MK_LBUTTON)) {
        {
            auto l = lock();
            const LONG cp = char_from_point(text(), point);
            text().select(text().anchor(), cp);
        }
        repaint();
    }
    return 0;
}

LRESULT RichEditWindow::on_dialog_code(LPARAM lparam) {
    LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    const DWORD style = style_of(window_);
    // Only with ES_WANTRETURN does Enter stay with a multiline control.
    const MSG* msg = reinterpret_cast<const MSG*>(lparam);
    if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN &&
        msg->wParam == VK_RETURN) {
        code |= DLGC_WANTMESSAGE;
    }
    return code;
}

LRESULT RichEditWindow::on_scroll(WPARAM request) {
    LONG scrolled = 0;
    {
        auto l = lock();
        RichText& t = text();
        switch (request) {
            case kLineUp:
                scrolled = t.scroll_lines(-1);
                break;
            case kLineDown:
                scrolled = t.scroll_lines(1);
                break;
            case kPageUp:
                scrolled = t.scroll_lines(-t.visible_lines());
                break;
            case kPageDown:
                scrolled = t.scroll_lines(t.visible_lines());
                break;
            case kTop:
                scrolled = t.scroll_lines(-t.first_visible_line());
                break;
            case kBottom:
                scrolled = t.scroll_lines(t.line_count());
                break;
            default:
                return 0;
        }
    }
    if (scrolled != 0)
        repaint();
    return MAKELRESULT(static_cast<WORD>(static_cast<SHORT>(scrolled)), TRUE);
}

LRESULT RichEditWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // ---- Text ----
        case WM_SETTEXT: {
            {
                auto l = lock();
                const auto* s = reinterpret_cast<LPCWSTR>(lparam);
                text().set_text(s ? std::u16string_view(s) : std::u16string_view(), now_ms());
            }
            repaint();
            // A multiline control does not report text set this way.
            if (!(style_of(window_) & ES_MULTILINE))
                notify_change();
            return TRUE;
        }
        case WM_GETTEXT: {
            auto l = lock();
            return copy_out(text().text_crlf(), reinterpret_cast<WCHAR*>(lparam), wparam);
        }
        case WM_GETTEXTLENGTH: {
            auto l = lock();
            return static_cast<LRESULT>(text().text_crlf().size());
        }
        case EM_GETTEXTLENGTHEX: {
            const auto* how = reinterpret_cast<const GETTEXTLENGTHEX*>(wparam);
            if (!how)
                return E_INVALIDARG;
            if (((how->flags & GTL_PRECISE) && (how->flags & GTL_CLOSE)) ||
                ((how->flags & GTL_NUMCHARS) && (how->flags & GTL_NUMBYTES))) {
                return E_INVALIDARG;
            }
            auto l = lock();
            LRESULT n = (how->flags & GTL_USECRLF) ? text().text_crlf().size() : text().length();
            if ((how->flags & GTL_NUMBYTES) && how->codepage == 1200)
                n *= 2;
            return n;
        }
        case EM_GETTEXTRANGE: {
            auto* range = reinterpret_cast<TEXTRANGEW*>(lparam);
            if (!range)
                return 0;
            auto l = lock();
            return copy_out_unbounded(text().range(range->chrg.cpMin, range->chrg.cpMax),
                                      range->lpstrText);
        }
        case EM_GETSELTEXT: {
            auto l = lock();
            return copy_out_unbounded(
                text().range(text().selection_start(), text().selection_end()),
                reinterpret_cast<WCHAR*>(lparam));
        }
        case EM_REPLACESEL: {
            {
                auto l = lock();
                const auto* s = reinterpret_cast<LPCWSTR>(lparam);
                text().replace_selection(s ? std::u16string_view(s) : std::u16string_view(),
                                         now_ms(), wparam != 0);
            }
            repaint();
            notify_change();
            return 0;
        }
        case WM_CLEAR: {
            if (read_only())
                return 0;
            {
                auto l = lock();
                if (text().selection_empty())
                    return 0;
                text().replace_selection({}, now_ms(), true);
            }
            repaint();
            notify_change();
            return 0;
        }

        // ---- Selection ----
        case EM_EXSETSEL: {
            const auto* range = reinterpret_cast<const CHARRANGE*>(lparam);
            if (!range)
                return 0;
            // The caret goes to the greater end and into view.
            LRESULT caret;
            {
                auto l = lock();
                caret =
                    text().select_range(range->cpMin, range->cpMax, RichText::CaretAt::kGreater);
                text().scroll_to_caret();
            }
            repaint();
            return caret;
        }
        case EM_EXGETSEL: {
            auto* range = reinterpret_cast<CHARRANGE*>(lparam);
            if (!range)
                return 0;
            auto l = lock();
            range->cpMin = text().selection_start();
            range->cpMax = text().selection_end();
            return 0;
        }
        case EM_SETSEL: {
            {
                auto l = lock();
                text().select_range(as_long(wparam), static_cast<LONG>(lparam));
            }
            repaint();
            return 0;
        }
        case EM_GETSEL: {
            auto l = lock();
            const DWORD start = text().selection_start();
            const DWORD end = text().selection_end();
            if (auto* p = reinterpret_cast<DWORD*>(wparam))
                *p = start;
            if (auto* p = reinterpret_cast<DWORD*>(lparam))
                *p = end;
            if (start > 0xFFFF || end > 0xFFFF)
                return -1;
            return MAKELRESULT(start, end);
        }
        case EM_HIDESELECTION:
            return 0;

        // ---- Character formats ----
        case EM_GETCHARFORMAT: {
            auto* cf = reinterpret_cast<CHARFORMATW*>(lparam);
            if (!cf || !valid_size(cf->cbSize))
                return 0;
            auto l = lock();
            DWORD mask = CFM_ALL;
            const CharFormat f =
                (wparam & SCF_SELECTION) ? text().selection_format(&mask) : text().default_format();
            fill_format(cf, f, mask);
            return mask;
        }
        case EM_SETCHARFORMAT: {
            const auto* cf = reinterpret_cast<const CHARFORMATW*>(lparam);
            if (!cf || !valid_size(cf->cbSize))
                return 0;
            const CharFormat f = format_from(*cf);
            {
                auto l = lock();
                if (wparam & SCF_ALL) {
                    text().format_all(cf->dwMask, f);
                } else if (wparam & SCF_SELECTION) {
                    text().format_selection(cf->dwMask, f);
                } else {
                    text().set_default_format(cf->dwMask, f);
                }
            }
            repaint();
            return 1;
        }
        case EM_SETBKGNDCOLOR: {
            auto l = lock();
            const COLORREF previous = state_->background;
            state_->background = wparam ? 0xFFFFFF : static_cast<COLORREF>(lparam);
            return previous;
        }

        // ---- Lines and scrolling ----
        case EM_LINESCROLL: {
            // The horizontal count is not used by a rich edit control.
            if (!(style_of(window_) & ES_MULTILINE))
                return FALSE;
            LONG scrolled;
            {
                auto l = lock();
                scrolled = text().scroll_lines(static_cast<LONG>(lparam));
            }
            if (scrolled != 0)
                repaint();
            return TRUE;
        }
        case EM_SCROLL:
            return on_scroll(wparam);
        case WM_VSCROLL:
            on_scroll(LOWORD(wparam));
            return 0;
        case EM_SCROLLCARET: {
            auto l = lock();
            text().scroll_to_caret();
            return 0;
        }
        case EM_GETFIRSTVISIBLELINE: {
            auto l = lock();
            return text().first_visible_line();
        }
        case EM_GETLINECOUNT: {
            auto l = lock();
            return text().line_count();
        }
        case EM_LINEINDEX: {
            auto l = lock();
            const LONG line = as_long(wparam);
            return text().line_index(line < 0 ? text().line_from_char(text().caret()) : line);
        }
        case EM_LINELENGTH: {
            auto l = lock();
            const LONG cp = as_long(wparam);
            if (cp < 0)
                return text().unselected_on_selected_lines();
            if (cp > text().length())
                return 0;
            return text().line_length(text().line_from_char(cp));
        }
        case EM_LINEFROMCHAR: {
            auto l = lock();
            const LONG cp = as_long(wparam);
            return text().line_from_char(cp < 0 ? text().selection_start() : cp);
        }
        case EM_EXLINEFROMCHAR: {
            auto l = lock();
            return text().line_from_char(static_cast<LONG>(lparam));
        }
        case EM_POSFROMCHAR: {
            auto* point = reinterpret_cast<POINT*>(wparam);
            if (!point)
                return 0;
            auto l = lock();
            *point = point_from_char(text(), static_cast<LONG>(lparam));
            return 0;
        }
        case EM_CHARFROMPOS: {
            const auto* point = reinterpret_cast<const POINT*>(lparam);
            if (!point)
                return 0;
            auto l = lock();
            return char_from_point(text(), *point);
        }

        // ---- Editing state ----
        case EM_SETREADONLY: {
            const DWORD style = style_of(window_);
            SetWindowLongW(
                window_, GWL_STYLE,
                static_cast<LONG>(wparam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
            auto l = lock();
            state_->read_only = wparam != 0;
            return TRUE;
        }
        case EM_LIMITTEXT: {
            auto l = lock();
            state_->limit =
                wparam == 0 ? 64000 : static_cast<LONG>(std::min<WPARAM>(wparam, 0x7FFFFFFE));
            return 0;
        }
        case EM_EXLIMITTEXT: {
            auto l = lock();
            state_->limit =
                lparam == 0 ? 65536 : static_cast<LONG>(std::clamp<LPARAM>(lparam, 0, 0x7FFFFFFE));
            return 0;
        }
        case EM_GETLIMITTEXT: {
            auto l = lock();
            return state_->limit;
        }
        case EM_GETMODIFY: {
            auto l = lock();
            return text().modified() ? TRUE : FALSE;
        }
        case EM_SETMODIFY: {
            auto l = lock();
            text().set_modified(wparam != 0);
            return 0;
        }
        case EM_CANUNDO: {
            auto l = lock();
            return text().can_undo() ? TRUE : FALSE;
        }
        case EM_UNDO:
        case WM_UNDO: {
            bool undone;
            {
                auto l = lock();
                undone = text().undo(now_ms());
            }
            if (undone) {
                repaint();
                notify_change();
            }
            return undone ? TRUE : FALSE;
        }
        case EM_EMPTYUNDOBUFFER: {
            auto l = lock();
            text().empty_undo();
            return 0;
        }
        case EM_SETEVENTMASK: {
            auto l = lock();
            const DWORD previous = state_->event_mask;
            state_->event_mask = static_cast<DWORD>(lparam);
            return previous;
        }
        case EM_GETEVENTMASK: {
            auto l = lock();
            return state_->event_mask;
        }

        // ---- The user ----
        case WM_CHAR:
            return on_char(static_cast<char16_t>(wparam));
        case WM_KEYDOWN:
            return on_key_down(wparam);
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
            return on_mouse(message, wparam, lparam);
        case WM_LBUTTONUP:
            return 0;
        case WM_GETDLGCODE:
            return on_dialog_code(lparam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            auto l = lock();
            state_->focused = message == WM_SETFOCUS;
            return 0;
        }

        // ---- The window ----
        case WM_SIZE: {
            auto l = lock();
            text().set_visible_lines(HIWORD(lparam) / TextLayout::kLineHeight);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window_, &ps);
            EndPaint(window_, &ps);
            auto l = lock();
            ++state_->paints;
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, wparam, lparam);
    }
}

}  // namespace

LRESULT CALLBACK rich_edit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto& windows = Process::current().subsystem<ControlWindows>();
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        const bool child = cs && (cs->style & WS_CHILD);
        auto state = windows.add_rich_edit(
            window, child ? static_cast<int>(reinterpret_cast<INT_PTR>(cs->hMenu)) : 0);
        {
            std::lock_guard lock(state->mutex);
            state->read_only = cs && (cs->style & ES_READONLY);
            state->limit = kDefaultLimit;
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
                state->text.set_text(cs->lpszName, now_ms());
            }
            if (cs)
                state->text.set_visible_lines(cs->cy / TextLayout::kLineHeight);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto state = windows.find_rich_edit(window);
    if (!state)
        return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        windows.destroyed(window);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_CREATE) {
        RECT client{};
        if (GetClientRect(window, &client)) {
            std::lock_guard lock(state->mutex);
            state->text.set_visible_lines((client.bottom - client.top) / TextLayout::kLineHeight);
        }
        return 0;
    }
    return RichEditWindow(window, std::move(state)).handle(message, wparam, lparam);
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
    UnregisterClassW(RICHEDIT_CLASSW, instance);
}

}  // namespace sim::controls
