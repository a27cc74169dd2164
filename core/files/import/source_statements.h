// The statements of a MAD-X or elegant text with the line each begins on. Comments are removed
// and the text outside quotes is upper-cased (both languages ignore case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan::import {

struct SourceStatement {
  size_t offset = 0, size = 0;  // of its text in StatementSplit::texts
  int line = 0;                 // 1-based line of the statement's first character
};

// MAD-X: statements end at ";" (not inside "{...}" lists); "!" and "//" comment to the end of
// the line, "/* ... */" spans lines. A block after IF, ELSEIF, ELSE, WHILE or MACRO ends with its
// closing "}". An unclosed quote or block comment is reported in `error` with its line.
// The statements' texts are kept one after the other in one string (a file of 10,000
// statements makes one allocation, not 10,000).
struct StatementSplit {
  std::string texts;
  std::vector<SourceStatement> statements;
  std::string error;
  int errorLine = 0;

  std::string_view Text(const SourceStatement& s) const { return std::string_view(texts).substr(s.offset, s.size); }
};
StatementSplit SplitMadxStatements(std::string_view text);

// elegant: one statement per line, continued onto the next by a final "&"; "!" comments to the
// end of the line (outside quotes).
StatementSplit SplitElegantStatements(std::string_view text);

// Cuts `text` at the commas that are not inside parentheses, braces or quotes; the pieces are
// trimmed of blanks.
std::vector<std::string> SplitTopLevel(std::string_view text, char separator = ',');
// The same pieces as views into `text`, for readers that copy only what they keep; the second
// form fills `pieces` (cleared first), so that a reader can reuse one vector for every statement.
std::vector<std::string_view> SplitTopLevelViews(std::string_view text, char separator = ',');
void SplitTopLevelViews(std::string_view text, std::vector<std::string_view>& pieces, char separator = ',');

std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

}  // namespace zan::import
