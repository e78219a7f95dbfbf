// The INF reader: sections of key = value lines, comma-separated values, ';' comments, quoted
// strings, '\' line continuations and %token% replaced from [Strings].
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::devices {

struct InfLine {
    std::optional<std::u16string> key;   // none for a line without '='
    std::vector<std::u16string> values;  // the fields after '=' (or of the whole line)
    int number = 0;                      // 1-based line number where the line starts
};

class InfFile {
public:
    // Reads an INF's text. Never fails: text outside any section and lines that are not
    // understood are kept or skipped as Setup would.
    static InfFile parse(std::u16string_view text);
    // The text of an INF file's bytes: UTF-16LE or UTF-8 after a byte-order mark, else UTF-8
    // (a byte that is no UTF-8 reads as the Latin-1 character).
    static std::u16string decode(std::string_view bytes);
    static InfFile from_bytes(std::string_view bytes) { return parse(decode(bytes)); }

    // Sections of the same name are one section. Names match without regard to case.
    bool has_section(std::u16string_view name) const { return section(name) != nullptr; }
    const std::vector<InfLine>* section(std::u16string_view name) const;
    std::vector<std::u16string> section_names() const;

    // The first value of the first line with the key; nullopt when there is none.
    std::optional<std::u16string> value(std::u16string_view section, std::u16string_view key) const;
    // Every value of every line with the key, in order.
    std::vector<std::u16string> values(std::u16string_view section, std::u16string_view key) const;

private:
    struct Section {
        std::u16string name;
        std::vector<InfLine> lines;
    };
    std::vector<Section> sections_;
    std::map<std::u16string, size_t> index_;  // upper-cased name -> sections_
};

}  // namespace sim::devices
