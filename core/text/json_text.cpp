#include "core/text/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zan {
namespace {

// Containers nested less than `multiLineDepth` deep are written one member per line; deeper
// ones, and every array, on one line.
void Write(const Json& value, std::string& out, int depth, int multiLineDepth) {
  switch (value.type()) {
    case Json::value_t::object: {
      const bool multiLine = depth < multiLineDepth && !value.empty();
      const std::string indent(multiLine ? 2 * static_cast<size_t>(depth + 1) : 0, ' ');
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        out += first ? "" : ",";
        out += multiLine ? "\n" + indent : (first ? "" : " ");
        first = false;
        out += JsonStringText(key);
        out += ": ";
        Write(member, out, depth + 1, multiLineDepth);
      }
      if (multiLine) out += "\n" + std::string(2 * static_cast<size_t>(depth), ' ');
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ", ";
        first = false;
        Write(item, out, multiLineDepth, multiLineDepth);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      out += JsonStringText(value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += JsonNumberText(value.get<double>());
      return;
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "null";
      return;
  }
}

}  // namespace

std::string JsonLine(const Json& value) {
  std::string out;
  Write(value, out, 0, 0);
  return out;
}

std::string JsonDocument(const Json& value) {
  std::string out;
  Write(value, out, 0, 1 << 20);
  return out + "\n";
}

std::string JsonNumberText(double x) {
  if (!std::isfinite(x)) return "null";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

std::string JsonStringText(std::string_view text) {
  // Names are nearly always printable ASCII without quotes or backslashes, which stand as they
  // are; anything else is escaped by the library.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (plain) return "\"" + std::string(text) + "\"";
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ParseJson(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace zan
