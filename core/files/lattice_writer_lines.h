// Line handling of the lattice text generator: the appender that keeps long statements
// readable by wrapping them at commas, and the word wrap of the title.
#pragma once

#include <string>
#include <string_view>

namespace zan {

// A line (with its statement end and line break) of fewer than this many characters is
// written unchanged.
inline constexpr size_t kWrapLineLength = 80;
// Width of the title lines in the title comment.
inline constexpr size_t kTitleWrapWidth = 70;

// Collects the generated text line by line. A line of kWrapLineLength characters or more is
// wrapped after the last comma that keeps the piece within 79 - w characters (w the width of
// the current indent); the continuation text and the indent follow, and the rest is treated
// the same way until it fits. When no comma lies within the limit the line is cut at the first
// comma after it, so a line without commas stays whole.
class LineAppender {
 public:
  explicit LineAppender(std::string_view continuation) : continuation_(continuation) {}

  // Indent of continuation lines: one blank plus (nameWidth + 1) blanks, nameWidth being the
  // longest name of the section being written.
  void SetIndentForNames(size_t nameWidth) { indent_.assign(nameWidth + 2, ' '); }

  // Appends a line that carries its own line end; an empty line is dropped.
  void Append(std::string_view line);

  const std::string& Text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  std::string_view continuation_;
  std::string indent_;
  std::string text_;
};

// Word wrap of the title: lines of at most `width` characters, broken after a blank, a hyphen
// or a tab (the breaking character stays at the end of its line), joined by CR LF. Joining the
// lines again without the breaks gives the title back. A word longer than the width is broken
// after the next breaking character that follows it.
std::string WrapTitle(std::string_view title, size_t width = kTitleWrapWidth);

}  // namespace zan
