// The binary resource formats of the platform, built from the script's statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::rc {

// Little-endian bytes with the 16- and 32-bit alignment that the formats use.
class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    // A UTF-16 string with its terminating zero.
    void text(const std::u16string& s);
    void raw(const std::vector<uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Pads with zeros to a multiple of `boundary` bytes from the start.
    void align(size_t boundary);
    void patch_u16(size_t offset, uint16_t v);
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// A resource type or name, a window class, a menu or a control's text: an ordinal or a string.
struct NameOrOrdinal {
    std::optional<uint16_t> ordinal;
    std::u16string name;

    static NameOrOrdinal of(uint16_t v) { return {v, {}}; }
    static NameOrOrdinal of(std::u16string s) { return {std::nullopt, std::move(s)}; }
    bool operator==(const NameOrOrdinal&) const = default;
    bool operator<(const NameOrOrdinal& other) const;
    std::string display() const;
};

struct DialogFont {
    uint16_t point_size = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 1;
    std::u16string face;
};

struct DialogItem {
    uint32_t help_id = 0;
    uint32_t ex_style = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal window_class;
    NameOrOrdinal title;  // a string, or an ordinal (an icon's resource id)
};

struct DialogTemplate {
    uint32_t help_id = 0;
    uint32_t ex_style = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::optional<NameOrOrdinal> menu;
    std::optional<NameOrOrdinal> window_class;
    std::u16string caption;
    std::optional<DialogFont> font;  // written when the style has DS_SETFONT
    std::vector<DialogItem> items;
};

// DLGTEMPLATEEX followed by its DWORD-aligned DLGITEMTEMPLATEEX items.
std::vector<uint8_t> build_dialog(const DialogTemplate& dialog);

// One RT_STRING block: 16 counted strings; absent ones are empty.
std::vector<uint8_t> build_string_block(const std::vector<std::optional<std::u16string>>& strings);

// VS_VERSIONINFO: the fixed part and the tree of StringFileInfo / VarFileInfo blocks.
struct VersionFixed {
    uint32_t file_version_ms = 0, file_version_ls = 0;
    uint32_t product_version_ms = 0, product_version_ls = 0;
    uint32_t flags_mask = 0, flags = 0, os = 0, type = 0, subtype = 0;
};
struct VersionNode {
    std::u16string key;
    bool is_text = true;         // wType 1 (text) or 0 (binary)
    std::vector<uint8_t> value;  // the value's bytes
    uint16_t value_length = 0;   // in characters for text, in bytes for binary
    std::vector<VersionNode> children;
};
std::vector<uint8_t> build_version(const VersionFixed& fixed,
                                   const std::vector<VersionNode>& blocks);

// An .ico file read as the images it holds, ready for RT_ICON and RT_GROUP_ICON.
struct IconImage {
    uint8_t width = 0, height = 0, color_count = 0;
    uint16_t planes = 0, bit_count = 0;
    std::vector<uint8_t> data;
};
// Throws std::runtime_error with the problem when the file is not an icon file.
std::vector<IconImage> read_icon_file(const std::string& bytes);
std::vector<uint8_t> build_icon_group(const std::vector<IconImage>& images,
                                      const std::vector<uint16_t>& ids);

}  // namespace velmora::rc
