// Numbers of the reference files (../shared/reference/NAME.json): a small reader for their
// flat layout, where every key is unique, and for nested keys given as a path.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace zan::test {

// The numbers after the key found at or after `from` (a single number, or the numbers of an
// array; null reads as NaN).
inline std::vector<double> JsonNumbersFrom(const std::string& json, const std::string& key,
                                           size_t from) {
  std::vector<double> values;
  const size_t at = json.find("\"" + key + "\"", from);
  if (at == std::string::npos) return values;
  size_t pos = json.find(':', at) + 1;
  while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\n')) ++pos;
  const bool array = json[pos] == '[';
  if (array) ++pos;
  while (pos < json.size()) {
    while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\n')) ++pos;
    size_t used = 0;
    if (json.compare(pos, 4, "null") == 0) {
      values.push_back(std::nan(""));
      used = 4;
    } else {
      values.push_back(std::stod(json.substr(pos, 40), &used));
    }
    pos += used;
    while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\n')) ++pos;
    if (!array || json[pos] != ',') break;
    ++pos;
  }
  return values;
}

// The numbers after "key": in a JSON text whose keys are unique.
inline std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  return JsonNumbersFrom(json, key, 0);
}

// The numbers at a path of nested keys, each searched after the previous one; for files whose
// objects name their members before any later sibling reuses the name (the reference files).
inline std::vector<double> JsonNumbersAt(const std::string& json,
                                         std::initializer_list<std::string> path) {
  size_t from = 0;
  std::string last;
  for (const std::string& key : path) {
    if (!last.empty()) {
      from = json.find("\"" + last + "\"", from);
      if (from == std::string::npos) return {};
    }
    last = key;
  }
  return JsonNumbersFrom(json, last, from);
}

inline double JsonNumberAt(const std::string& json, std::initializer_list<std::string> path) {
  const std::vector<double> v = JsonNumbersAt(json, path);
  return v.empty() ? std::nan("") : v[0];
}

inline double JsonNumber(const std::string& json, const std::string& key) {
  const std::vector<double> v = JsonNumbers(json, key);
  return v.empty() ? std::nan("") : v[0];
}

}  // namespace zan::test
