// A window's state and the setters that keep its invariants.
#include "window.h"

#include <cstring>
#include <utility>

namespace sim::user {
namespace {

RECT union_rect(const RECT& a, const RECT& b) {
    if (a.left >= a.right || a.top >= a.bottom)
        return b;
    if (b.left >= b.right || b.top >= b.bottom)
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

Window::Window(const Initial& initial)
    : proc_(initial.proc),
      style_(initial.style),
      ex_style_(initial.ex_style),
      owner_(initial.owner),
      id_(initial.id),
      instance_(initial.instance),
      extra_(initial.extra_bytes, 0),
      rect_(initial.rect),
      insets_(frame_for(initial.style, initial.ex_style)) {}

std::optional<LONG_PTR> Window::get_long(int index, size_t size) const {
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(proc_);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(instance_);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(is_child() ? parent : owner_);
        case GWLP_ID:
            return static_cast<LONG_PTR>(id_);
        case GWL_STYLE:
            return static_cast<LONG>(style_);
        case GWL_EXSTYLE:
            return static_cast<LONG>(ex_style_);
        case GWLP_USERDATA:
            return user_data_;
        default:
            break;
    }
    if (index < 0 || static_cast<size_t>(index) + size > extra_.size())
        return std::nullopt;
    if (size == sizeof(LONG_PTR)) {
        LONG_PTR v;
        std::memcpy(&v, extra_.data() + index, size);
        return v;
    }
    LONG v32;
    std::memcpy(&v32, extra_.data() + index, sizeof(v32));
    return v32;
}

std::optional<LONG_PTR> Window::set_long(int index, LONG_PTR value, size_t size) {
    auto old = get_long(index, size);
    if (!old)
        return std::nullopt;
    switch (index) {
        case GWLP_WNDPROC:
            proc_ = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE:
            instance_ = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            if (!is_child())
                owner_ = reinterpret_cast<HWND>(value);
            break;
        case GWLP_ID:
            id_ = static_cast<UINT_PTR>(value);
            break;
        case GWL_STYLE:
            style_ = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            ex_style_ = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            user_data_ = value;
            break;
        default:
            if (size == sizeof(LONG_PTR)) {
                std::memcpy(extra_.data() + index, &value, size);
            } else {
                LONG v32 = static_cast<LONG>(value);
                std::memcpy(extra_.data() + index, &v32, sizeof(v32));
            }
            break;
    }
    return old;
}

bool Window::set_visible(bool visible) {
    const DWORD before = style_;
    style_ = visible ? (style_ | WS_VISIBLE) : (style_ & ~WS_VISIBLE);
    return style_ != before;
}

bool Window::set_enabled(bool enabled) {
    const DWORD before = style_;
    style_ = enabled ? (style_ & ~WS_DISABLED) : (style_ | WS_DISABLED);
    return style_ != before;
}

void Window::set_size_state(DWORD state) {
    if (!(style_ & (WS_MINIMIZE | WS_MAXIMIZE))) {
        restore_rect_ = rect_;
        restore_insets_ = insets_;
    }
    style_ &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    style_ |= state & (WS_MINIMIZE | WS_MAXIMIZE);
}

RECT Window::frame_for(DWORD style, DWORD ex_style) {
    if (style & WS_MINIMIZE)
        return RECT{0, 0, 0, 0};
    LONG edge = 0;
    if (style & WS_THICKFRAME) {
        edge = 4;
    } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
        edge = 3;
    } else if (style & WS_BORDER) {
        edge = 1;
    }
    if (ex_style & WS_EX_CLIENTEDGE)
        edge += 2;
    if (ex_style & WS_EX_STATICEDGE)
        edge += 1;
    LONG caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    return RECT{edge, edge + caption, edge, edge};
}

void Window::place(const RECT& r, const std::optional<RECT>& frame) {
    rect_ = r;
    if (frame)
        insets_ = *frame;
}

bool Window::set_text(std::u16string text) {
    if (text == text_)
        return false;
    text_ = std::move(text);
    return true;
}

HICON Window::icon(WPARAM which) const {
    switch (which) {
        case ICON_BIG:
            return big_icon_;
        case ICON_SMALL:
            return small_icon_;
        case ICON_SMALL2:
            return small_icon_ ? small_icon_ : big_icon_;
        default:
            return nullptr;
    }
}

HICON Window::set_icon(WPARAM which, HICON icon) {
    return std::exchange(which == ICON_BIG ? big_icon_ : small_icon_, icon);
}

void Window::add_update(const RECT& r, bool erase) {
    update_ = invalid_ ? union_rect(update_, r) : r;
    invalid_ = true;
    erase_ = erase_ || erase;
}

void Window::validate(const RECT* r) {
    if (!r || covers(*r, update_)) {
        invalid_ = false;
        erase_ = false;
        update_ = RECT{};
    }
}

void Window::make_dialog(HFONT font, bool message_box, UINT box_type) {
    dialog_ = std::make_unique<DialogInfo>();
    dialog_->font = font;
    dialog_->message_box = message_box;
    dialog_->box_type = box_type;
}

bool Window::end_dialog(INT_PTR result) {
    if (!dialog_)
        return false;
    dialog_->ended = true;
    dialog_->result = result;
    return true;
}

bool Window::set_default_id(UINT id) {
    if (!dialog_)
        return false;
    dialog_->def_id = id;
    dialog_->has_def_id = true;
    return true;
}

bool Window::set_dialog_font(HFONT font) {
    if (!dialog_)
        return false;
    dialog_->font = font;
    return true;
}

bool Window::save_dialog_focus(HWND focus) {
    if (!dialog_)
        return false;
    dialog_->saved_focus = focus;
    return true;
}

}  // namespace sim::user
