// The binary resource formats of the platform that the compiler alone writes (string tables,
// version information, icon groups), built from the script's statements; dialog templates have
// their model of their own, shared with the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "dialog_template.h"

namespace velmora::rc {

using sim::resources::ByteWriter;
using sim::resources::DialogFont;
using sim::resources::DialogItem;
using sim::resources::DialogTemplate;
using sim::resources::NameOrOrdinal;

// A name or ordinal as diagnostics show it: 5, or "NAME".
std::string display(const NameOrOrdinal& n);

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
