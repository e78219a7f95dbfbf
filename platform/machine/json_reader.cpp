// The machine file's JSON reader: the parser's events build the value while the key of the value
// being read is known, so that every problem can name it, and nesting stays within its limit
// before anything deep is built.
#include "json_reader.h"

#include <optional>
#include <vector>

#include "machine_schema.h"

using nlohmann::json;

namespace sim::machine_schema {
namespace {

// Line and column of a byte offset (1-based both), as an editor shows them.
std::pair<size_t, size_t> line_and_column(const std::string& text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The parser's own words for a syntax error, without its prefix and position.
std::string syntax_detail(const std::string& what) {
    auto column = what.find("column ");
    auto colon = what.find(": ", column == std::string::npos ? 0 : column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

class Builder : public nlohmann::json_sax<json> {
public:
    explicit Builder(const std::string& text) : text_(text) {}

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool value) override { return add(json(value)); }
    bool number_integer(number_integer_t value) override { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
    bool string(string_t& value) override { return add(json(std::move(value))); }
    bool binary(binary_t&) override { return refuse(key_here(), "binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Frame& top = stack_.back();
        if (top.value->contains(name))
            return refuse(member_key(path(), name), "given twice");
        top.name = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        if (problem_)
            return false;  // ours, already told
        if (error.id == 406) {
            // Only a number's overflow is out of range here.
            auto what = std::string(error.what());
            auto quote = what.find('\'');
            auto number = quote == std::string::npos ? what : what.substr(quote);
            return refuse(key_here(), "number out of range: " + number);
        }
        auto [line, column] = line_and_column(text_, position > 0 ? position - 1 : 0);
        return refuse("", "JSON syntax error at line " + std::to_string(line) + ", column " +
                              std::to_string(column) + ": " + syntax_detail(error.what()));
    }

    json take() { return std::move(root_); }
    const std::optional<Problem>& problem() const { return problem_; }

private:
    struct Frame {
        json* value;
        std::string name;  // the member being read, in an object
    };

    // The key of the innermost container, spelled out only when a problem needs it: each open
    // container is the last value of the one around it.
    std::string path() const {
        std::string key;
        for (size_t i = 1; i < stack_.size(); ++i) {
            const Frame& around = stack_[i - 1];
            key = around.value->is_array() ? index_key(key, around.value->size() - 1)
                                           : member_key(key, around.name);
        }
        return key;
    }

    // The key of the value about to be read.
    std::string key_here() const {
        if (stack_.empty())
            return "(top level)";
        const Frame& top = stack_.back();
        if (top.value->is_array())
            return index_key(path(), top.value->size());
        return member_key(path(), top.name);
    }

    // Puts a value where the parser is; its place stays put while it is being filled, since its
    // container takes no other value meanwhile.
    json* place(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& top = stack_.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(value));
            return &top.value->back();
        }
        json& member = (*top.value)[top.name];
        member = std::move(value);
        return &member;
    }
    bool add(json value) {
        place(std::move(value));
        return true;
    }

    bool open(json empty) {
        if (stack_.size() >= kMaxNesting)
            return refuse(key_here(),
                          "nested more than " + std::to_string(kMaxNesting) + " levels deep");
        json* value = place(std::move(empty));
        stack_.push_back({value, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    bool refuse(std::string key, std::string problem) {
        problem_.emplace(std::move(key), problem);
        return false;
    }

    const std::string& text_;
    json root_;
    std::vector<Frame> stack_;
    std::optional<Problem> problem_;
};

}  // namespace

json read_json(const std::string& text) {
    Builder builder(text);
    bool good = json::sax_parse(text, &builder);
    if (builder.problem())
        throw *builder.problem();
    if (!good)
        throw Problem("", "JSON syntax error");
    return builder.take();
}

}  // namespace sim::machine_schema
