// Dialog templates as stored in the resources: DLGTEMPLATE and DLGTEMPLATEEX with their items.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sim::user {

// A menu, class or title field: nothing, an ordinal, or a string.
struct NameOrOrdinal {
    bool present = false;
    bool is_ordinal = false;
    WORD ordinal = 0;
    std::u16string name;
};

struct DialogItemTemplate {
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrdinal window_class;
    NameOrOrdinal title;
    const BYTE* creation_data = nullptr;  // points at its size word; null when there is none
};

struct DialogTemplate {
    bool extended = false;
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal window_class;
    std::u16string title;
    bool has_font = false;
    WORD point_size = 0;
    WORD weight = 0;
    bool italic = false;
    BYTE charset = 0;
    std::u16string face;
    std::vector<DialogItemTemplate> items;
};

// Reads a template; size is its length in bytes when known (0: unknown). nullopt for a template
// that is cut short or malformed.
std::optional<DialogTemplate> parse_dialog_template(const void* data, size_t size);

// The class name of a predefined control's ordinal (0x80 "Button" ... 0x85 "ComboBox").
std::u16string predefined_class(WORD ordinal);

}  // namespace sim::user
