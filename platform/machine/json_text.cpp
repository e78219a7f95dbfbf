// JSON text written as it is produced.
#include "sim/json_text.h"

#include <charconv>

namespace sim {

void JsonText::newline_indent(size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void JsonText::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty())
        return;
    if (filled_.back())
        out_ += ',';
    filled_.back() = true;
    newline_indent(filled_.size());
}

void JsonText::begin_object() {
    before_value();
    out_ += '{';
    filled_.push_back(false);
}

void JsonText::begin_array() {
    before_value();
    out_ += '[';
    filled_.push_back(false);
}

void JsonText::end(char close) {
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled)
        newline_indent(filled_.size());
    out_ += close;
}

void JsonText::end_object() {
    end('}');
}

void JsonText::end_array() {
    end(']');
}

void JsonText::key(std::string_view name) {
    before_value();
    quoted(name);
    out_ += ": ";
    after_key_ = true;
}

void JsonText::string(std::string_view text) {
    before_value();
    quoted(text);
}

void JsonText::number(int64_t value) {
    before_value();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonText::number(uint64_t value) {
    before_value();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonText::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonText::null() {
    before_value();
    out_ += "null";
}

void JsonText::dumped(std::string_view text) {
    before_value();
    const size_t depth = filled_.size();
    for (char c : text) {
        if (c == '\n')
            newline_indent(depth);
        else
            out_ += c;
    }
}

void JsonText::quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.reserve(out_.size() + text.size() + 2);
    out_ += '"';
    size_t plain = 0;  // the start of the run not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out_.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                out_ += "\\u00";
                out_ += kHex[c >> 4];
                out_ += kHex[c & 0xF];
                break;
        }
    }
    out_.append(text.data() + plain, text.size() - plain);
    out_ += '"';
}

}  // namespace sim
