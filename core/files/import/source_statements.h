// The statements of a MAD-X or elegant text with the line each begins on. Comments are removed
// and the text outside quotes is upper-cased (both languages ignore case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan::import {

struct SourceStatement {
  std::string text;
  int line = 0;  // 1-based line of the statement's first character
};

// MAD-X: statements end at ";" (not inside "{...}" lists); "!" and "//" comment to the end of
// the line, "/* ... */" spans lines. A block after IF, ELSEIF, ELSE, WHILE or MACRO ends with its
// closing "}". An unclosed quote or block comment is reported in `error` with its line.
struct StatementSplit {
  std::vector<SourceStatement> statements;
  std::string error;
  int errorLine = 0;
};
StatementSplit SplitMadxStatements(std::string_view text);

// elegant: one statement per line, continued onto the next by a final "&"; "!" comments to the
// end of the line (outside quotes).
StatementSplit SplitElegantStatements(std::string_view text);

// Cuts `text` at the commas that are not inside parentheses, braces or quotes; the pieces are
// trimmed of blanks.
std::vector<std::string> SplitTopLevel(std::string_view text, char separator = ',');
// The same pieces as views into `text`, for readers that copy only what they keep.
std::vector<std::string_view> SplitTopLevelViews(std::string_view text, char separator = ',');

std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

}  // namespace zan::import
