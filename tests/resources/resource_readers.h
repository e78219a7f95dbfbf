// Readers of the platform's binary resource formats, for checking what the compiler produced.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace resource_readers {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint16_t u16() {
        need(2);
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    std::u16string text() {
        std::u16string s;
        for (char16_t c; (c = u16()) != 0;)
            s.push_back(c);
        return s;
    }
    void align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
    std::vector<uint8_t> take(size_t n) {
        need(n);
        std::vector<uint8_t> out(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return out;
    }
    size_t pos() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    size_t size() const { return bytes_.size(); }

private:
    void need(size_t n) const {
        if (pos_ + n > bytes_.size())
            throw std::out_of_range("read past the resource's end");
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// sz_Or_Ord: none (0x0000), an ordinal (0xFFFF, n) or a string.
struct NameOrOrdinal {
    bool none = false;
    std::optional<uint16_t> ordinal;
    std::u16string text;
};

inline NameOrOrdinal name_or_ordinal(Reader& r) {
    NameOrOrdinal n;
    size_t at = r.pos();
    uint16_t first = r.u16();
    if (first == 0) {
        n.none = true;
    } else if (first == 0xFFFF) {
        n.ordinal = r.u16();
    } else {
        r.seek(at);
        n.text = r.text();
    }
    return n;
}

struct DialogItem {
    uint32_t help_id, ex_style, style;
    int16_t x, y, cx, cy;
    int32_t id;
    NameOrOrdinal window_class, title;
    uint16_t extra_count;
};

struct Dialog {
    uint16_t version, signature;
    uint32_t help_id, ex_style, style;
    uint16_t count;
    int16_t x, y, cx, cy;
    NameOrOrdinal menu, window_class;
    std::u16string title;
    uint16_t point_size = 0, weight = 0;
    uint8_t italic = 0, charset = 0;
    std::u16string face;
    std::vector<DialogItem> items;
};

// DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items; each item must start on a DWORD boundary.
inline Dialog read_dialog(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    Dialog d;
    d.version = r.u16();
    d.signature = r.u16();
    d.help_id = r.u32();
    d.ex_style = r.u32();
    d.style = r.u32();
    d.count = r.u16();
    d.x = r.i16();
    d.y = r.i16();
    d.cx = r.i16();
    d.cy = r.i16();
    d.menu = name_or_ordinal(r);
    d.window_class = name_or_ordinal(r);
    d.title = r.text();
    if (d.style & 0x40) {  // DS_SETFONT
        d.point_size = r.u16();
        d.weight = r.u16();
        d.italic = r.u8();
        d.charset = r.u8();
        d.face = r.text();
    }
    for (uint16_t i = 0; i < d.count; ++i) {
        r.align4();
        DialogItem item;
        item.help_id = r.u32();
        item.ex_style = r.u32();
        item.style = r.u32();
        item.x = r.i16();
        item.y = r.i16();
        item.cx = r.i16();
        item.cy = r.i16();
        item.id = static_cast<int32_t>(r.u32());
        item.window_class = name_or_ordinal(r);
        item.title = name_or_ordinal(r);
        item.extra_count = r.u16();
        r.take(item.extra_count);
        d.items.push_back(std::move(item));
    }
    if (r.pos() != r.size())
        throw std::length_error("bytes after the last control");
    return d;
}

// One node of VS_VERSIONINFO: wLength, wValueLength, wType, szKey, its value and children,
// each child on a 32-bit boundary.
struct VersionNode {
    uint16_t length, value_length, type;
    std::u16string key;
    std::vector<uint8_t> value;
    std::vector<VersionNode> children;

    const VersionNode* child(const std::u16string& k) const {
        for (const auto& c : children) {
            if (c.key == k)
                return &c;
        }
        return nullptr;
    }
    std::u16string text_value() const {
        std::u16string s;
        for (size_t i = 0; i + 1 < value.size(); i += 2) {
            char16_t c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
            if (c == 0)
                break;
            s.push_back(c);
        }
        return s;
    }
};

inline VersionNode read_version_node(Reader& r) {
    size_t start = r.pos();
    VersionNode n;
    n.length = r.u16();
    n.value_length = r.u16();
    n.type = r.u16();
    n.key = r.text();
    r.align4();
    size_t end = start + n.length;
    size_t value_bytes = n.type == 1 ? 2u * n.value_length : n.value_length;
    n.value = r.take(value_bytes);
    for (;;) {
        r.align4();
        if (r.pos() >= end)
            break;
        n.children.push_back(read_version_node(r));
    }
    if (r.pos() > end + 3)
        throw std::length_error("a version block's children overrun it");
    r.seek(end);
    return n;
}

inline VersionNode read_version(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    VersionNode root = read_version_node(r);
    if (root.length != bytes.size())
        throw std::length_error("wLength is not the resource's size");
    return root;
}

}  // namespace resource_readers
