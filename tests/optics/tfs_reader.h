// A strict reader of TFS tables as MAD-X writes them and TFS readers accept: header lines
// "@ KEY TYPE VALUE" (%le number, %d integer, %NNs string of NN characters in quotes), one "*"
// line of column names, one "$" line of column types (%s, %le, %d), then one line per row with
// every value right-aligned under its column name. Used by the tests to check ZAN's files.
#pragma once

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zan::test {

struct TfsTable {
  std::map<std::string, std::string> headers;  // value as written (strings without quotes)
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<std::vector<std::string>> rows;  // strings without quotes
  std::string error;                           // empty when the text is a valid table

  double Header(const std::string& key) const {
    auto it = headers.find(key);
    return it == headers.end() ? std::nan("") : std::strtod(it->second.c_str(), nullptr);
  }
  int Column(const std::string& name) const {
    for (size_t c = 0; c < names.size(); ++c) {
      if (names[c] == name) return static_cast<int>(c);
    }
    return -1;
  }
};

namespace tfs_detail {

struct Token {
  std::string text;
  size_t end;  // column after its last character
  bool quoted;
};

inline std::vector<Token> Tokens(const std::string& line, size_t from) {
  std::vector<Token> tokens;
  size_t i = from;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool quoted = line[i] == '"';
    if (quoted) {
      j = line.find('"', i + 1);
      j = j == std::string::npos ? line.size() : j + 1;
    } else {
      while (j < line.size() && line[j] != ' ') ++j;
    }
    tokens.push_back({quoted ? line.substr(i + 1, j - i - 2) : line.substr(i, j - i), j, quoted});
    i = j;
  }
  return tokens;
}

inline bool IsNumber(const std::string& text) {
  if (text == "nan" || text == "-nan" || text == "inf" || text == "-inf") return true;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

}  // namespace tfs_detail

inline TfsTable ReadTfs(const std::string& text) {
  using tfs_detail::Token;
  TfsTable table;
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto fail = [&table](const std::string& why, const std::string& line) {
    table.error = why + ": " + line.substr(0, 120);
    return table;
  };
  const std::regex header(R"(^@ (\S+) +(%le|%d|%(\d{2,})s) +(.*)$)");
  size_t i = 0;
  for (; i < lines.size() && lines[i].starts_with("@"); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, header)) return fail("bad header line", lines[i]);
    const std::string type = m[2];
    std::string value = m[4];
    if (type == "%le" && !tfs_detail::IsNumber(value)) return fail("not a number", lines[i]);
    if (type == "%d" && !std::regex_match(value, std::regex(R"(-?\d+)"))) return fail("not an integer", lines[i]);
    if (type != "%le" && type != "%d") {
      if (value.size() < 2 || value.front() != '"' || value.back() != '"') return fail("unquoted string", lines[i]);
      value = value.substr(1, value.size() - 2);
      if (value.size() != static_cast<size_t>(std::stoi(m[3]))) return fail("string length", lines[i]);
    }
    table.headers[m[1]] = value;
  }
  if (i + 1 >= lines.size() || !lines[i].starts_with("* ") || !lines[i + 1].starts_with("$ ")) {
    return fail("no column names and types", i < lines.size() ? lines[i] : "");
  }
  const std::vector<Token> names = tfs_detail::Tokens(lines[i], 1);
  const std::vector<Token> types = tfs_detail::Tokens(lines[i + 1], 1);
  if (names.empty() || names.size() != types.size()) return fail("names and types differ in number", lines[i]);
  for (size_t c = 0; c < names.size(); ++c) {
    table.names.push_back(names[c].text);
    table.types.push_back(types[c].text);
    if (types[c].text != "%s" && types[c].text != "%le" && types[c].text != "%d") {
      return fail("unknown type " + types[c].text, lines[i + 1]);
    }
  }
  for (size_t j = i + 2; j < lines.size(); ++j) {
    if (!lines[j].starts_with(" ")) return fail("row not starting with a blank", lines[j]);
    const std::vector<Token> cells = tfs_detail::Tokens(lines[j], 0);
    if (cells.size() != names.size()) return fail("wrong number of values", lines[j]);
    std::vector<std::string> row;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].end != names[c].end) return fail("value not right-aligned under " + names[c].text, lines[j]);
      if ((table.types[c] == "%s") != cells[c].quoted) return fail("value type of " + names[c].text, lines[j]);
      if (table.types[c] != "%s" && !tfs_detail::IsNumber(cells[c].text)) return fail("not a number", lines[j]);
      row.push_back(cells[c].text);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace zan::test
