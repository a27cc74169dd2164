/*
 * Parses the text of a beam line into a tree of items. Members checks the parentheses, splits the
 * text at its top level, strips signs and counts from each piece, and then stores a name or calls
 * itself for a sub-line. The first fault ends the parse at every depth, and items read before it
 * stay in the caller's vector.
 */
#include "core/files/import/line_members.h"

#include <algorithm>
#include <cctype>

#include "core/files/import/source_statements.h"

namespace zan::import {
namespace {

constexpr int kMaxNesting = 50;

bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == ':';
  });
}

bool Members(const std::string& text, std::vector<ImportedItem>& items, std::string& error, int depth) {
  if (depth > kMaxNesting) {
    error = "lines nested too deeply";
    return false;
  }
  int balance = 0;
  for (const char c : text) {
    balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    // Stopping below zero keeps the balance nonzero, so ")(" is rejected although its counts
    // match.
    if (balance < 0) break;
  }
  if (balance != 0) {
    error = "unbalanced parentheses";
    return false;
  }
  for (std::string piece : SplitTopLevel(text)) {
    if (piece.empty()) continue;
    ImportedItem item;
    // Signs and counts may alternate: "-2*-3*C" flips `reflected` twice and multiplies `repeat` to
    // 6, leaving "C".
    for (;;) {
      if (piece.starts_with('-')) {
        item.reflected = !item.reflected;
        piece = Trim(piece.substr(1));
        continue;
      }
      const size_t star = piece.find('*');
      // Only digits and spaces may precede the star, so the one inside "(2*A, B)" is left for the
      // sub-line.
      const bool count = star != std::string::npos && star > 0 &&
                         std::all_of(piece.begin(), piece.begin() + static_cast<long>(star),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ' '; });
      if (!count) break;
      const std::string digits = Trim(piece.substr(0, star));
      // Nine digits fit an int, and the product is tested as a double first, so the multiplication
      // below cannot overflow.
      if (digits.empty() || digits.size() > 9 || static_cast<double>(item.repeat) * std::stod(digits) > 1e9) {
        error = "repetition count " + digits + " too large";
        return false;
      }
      item.repeat *= std::stoi(digits);
      piece = Trim(piece.substr(star + 1));
    }
    if (piece.starts_with('(') && piece.ends_with(')')) {
      if (!Members(piece.substr(1, piece.size() - 2), item.items, error, depth + 1)) return false;
    } else if (IsName(piece)) {
      item.name = piece;
    } else {
      error = "member \"" + piece.substr(0, 40) + "\" not understood";
      return false;
    }
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

bool ParseLineMembers(const std::string& text, std::vector<ImportedItem>& items, std::string& error) {
  return Members(text, items, error, 0);
}

}  // namespace zan::import
