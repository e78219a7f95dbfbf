// The record's JSON writer lays out and escapes its text as nlohmann-json's dump(2) does, so that
// a record reads the same whichever of the two wrote it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json_text.h"

namespace {

using json = nlohmann::ordered_json;

void write(sim::entry::JsonText& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object:
            out.begin_object();
            for (const auto& [key, member] : value.items()) {
                out.key(key);
                write(out, member);
            }
            out.end_object();
            break;
        case json::value_t::array:
            out.begin_array();
            for (const auto& element : value)
                write(out, element);
            out.end_array();
            break;
        case json::value_t::string:
            out.string(value.get_ref<const std::string&>());
            break;
        case json::value_t::number_integer:
            out.number(value.get<int64_t>());
            break;
        case json::value_t::number_unsigned:
            out.number(value.get<uint64_t>());
            break;
        case json::value_t::boolean:
            out.boolean(value.get<bool>());
            break;
        default:
            out.null();
            break;
    }
}

TEST(JsonText, WritesAsNlohmannDumpsWithTwoSpaces) {
    const json cases[] = {
        json::object(),
        json::array(),
        json(nullptr),
        json("top"),
        json::parse(R"({"a": [], "b": {}, "c": [[], [{}], {"d": []}], "e": null})"),
        json::parse(R"([true, false, 0, -1, 42, -9223372036854775808, 18446744073709551615])"),
        json::parse(R"({"nested": {"deeper": {"deepest": [1, [2, [3]]]}}, "after": "x"})"),
        // Every escape, the control characters without a short form, DEL and non-ASCII as is.
        json{{"quotes \"and\" \\", "\b\f\n\r\t"},
             {"controls", std::string("\x01\x1f\x00z", 4)},
             {"plain", "\x7f caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             {"", ""}},
    };
    for (const auto& value : cases) {
        sim::entry::JsonText out;
        write(out, value);
        EXPECT_EQ(out.text(), value.dump(2)) << value.dump();
    }
}

}  // namespace
