// Numbers of the reference files (../shared/reference/NAME.json): a small reader for their
// flat layout, where every key is unique.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace zan::test {

// The numbers after "key": in a JSON text whose keys are unique (a single number, or the
// numbers of an array).
inline std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return values;
  size_t pos = json.find(':', at) + 1;
  while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\n')) ++pos;
  const bool array = json[pos] == '[';
  if (array) ++pos;
  while (pos < json.size()) {
    size_t used = 0;
    values.push_back(std::stod(json.substr(pos, 40), &used));
    pos += used;
    while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\n')) ++pos;
    if (!array || json[pos] != ',') break;
    ++pos;
  }
  return values;
}

inline double JsonNumber(const std::string& json, const std::string& key) {
  const std::vector<double> v = JsonNumbers(json, key);
  return v.empty() ? std::nan("") : v[0];
}

}  // namespace zan::test
