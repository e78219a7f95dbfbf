// Writing and reading dialog templates, little-endian, with the formats' 16- and 32-bit alignment.
#include "dialog_template.h"

#include "byte_writer.h"

namespace sim::resources {
namespace {

constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT

constexpr struct {
    uint16_t ordinal;
    const char16_t* name;
} kPredefinedClasses[] = {
    {0x0080, u"Button"},  {0x0081, u"Edit"},      {0x0082, u"Static"},
    {0x0083, u"ListBox"}, {0x0084, u"ScrollBar"}, {0x0085, u"ComboBox"},
};

char16_t ascii_upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool ascii_iequals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    }
    return true;
}

// sz_Or_Ord: 0x0000 for none, 0xFFFF and the ordinal, or a terminated string.
void write_name_or_ordinal(ByteWriter& w, const std::optional<NameOrOrdinal>& value) {
    if (!value) {
        w.u16(0);
    } else if (value->ordinal) {
        w.u16(0xFFFF);
        w.u16(*value->ordinal);
    } else {
        w.text(value->name);
    }
}

uint16_t word(int16_t v) {
    return static_cast<uint16_t>(v);
}

class Reader {
public:
    Reader(const uint8_t* base, size_t size) : base_(base), size_(size) {}

    bool ok() const { return ok_; }
    const uint8_t* here() const { return base_ + at_; }

    uint16_t u16() {
        if (!need(2))
            return 0;
        uint16_t v = static_cast<uint16_t>(base_[at_] | (base_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    uint8_t u8() { return need(1) ? base_[at_++] : 0; }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    std::u16string text() {
        std::u16string s;
        for (;;) {
            uint16_t c = u16();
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
    std::optional<NameOrOrdinal> name_or_ordinal() {
        uint16_t first = u16();
        if (!ok_ || first == 0)
            return std::nullopt;
        if (first == 0xFFFF)
            return NameOrOrdinal::of(u16());
        std::u16string name(1, static_cast<char16_t>(first));
        name += text();
        return NameOrOrdinal::of(std::move(name));
    }
    void align(size_t to) { skip((to - at_ % to) % to); }
    void skip(size_t n) {
        if (need(n))
            at_ += n;
    }

private:
    bool need(size_t n) {
        if (size_ && at_ + n > size_)
            ok_ = false;
        return ok_;
    }

    const uint8_t* base_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

bool NameOrOrdinal::operator<(const NameOrOrdinal& other) const {
    if (ordinal.has_value() != other.ordinal.has_value())
        return ordinal.has_value();
    if (ordinal)
        return *ordinal < *other.ordinal;
    return name < other.name;
}

std::vector<uint8_t> write_dialog_template(const DialogTemplate& d) {
    ByteWriter w;
    w.u16(1);       // dlgVer
    w.u16(0xFFFF);  // signature: the extended template
    w.u32(d.help_id);
    w.u32(d.ex_style);
    w.u32(d.style);
    w.u16(static_cast<uint16_t>(d.items.size()));
    w.u16(word(d.x));
    w.u16(word(d.y));
    w.u16(word(d.cx));
    w.u16(word(d.cy));
    write_name_or_ordinal(w, d.menu);
    write_name_or_ordinal(w, d.window_class);
    w.text(d.caption);
    if ((d.style & kSetFont) && d.font) {
        w.u16(d.font->point_size);
        w.u16(d.font->weight);
        w.u8(d.font->italic);
        w.u8(d.font->charset);
        w.text(d.font->face);
    }
    for (const auto& item : d.items) {
        w.align(4);
        w.u32(item.help_id);
        w.u32(item.ex_style);
        w.u32(item.style);
        w.u16(word(item.x));
        w.u16(word(item.y));
        w.u16(word(item.cx));
        w.u16(word(item.cy));
        w.u32(item.id);
        write_name_or_ordinal(w, item.window_class);
        write_name_or_ordinal(w, item.title);
        w.u16(0);  // extraCount
    }
    return w.take();
}

std::optional<DialogTemplate> read_dialog_template(const void* data, size_t size) {
    if (!data)
        return std::nullopt;
    Reader r(static_cast<const uint8_t*>(data), size);
    DialogTemplate t;
    uint16_t first = r.u16();
    uint16_t second = r.u16();
    if (first == 1 && second == 0xFFFF) {
        t.help_id = r.u32();
        t.ex_style = r.u32();
        t.style = r.u32();
    } else {
        t.extended = false;
        t.style = static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16);
        t.ex_style = r.u32();
    }
    uint16_t count = r.u16();
    t.x = r.s16();
    t.y = r.s16();
    t.cx = r.s16();
    t.cy = r.s16();
    t.menu = r.name_or_ordinal();
    t.window_class = r.name_or_ordinal();
    t.caption = r.text();
    if (t.style & kSetFont) {
        DialogFont font;
        font.point_size = r.u16();
        if (t.extended) {
            font.weight = r.u16();
            font.italic = r.u8() != 0;
            font.charset = r.u8();
        } else {
            font.charset = 0;
        }
        font.face = r.text();
        t.font = std::move(font);
    }
    if (!r.ok())
        return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        r.align(4);
        DialogItem item;
        if (t.extended) {
            item.help_id = r.u32();
            item.ex_style = r.u32();
            item.style = r.u32();
        } else {
            item.style = r.u32();
            item.ex_style = r.u32();
        }
        item.x = r.s16();
        item.y = r.s16();
        item.cx = r.s16();
        item.cy = r.s16();
        item.id = t.extended ? r.u32() : r.u16();
        item.window_class = r.name_or_ordinal();
        item.title = r.name_or_ordinal();
        const uint8_t* data_start = r.here();
        uint16_t extra = r.u16();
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

std::u16string predefined_class_name(uint16_t ordinal) {
    for (const auto& c : kPredefinedClasses) {
        if (c.ordinal == ordinal)
            return c.name;
    }
    return {};
}

std::optional<uint16_t> predefined_class_ordinal(std::u16string_view name) {
    for (const auto& c : kPredefinedClasses) {
        if (ascii_iequals(name, c.name))
            return c.ordinal;
    }
    return std::nullopt;
}

}  // namespace sim::resources
