// JSON texts ZAN writes and reads, through nlohmann-json: a document is built as an ordered
// JSON value (members keep the order they are added in, the order scripts see) and written
// with numbers in shortest round-trip form (std::to_chars, "null" when not finite) and
// strings escaped per RFC 8259 (control characters as escapes, invalid UTF-8 replaced by
// U+FFFD), so that any lattice title or element name gives valid JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zan {

using Json = nlohmann::ordered_json;

// On one line, with ", " between items and ": " after keys: {"a": 1, "b": [1, 2]}.
std::string JsonLine(const Json& value);

// Objects one member per line, indented by two spaces per level; arrays and everything in
// them on one line. Ends with a line break. The layout of JSON files.
std::string JsonDocument(const Json& value);

// Appends `value` as JsonDocument lays it out when it stands at nesting depth `depth` (its
// members indented by 2 * (depth + 1) spaces), without a final line break: for writers that
// stream the bulk of a large document themselves and build only its small parts as values.
void AppendJsonDocument(std::string& out, const Json& value, int depth);

// JsonNumberText and JsonStringText appended to `out`, without a string per value.
void AppendJsonNumber(std::string& out, double x);
void AppendJsonString(std::string& out, std::string_view text);

// One number: shortest round-trip decimal, or "null" when not finite.
std::string JsonNumberText(double x);

// One string in quotes, escaped.
std::string JsonStringText(std::string_view text);

// Parses a JSON text; a discarded value (is_discarded()) when it is not valid JSON.
Json ParseJson(std::string_view text);

}  // namespace zan
