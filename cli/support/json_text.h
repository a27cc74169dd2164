// Pieces of the one JSON object a --json command prints: numbers as shortest round-trip
// decimals (null when not finite) and quoted strings.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace zan::cli {

inline std::string JsonNumber(double x) {
  if (!std::isfinite(x)) return "null";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

inline std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace zan::cli
