// Windows path syntax: drive, components, joining, the file and folder parts, reserved characters.
// Shared by the file system, the file API, the module table, the process and device functions,
// the command interpreter and the machine file's checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::windows_path {

struct Parsed {
    char16_t drive = 0;  // upper case
    std::vector<std::u16string> components;
};

inline bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

inline bool is_drive_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline char16_t upper_drive(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Splits at every separator, dropping empty components.
inline std::vector<std::u16string> split(std::u16string_view text) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : text) {
        if (is_separator(c)) {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

// A path of the form "X:\a\b" (separators either way, no "." or ".." expected).
inline std::optional<Parsed> parse_full(std::u16string_view text) {
    if (text.size() < 3 || !is_drive_letter(text[0]) || text[1] != u':' || !is_separator(text[2]))
        return std::nullopt;
    return Parsed{upper_drive(text[0]), split(text.substr(3))};
}

inline std::u16string join(char16_t drive, const std::vector<std::u16string>& components) {
    std::u16string out{drive, u':', u'\\'};
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            out += u'\\';
        out += components[i];
    }
    return out;
}

// The last component of a path (after its last separator), and the path before that separator
// (empty when there is none).
inline std::u16string_view file_part(std::u16string_view path) {
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

inline std::u16string_view folder_part(std::u16string_view path) {
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// The folder that holds the last component of a full path, a drive's root with its separator:
// "C:\a\b" -> "C:\a", "C:\a" -> "C:\"; empty when there is no separator.
inline std::u16string_view parent_folder(std::u16string_view full) {
    auto slash = full.find_last_of(u'\\');
    if (slash == std::u16string_view::npos)
        return {};
    return full.substr(0, slash == 2 ? 3 : slash);
}

// The parts of a name as written on a command line, where a drive's colon also ends a folder:
// "C:\x\*.inf" -> "C:\x\" and "*.inf", "C:*.inf" -> "C:" and "*.inf", "a" -> "" and "a". The
// folder keeps its separator.
inline std::u16string_view written_file_part(std::u16string_view path) {
    auto slash = path.find_last_of(u"\\/");
    if (slash == std::u16string_view::npos)
        return path.size() >= 2 && path[1] == u':' ? path.substr(2) : path;
    return path.substr(slash + 1);
}

inline std::u16string_view written_folder_part(std::u16string_view path) {
    auto slash = path.find_last_of(u"\\/");
    if (slash == std::u16string_view::npos)
        return path.size() >= 2 && path[1] == u':' ? path.substr(0, 2) : std::u16string_view();
    return path.substr(0, slash + 1);
}

// A character that no file or folder name may hold, the separators apart: the control
// characters and < > : " | ? *.
inline bool is_reserved_character(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
           c == u'*';
}

}  // namespace sim::windows_path
