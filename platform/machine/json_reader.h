// Reading a machine file's JSON text: the value, or a problem that names where it is.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace sim::machine_schema {

// Values nest at most this many levels deep (the top-level object is the first); a device and its
// children take two levels each, so devices nest 48 levels deep at most.
inline constexpr size_t kMaxNesting = 100;

// Parses text into a value. Throws Problem at the key of the value that cannot be read: a number
// too large for a double, a key given twice, nesting deeper than kMaxNesting; a syntax error gives
// its line and column instead (the Problem's key is then empty).
nlohmann::json read_json(const std::string& text);

}  // namespace sim::machine_schema
