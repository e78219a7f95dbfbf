// The dialog template resource: the model that the resource compiler writes and the dialog manager
// reads, in the extended form (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items) and, for reading, the
// plain one (DLGTEMPLATE). Plain C++: the resource compiler is a host tool without the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::resources {

// A resource type or name, a window class, a menu or a control's text: an ordinal or a string.
struct NameOrOrdinal {
    std::optional<uint16_t> ordinal;
    std::u16string name;

    static NameOrOrdinal of(uint16_t v) { return {v, {}}; }
    static NameOrOrdinal of(std::u16string s) { return {std::nullopt, std::move(s)}; }
    bool operator==(const NameOrOrdinal&) const = default;
    bool operator<(const NameOrOrdinal& other) const;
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
    std::optional<NameOrOrdinal> window_class;
    std::optional<NameOrOrdinal> title;  // a string, or an ordinal (an icon's resource id)
    // Read only: the item's creation data, at its size word; null when it has none.
    const uint8_t* creation_data = nullptr;
};

struct DialogTemplate {
    bool extended = true;  // always written extended
    uint32_t help_id = 0;
    uint32_t ex_style = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::optional<NameOrOrdinal> menu;
    std::optional<NameOrOrdinal> window_class;
    std::u16string caption;
    std::optional<DialogFont> font;  // written and read when the style has DS_SETFONT
    std::vector<DialogItem> items;
};

// The template's bytes: DLGTEMPLATEEX followed by its DWORD-aligned items.
std::vector<uint8_t> write_dialog_template(const DialogTemplate& dialog);

// Reads a template of either form; size is its length in bytes when known (0: unknown). nullopt
// for a template that is cut short or malformed.
std::optional<DialogTemplate> read_dialog_template(const void* data, size_t size);

// The predefined control classes that a template names by ordinal (0x80 "Button" ... 0x85
// "ComboBox"): the class of an ordinal (empty for another), and the ordinal of a class name (case
// ignored).
std::u16string predefined_class_name(uint16_t ordinal);
std::optional<uint16_t> predefined_class_ordinal(std::u16string_view name);

}  // namespace sim::resources
