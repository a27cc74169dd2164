/*
 * Turns Json values into text and text into Json values. A recursive writer walks the value and
 * appends to one string. The public functions differ in the starting depth and the depth limit
 * they give it, which choose between one line and the indented layout. Strings and floating-point
 * numbers pass through the same two append functions that callers can use directly, so streamed
 * pieces and whole documents agree in form.
 */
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
      // An empty object skips the line breaks and comes out as {} at any depth.
      const bool multiLine = depth < multiLineDepth && !value.empty();
      const std::string indent(multiLine ? 2 * static_cast<size_t>(depth + 1) : 0, ' ');
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        out += first ? "" : ",";
        out += multiLine ? "\n" + indent : (first ? "" : " ");
        first = false;
        AppendJsonString(out, key);
        out += ": ";
        Write(member, out, depth + 1, multiLineDepth);
      }
      // The closing brace stands two blanks left of the members: at depth 1 the members have 4
      // blanks and the brace has 2.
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
        // Passing the limit itself as the depth makes the test depth < multiLineDepth fail for
        // everything inside the array, so objects in it stay on one line.
        Write(item, out, multiLineDepth, multiLineDepth);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      AppendJsonString(out, value.get_ref<const std::string&>());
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
      AppendJsonNumber(out, value.get<double>());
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

void AppendJsonDocument(std::string& out, const Json& value, int depth) {
  // The limit of 1 << 20 (1048576) lies far above practical nesting, so objects outside arrays are
  // broken into lines.
  Write(value, out, depth, 1 << 20);
}

std::string JsonDocument(const Json& value) {
  std::string out;
  Write(value, out, 0, 1 << 20);
  return out + "\n";
}

void AppendJsonNumber(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buffer[32];
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 bytes hold it and the error code needs no check. A whole value gets no decimal point: 2.0
  // is written as 2 and parses back as an integer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  out.append(buffer, result.ptr);
}

void AppendJsonString(std::string& out, std::string_view text) {
  // Names are nearly always printable ASCII without quotes or backslashes, which stand as they
  // are; anything else is escaped by the library.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    // Bytes from 0x80 up fail this test whether char is signed (they are negative) or unsigned
    // (they exceed 0x7f), so UTF-8 text goes to the library.
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string JsonNumberText(double x) {
  std::string out;
  AppendJsonNumber(out, x);
  return out;
}

std::string JsonStringText(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

Json ParseJson(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace zan
