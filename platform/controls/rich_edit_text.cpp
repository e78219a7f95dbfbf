// A rich edit control's text: set, read and replaced.
#include "rich_edit_control.h"

#include <richedit.h>

#include <algorithm>
#include <string>

namespace sim::controls {
namespace {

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

}  // namespace

Handled handle_text(RichEditControl& control, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SETTEXT: {
            {
                auto c = control.content();
                const auto* s = reinterpret_cast<LPCWSTR>(lparam);
                c->text.set_text(s ? std::u16string_view(s) : std::u16string_view(),
                                 RichEditControl::now_ms());
            }
            control.repaint();
            // A multiline control does not report text set this way.
            if (!(control.style() & ES_MULTILINE))
                control.notify_change();
            return TRUE;
        }
        case WM_GETTEXT: {
            auto c = control.content();
            return copy_out(c->text.text_crlf(), reinterpret_cast<WCHAR*>(lparam), wparam);
        }
        case WM_GETTEXTLENGTH: {
            auto c = control.content();
            return static_cast<LRESULT>(c->text.text_crlf().size());
        }
        case EM_GETTEXTLENGTHEX: {
            const auto* how = reinterpret_cast<const GETTEXTLENGTHEX*>(wparam);
            if (!how)
                return E_INVALIDARG;
            if (((how->flags & GTL_PRECISE) && (how->flags & GTL_CLOSE)) ||
                ((how->flags & GTL_NUMCHARS) && (how->flags & GTL_NUMBYTES))) {
                return E_INVALIDARG;
            }
            auto c = control.content();
            LRESULT n = (how->flags & GTL_USECRLF) ? c->text.text_crlf().size() : c->text.length();
            if ((how->flags & GTL_NUMBYTES) && how->codepage == 1200)
                n *= 2;
            return n;
        }
        case EM_GETTEXTRANGE: {
            auto* range = reinterpret_cast<TEXTRANGEW*>(lparam);
            if (!range)
                return 0;
            auto c = control.content();
            return copy_out_unbounded(c->text.range(range->chrg.cpMin, range->chrg.cpMax),
                                      range->lpstrText);
        }
        case EM_GETSELTEXT: {
            auto c = control.content();
            return copy_out_unbounded(
                c->text.range(c->text.selection_start(), c->text.selection_end()),
                reinterpret_cast<WCHAR*>(lparam));
        }
        case EM_REPLACESEL: {
            {
                auto c = control.content();
                const auto* s = reinterpret_cast<LPCWSTR>(lparam);
                c->text.replace_selection(s ? std::u16string_view(s) : std::u16string_view(),
                                          RichEditControl::now_ms(), wparam != 0);
            }
            control.repaint();
            control.notify_change();
            return 0;
        }
        case WM_CLEAR: {
            if (control.read_only())
                return 0;
            {
                auto c = control.content();
                if (c->text.selection_empty())
                    return 0;
                c->text.replace_selection({}, RichEditControl::now_ms(), true);
            }
            control.repaint();
            control.notify_change();
            return 0;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim::controls
