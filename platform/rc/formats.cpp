// Writing the binary resource formats that the compiler alone makes: string tables, icon groups
// and version information.
#include "formats.h"

#include <stdexcept>

#include "constants.h"
#include "token.h"

namespace velmora::rc {

std::string display(const NameOrOrdinal& n) {
    return n.ordinal ? std::to_string(*n.ordinal) : "\"" + to_utf8(n.name) + "\"";
}

namespace {

void version_node(ByteWriter& w, const VersionNode& node) {
    size_t start = w.size();
    w.u16(0);  // wLength, patched below
    w.u16(node.value_length);
    w.u16(node.is_text ? 1 : 0);
    w.text(node.key);
    w.align(4);
    w.raw(node.value);
    for (const auto& child : node.children) {
        w.align(4);
        version_node(w, child);
    }
    w.patch_u16(start, static_cast<uint16_t>(w.size() - start));
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

}  // namespace

std::vector<uint8_t> build_string_block(const std::vector<std::optional<std::u16string>>& strings) {
    ByteWriter w;
    for (size_t i = 0; i < 16; ++i) {
        const std::u16string empty;
        const std::u16string& s = i < strings.size() && strings[i] ? *strings[i] : empty;
        w.u16(static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            w.u16(c);
    }
    return w.take();
}

std::vector<uint8_t> build_version(const VersionFixed& f, const std::vector<VersionNode>& blocks) {
    ByteWriter fixed;
    fixed.u32(0xFEEF04BD);  // dwSignature
    fixed.u32(0x00010000);  // dwStrucVersion
    fixed.u32(f.file_version_ms);
    fixed.u32(f.file_version_ls);
    fixed.u32(f.product_version_ms);
    fixed.u32(f.product_version_ls);
    fixed.u32(f.flags_mask);
    fixed.u32(f.flags);
    fixed.u32(f.os);
    fixed.u32(f.type);
    fixed.u32(f.subtype);
    fixed.u32(0);  // dwFileDateMS
    fixed.u32(0);  // dwFileDateLS

    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    root.is_text = false;
    root.value = fixed.take();
    root.value_length = static_cast<uint16_t>(root.value.size());
    root.children = blocks;
    ByteWriter w;
    version_node(w, root);
    return w.take();
}

std::vector<IconImage> read_icon_file(const std::string& b) {
    if (b.size() < 6 || le16(b, 0) != 0 || le16(b, 2) != 1) {
        throw std::runtime_error("is not an icon file");
    }
    size_t count = le16(b, 4);
    if (count == 0)
        throw std::runtime_error("holds no images");
    if (b.size() < 6 + 16 * count)
        throw std::runtime_error("is cut short");
    std::vector<IconImage> images;
    for (size_t i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        IconImage image;
        image.width = static_cast<uint8_t>(b[e]);
        image.height = static_cast<uint8_t>(b[e + 1]);
        image.color_count = static_cast<uint8_t>(b[e + 2]);
        image.planes = le16(b, e + 4);
        image.bit_count = le16(b, e + 6);
        uint32_t size = le32(b, e + 8);
        uint32_t offset = le32(b, e + 12);
        if (size == 0 || static_cast<uint64_t>(offset) + size > b.size()) {
            throw std::runtime_error("has an image outside the file");
        }
        image.data.assign(b.begin() + offset, b.begin() + offset + size);
        // Entries may leave planes and depth to the image's own BITMAPINFOHEADER.
        if ((image.planes == 0 || image.bit_count == 0) && size >= 40 && le32(b, offset) == 40) {
            if (image.planes == 0)
                image.planes = le16(b, offset + 12);
            if (image.bit_count == 0)
                image.bit_count = le16(b, offset + 14);
        }
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<uint8_t> build_icon_group(const std::vector<IconImage>& images,
                                      const std::vector<uint16_t>& ids) {
    ByteWriter w;
    w.u16(0);  // idReserved
    w.u16(1);  // idType: icons
    w.u16(static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        w.u8(image.width);
        w.u8(image.height);
        w.u8(image.color_count);
        w.u8(0);
        w.u16(image.planes);
        w.u16(image.bit_count);
        w.u32(static_cast<uint32_t>(image.data.size()));
        w.u16(ids[i]);
    }
    return w.take();
}

}  // namespace velmora::rc
