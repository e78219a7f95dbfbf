// Reading dialog templates.
#include "dialog_template.h"

#include <cstring>

namespace sim::user {
namespace {

class Reader {
public:
    Reader(const BYTE* base, size_t size) : base_(base), size_(size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    const BYTE* here() const { return base_ + at_; }

    void need(size_t n) {
        if (size_ && at_ + n > size_)
            ok_ = false;
    }
    WORD word() {
        need(2);
        if (!ok_)
            return 0;
        WORD v;
        std::memcpy(&v, base_ + at_, 2);
        at_ += 2;
        return v;
    }
    DWORD dword() {
        need(4);
        if (!ok_)
            return 0;
        DWORD v;
        std::memcpy(&v, base_ + at_, 4);
        at_ += 4;
        return v;
    }
    BYTE byte() {
        need(1);
        if (!ok_)
            return 0;
        return base_[at_++];
    }
    short sword() { return static_cast<short>(word()); }
    std::u16string string() {
        std::u16string s;
        for (;;) {
            WORD c = word();
            if (!ok_ || c == 0)
                break;
            s.push_back(static_cast<char16_t>(c));
            if (s.size() > 0x8000) {
                ok_ = false;
                break;
            }
        }
        return s;
    }
    NameOrOrdinal name_or_ordinal() {
        NameOrOrdinal n;
        WORD first = word();
        if (!ok_ || first == 0)
            return n;
        n.present = true;
        if (first == 0xFFFF) {
            n.is_ordinal = true;
            n.ordinal = word();
            return n;
        }
        n.name.push_back(static_cast<char16_t>(first));
        n.name += string();
        return n;
    }
    void align(size_t to) {
        size_t pad = (to - at_ % to) % to;
        need(pad);
        at_ += pad;
    }
    void skip(size_t n) {
        need(n);
        at_ += n;
    }

private:
    const BYTE* base_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::u16string predefined_class(WORD ordinal) {
    switch (ordinal) {
        case 0x0080:
            return u"Button";
        case 0x0081:
            return u"Edit";
        case 0x0082:
            return u"Static";
        case 0x0083:
            return u"ListBox";
        case 0x0084:
            return u"ScrollBar";
        case 0x0085:
            return u"ComboBox";
        default:
            return std::u16string();
    }
}

std::optional<DialogTemplate> parse_dialog_template(const void* data, size_t size) {
    if (!data)
        return std::nullopt;
    Reader r(static_cast<const BYTE*>(data), size);
    DialogTemplate t;
    WORD first = r.word();
    WORD second = r.word();
    WORD count = 0;
    if (first == 1 && second == 0xFFFF) {
        t.extended = true;
        t.help_id = r.dword();
        t.ex_style = r.dword();
        t.style = r.dword();
    } else {
        t.style = static_cast<DWORD>(first) | (static_cast<DWORD>(second) << 16);
        t.ex_style = r.dword();
    }
    count = r.word();
    t.x = r.sword();
    t.y = r.sword();
    t.cx = r.sword();
    t.cy = r.sword();
    t.menu = r.name_or_ordinal();
    t.window_class = r.name_or_ordinal();
    t.title = r.string();
    if (t.style & DS_SETFONT) {
        t.has_font = true;
        t.point_size = r.word();
        if (t.extended) {
            t.weight = r.word();
            t.italic = r.byte() != 0;
            t.charset = r.byte();
        }
        t.face = r.string();
    }
    if (!r.ok())
        return std::nullopt;
    for (WORD i = 0; i < count; ++i) {
        r.align(4);
        DialogItemTemplate item;
        if (t.extended) {
            item.help_id = r.dword();
            item.ex_style = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.ex_style = r.dword();
        }
        item.x = r.sword();
        item.y = r.sword();
        item.cx = r.sword();
        item.cy = r.sword();
        item.id = t.extended ? r.dword() : r.word();
        item.window_class = r.name_or_ordinal();
        item.title = r.name_or_ordinal();
        const BYTE* data_start = r.here();
        WORD extra = r.word();
        if (extra) {
            item.creation_data = data_start;
            // The extended form counts the bytes after the size word; the plain form counts
            // the size word too.
            r.skip(t.extended ? extra : (extra >= 2 ? extra - 2u : 0u));
        }
        if (!r.ok())
            return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

}  // namespace sim::user
