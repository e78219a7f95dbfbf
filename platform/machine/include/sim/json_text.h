// JSON text written as it is produced, laid out as nlohmann's dump(2) lays it out: two spaces an
// indentation level, "key": value, empty containers as [] and {}. Strings are given as valid
// UTF-8 and written as they are, with '"', '\\' and the control characters escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class JsonText {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The member name of the next value, inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(int64_t value);
    void number(uint64_t value);
    void boolean(bool value);
    void null();
    // A value that nlohmann's dump(2) wrote, at the depth of this one.
    void dumped(std::string_view text);

    // The text so far; whole once every container is ended.
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void end(char close);
    void newline_indent(size_t depth);
    void quoted(std::string_view text);

    std::string out_;
    // For each open container: whether it has a value yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

}  // namespace sim
