// The INF reader.
#include "inf_file.h"

#include "sim/unicode.h"

namespace sim::devices {
namespace {

struct Segment {
    std::u16string text;
    bool quoted = false;
};
using RawField = std::vector<Segment>;

struct RawLine {
    bool has_key = false;
    RawField key;
    std::vector<RawField> values;
    int number = 0;
};

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == 0x1A;
}

// A logical line's text without its comment, continuation lines joined.
struct LogicalLine {
    std::u16string text;
    int number;
};

std::vector<LogicalLine> logical_lines(std::u16string_view text) {
    std::vector<LogicalLine> lines;
    std::u16string pending;
    int pending_number = 0;
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view raw = text.substr(start, end - start);
        ++number;
        // Cut the comment: a ';' outside quotes.
        bool quoted = false;
        size_t cut = raw.size();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'"')
                quoted = !quoted;
            if (raw[i] == u';' && !quoted) {
                cut = i;
                break;
            }
        }
        std::u16string_view body = raw.substr(0, cut);
        while (!body.empty() && is_blank(body.back()))
            body.remove_suffix(1);
        if (pending.empty())
            pending_number = number;
        // A '\' at the end (outside a comment) continues the line on the next one.
        if (!body.empty() && body.back() == u'\\' && cut == raw.size() && end < text.size()) {
            body.remove_suffix(1);
            pending.append(body);
        } else {
            pending.append(body);
            lines.push_back({std::move(pending), pending_number});
            pending.clear();
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

// One field: blanks around it dropped, quoted parts kept as written ("" is one quote).
RawField read_field(std::u16string_view text) {
    RawField field;
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    size_t last = text.size();
    while (last > i && is_blank(text[last - 1]))
        --last;
    text = text.substr(i, last - i);
    Segment plain;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != u'"') {
            plain.text += text[k];
            continue;
        }
        if (!plain.text.empty())
            field.push_back(std::move(plain));
        plain = {};
        Segment quoted{u"", true};
        for (++k; k < text.size(); ++k) {
            if (text[k] == u'"') {
                if (k + 1 < text.size() && text[k + 1] == u'"') {
                    quoted.text += u'"';
                    ++k;
                    continue;
                }
                break;
            }
            quoted.text += text[k];
        }
        field.push_back(std::move(quoted));
    }
    if (!plain.text.empty())
        field.push_back(std::move(plain));
    return field;
}

// Splits at the separators that lie outside quotes.
std::vector<std::u16string_view> split_outside_quotes(std::u16string_view text, char16_t separator,
                                                      size_t max_parts) {
    std::vector<std::u16string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        if (text[i] == separator && !quoted && parts.size() + 1 < max_parts) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::u16string literal(const RawField& field) {
    std::u16string text;
    for (const auto& segment : field)
        text += segment.text;
    return text;
}

// %token% from [Strings] in the unquoted parts; %% is one '%'; an unknown token stays.
std::u16string resolve(const RawField& field,
                       const std::map<std::u16string, std::u16string>& strings) {
    std::u16string text;
    for (const auto& segment : field) {
        if (segment.quoted) {
            text += segment.text;
            continue;
        }
        const std::u16string& s = segment.text;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != u'%') {
                text += s[i];
                continue;
            }
            size_t close = s.find(u'%', i + 1);
            if (close == std::u16string::npos) {
                text.append(s, i, std::u16string::npos);
                break;
            }
            if (close == i + 1) {
                text += u'%';
            } else {
                auto token = s.substr(i + 1, close - i - 1);
                auto found = strings.find(to_upper(token));
                text += found != strings.end() ? found->second : s.substr(i, close - i + 1);
            }
            i = close;
        }
    }
    return text;
}

void append_utf8(std::u16string& out, std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0   ? b
                      : extra == 1 ? (b & 0x1F)
                      : extra == 2 ? (b & 0x0F)
                                   : (b & 0x07);
        bool good = extra >= 0 && i + static_cast<size_t>(extra) < bytes.size();
        for (int k = 1; good && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                good = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (good && extra > 0 &&
            (cp < (extra == 1   ? 0x80u
                   : extra == 2 ? 0x800u
                                : 0x10000u) ||
             cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            good = false;
        if (!good) {
            out += static_cast<char16_t>(b);  // Latin-1
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(extra) + 1;
    }
}

}  // namespace

std::u16string InfFile::decode(std::string_view bytes) {
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return text;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    text.reserve(bytes.size());
    append_utf8(text, bytes);
    return text;
}

InfFile InfFile::parse(std::u16string_view text) {
    // First the raw lines by section, then [Strings], then every field with its tokens replaced.
    std::vector<std::pair<std::u16string, std::vector<RawLine>>> raw_sections;
    std::vector<RawLine>* current = nullptr;
    for (auto& line : logical_lines(text)) {
        std::u16string_view body = line.text;
        size_t first = 0;
        while (first < body.size() && is_blank(body[first]))
            ++first;
        body.remove_prefix(first);
        if (body.empty())
            continue;
        if (body[0] == u'[') {
            size_t close = body.find(u']');
            std::u16string_view name = body.substr(
                1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
            while (!name.empty() && is_blank(name.front()))
                name.remove_prefix(1);
            while (!name.empty() && is_blank(name.back()))
                name.remove_suffix(1);
            raw_sections.emplace_back(std::u16string(name), std::vector<RawLine>{});
            current = &raw_sections.back().second;
            continue;
        }
        if (!current)
            continue;  // text before the first section
        RawLine raw;
        raw.number = line.number;
        auto halves = split_outside_quotes(body, u'=', 2);
        std::u16string_view rest = body;
        if (halves.size() == 2) {
            raw.has_key = true;
            raw.key = read_field(halves[0]);
            rest = halves[1];
        }
        for (auto part : split_outside_quotes(rest, u',', std::u16string_view::npos))
            raw.values.push_back(read_field(part));
        // "key =" with nothing after it has one empty value; a line without '=' keeps its fields.
        current->push_back(std::move(raw));
    }

    std::map<std::u16string, std::u16string> strings;
    for (const auto& [name, lines] : raw_sections) {
        if (!iequals(name, u"Strings"))
            continue;
        for (const auto& raw : lines) {
            if (!raw.has_key)
                continue;
            std::u16string value;
            for (size_t i = 0; i < raw.values.size(); ++i) {
                if (i)
                    value += u',';
                value += literal(raw.values[i]);
            }
            strings.emplace(to_upper(literal(raw.key)), std::move(value));
        }
    }

    InfFile inf;
    for (auto& [name, lines] : raw_sections) {
        auto key = to_upper(name);
        auto found = inf.index_.find(key);
        size_t at;
        if (found == inf.index_.end()) {
            at = inf.sections_.size();
            inf.index_.emplace(key, at);
            inf.sections_.push_back({name, {}});
        } else {
            at = found->second;
        }
        auto& target = inf.sections_[at].lines;
        for (const auto& raw : lines) {
            InfLine line;
            line.number = raw.number;
            if (raw.has_key)
                line.key = resolve(raw.key, strings);
            for (const auto& field : raw.values)
                line.values.push_back(resolve(field, strings));
            target.push_back(std::move(line));
        }
    }
    return inf;
}

const std::vector<InfLine>* InfFile::section(std::u16string_view name) const {
    auto found = index_.find(to_upper(name));
    return found == index_.end() ? nullptr : &sections_[found->second].lines;
}

std::vector<std::u16string> InfFile::section_names() const {
    std::vector<std::u16string> names;
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}

std::optional<std::u16string> InfFile::value(std::u16string_view section_name,
                                             std::u16string_view key) const {
    const auto* lines = section(section_name);
    if (!lines)
        return std::nullopt;
    for (const auto& line : *lines) {
        if (line.key && iequals(*line.key, key))
            return line.values.empty() ? std::u16string() : line.values.front();
    }
    return std::nullopt;
}

std::vector<std::u16string> InfFile::values(std::u16string_view section_name,
                                            std::u16string_view key) const {
    std::vector<std::u16string> all;
    const auto* lines = section(section_name);
    if (!lines)
        return all;
    for (const auto& line : *lines) {
        if (line.key && iequals(*line.key, key))
            all.insert(all.end(), line.values.begin(), line.values.end());
    }
    return all;
}

}  // namespace sim::devices
