/*
 * Cuts MAD-X and elegant text into upper-cased statements without comments, each tagged with its
 * starting line, and cuts a statement further at its top-level separators. The MAD-X splitter is a
 * single pass over the characters that writes straight into the shared string of the result and
 * closes a statement by trimming the end of that string. The elegant splitter works line by line
 * and gathers continued lines in a buffer of its own before adding them. Statements are recorded
 * as offsets, not pointers, so they stay valid when the result is moved or copied.
 */
#include "core/files/import/source_statements.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zan::import {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Characters that neither end, comment, quote or nest a MAD-X statement nor are blank: they are
// only copied (upper-cased) into the statement. A table, as the splitter asks for every byte.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const char c : {'!', '/', '"', '\'', '{', '}', ';', ' ', '\t', '\r', '\n', '\f', '\v'}) {
    plain[static_cast<unsigned char>(c)] = false;
  }
  return plain;
}();
// The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
bool IsPlain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

// Whether the statement begun so far opens a block; only its first words are looked at, so
// that a long statement costs no more than a short one.
bool StartsBlock(std::string_view statement) {
  const std::string head = Trim(statement.substr(0, 64));
  for (std::string_view word : {"IF", "ELSEIF", "ELSE", "WHILE", "MACRO"}) {
    // The character after the word must not be a letter or digit, so a name such as "IFIELD" does
    // not count as "IF".
    if (head.starts_with(word) && (head.size() == word.size() || !std::isalnum(static_cast<unsigned char>(head[word.size()])))) {
      return true;
    }
  }
  // Catches the named form, where the word follows the colon: "M(X): MACRO = {...}".
  const size_t colon = head.find(':');
  return colon != std::string::npos && Trim(head.substr(colon + 1)).starts_with("MACRO");
}

// Appends the statement, trimmed, unless it is blank.
void AddStatement(StatementSplit& split, std::string_view text, int line) {
  const std::string_view statement = TrimView(text);
  if (statement.empty()) return;
  // The offset is the length before the text is appended, so these two steps must keep their
  // order.
  split.statements.push_back({split.texts.size(), statement.size(), line});
  split.texts += statement;
}

}  // namespace

std::string_view TrimView(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && Blank(text[a])) ++a;
  while (b > a && Blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

StatementSplit SplitMadxStatements(std::string_view text) {
  StatementSplit split;
  split.statements.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
  // The statement being read is the end of split.texts from `begin` on.
  std::string& current = split.texts;
  // Each input character adds at most one to the output and a comment shrinks to one blank, so
  // this capacity is enough for the whole pass.
  current.reserve(text.size());
  size_t begin = 0;
  int line = 1, start = 1, depth = 0;
  char quote = 0;
  bool begun = false;  // the statement has a character that is not blank
  // Closes the statement in place: the trimmed part is recorded and whatever follows it is cut
  // off. With " A=1 " read from begin 0, the offset is 1, the size 3 and the string is cut to 4,
  // where the next statement begins. A blank statement is removed entirely.
  auto finish = [&] {
    const std::string_view statement = TrimView(std::string_view(current).substr(begin));
    if (begun && !statement.empty()) {
      const size_t offset = static_cast<size_t>(statement.data() - current.data());
      split.statements.push_back({offset, statement.size(), start});
      current.resize(offset + statement.size());
    } else {
      current.resize(begin);
    }
    begin = current.size();
    begun = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // A run of characters without meaning to the statement structure is copied upper-cased in
    // one go: most of a lattice file is such runs.
    if (quote == 0 && IsPlain(text[i])) {
      size_t end = i + 1;
      while (end < text.size() && IsPlain(text[end])) ++end;
      if (!begun) {
        begun = true;
        start = line;
      }
      const size_t from = current.size();
      current.append(text.substr(i, end - i));
      for (size_t k = from; k < current.size(); ++k) current[k] = Upper(current[k]);
      // One less than the end of the run, because the loop itself steps on.
      i = end - 1;
      continue;
    }
    const char c = text[i];
    // Counts line breaks that reach this point; the comment branches below jump over theirs and
    // have to count them themselves.
    if (c == '\n') ++line;

    if (quote != 0) {
      if (c == '\n') {
        split.error = "unclosed quote";
        // The break has just been counted, so the quote stands on the line before. The statements
        // finished earlier stay in the result.
        split.errorLine = line - 1;
        return split;
      }
      current += c;
      if (c == quote) quote = 0;
      continue;
    }
    // Tested after the quote branch, so a "!" or "//" inside quotes is ordinary text.
    if (c == '!' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
      while (i < text.size() && text[i] != '\n') ++i;
      if (i < text.size()) ++line;
      // The blank keeps the words on either side apart: "A!x" followed by a line "B" reads "A B",
      // not "AB". It does not set begun, so a leading comment does not shift the statement's line.
      current += ' ';
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const int opened = line;
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) {
        split.error = "unclosed comment /*";
        split.errorLine = opened;
        return split;
      }
      line += static_cast<int>(std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(end), '\n'));
      i = end + 1;
      current += ' ';
      continue;
    }
    if (!begun && !Blank(c)) {
      begun = true;
      start = line;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      current += c;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}') {
      // A stray "}" must not push the depth below zero, or later semicolons would no longer end
      // statements.
      if (--depth < 0) depth = 0;
      current += c;
      // "IF (A>0) {B=1;}" ends here as one statement with its inner semicolon, whereas "A={1,2}"
      // runs on to its own ";".
      if (depth == 0 && StartsBlock(std::string_view(current).substr(begin))) finish();
      continue;
    }
    if (c == ';' && depth == 0) {
      finish();
      continue;
    }
    current += Blank(c) ? ' ' : Upper(c);
  }
  // Text after the last ";" still counts as a statement.
  finish();
  return split;
}

// A line is cleaned, trimmed and added to the buffer; without a final "&" the buffer then becomes
// a statement. A blank or comment-only line has no "&", so it also ends a continued statement.
StatementSplit SplitElegantStatements(std::string_view text) {
  StatementSplit split;
  std::string current;
  int line = 0, start = 1;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    ++line;
    pos = end + 1;
    // The comment starts at the first "!" outside quotes; the text outside quotes is upper case.
    std::string cleaned;
    // Starts afresh on each line, so a quote left open does not reach into the next one.
    bool quoted = false;
    for (const char c : raw) {
      if (c == '"') quoted = !quoted;
      if (c == '!' && !quoted) break;
      cleaned += quoted ? c : (Blank(c) ? ' ' : Upper(c));
    }
    cleaned = Trim(cleaned);
    // After a continued line the buffer holds at least the added blank, so the start stays at the
    // first line of the statement.
    if (current.empty()) start = line;
    const bool continued = cleaned.ends_with('&');
    if (continued) cleaned.pop_back();
    current += cleaned;
    if (continued) {
      current += ' ';
      if (end == text.size()) break;
      continue;
    }
    AddStatement(split, current, start);
    current.clear();
    if (end == text.size()) break;
  }
  // Only has something to add when the text ends on a continued line.
  AddStatement(split, current, start);
  return split;
}

// One pass tracks the open quote and the bracket depth: "A,F(1,2),B" gives "A", "F(1,2)" and "B".
// The rest after the last separator is added too, so there is at least one piece, an empty one for
// empty text.
void SplitTopLevelViews(std::string_view text, std::vector<std::string_view>& pieces, char separator) {
  pieces.clear();
  int depth = 0;
  char quote = 0;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '{' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']') {
      --depth;
    } else if (c == separator && depth == 0) {
      pieces.push_back(TrimView(text.substr(begin, i - begin)));
      begin = i + 1;
    }
  }
  pieces.push_back(TrimView(text.substr(begin)));
}

std::vector<std::string_view> SplitTopLevelViews(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  SplitTopLevelViews(text, pieces, separator);
  return pieces;
}

// Copies the pieces, so the result does not depend on the lifetime of the text.
std::vector<std::string> SplitTopLevel(std::string_view text, char separator) {
  const std::vector<std::string_view> views = SplitTopLevelViews(text, separator);
  return {views.begin(), views.end()};
}

}  // namespace zan::import
