#include "core/files/lattice_writer_lines.h"

namespace zan {

void LineAppender::Append(std::string_view line) {
  if (line.empty()) return;
  const size_t width = indent_.size();
  // Longest piece of a wrapped line; kept positive for absurdly wide indents.
  const size_t limit = width + 1 < kWrapLineLength ? kWrapLineLength - 1 - width : 1;
  size_t written = 0;  // characters already on the current output line (the indent)
  while (written + line.size() >= kWrapLineLength) {
    size_t cut = line.rfind(',', limit - 1);
    if (cut == std::string_view::npos) cut = line.find(',', limit);
    if (cut == std::string_view::npos || cut + 1 == line.size()) break;
    text_.append(line.substr(0, cut + 1));
    text_.append(continuation_);
    text_.append(indent_);
    line.remove_prefix(cut + 1);
    written = width;
  }
  text_.append(line);
}

std::string WrapTitle(std::string_view title, size_t width) {
  auto breaksAfter = [](char c) { return c == ' ' || c == '-' || c == '\t'; };
  std::string out;
  while (title.size() > width) {
    size_t cut = std::string_view::npos;  // index of the breaking character ending the line
    for (size_t i = 0; i < width; ++i) {
      if (breaksAfter(title[i])) cut = i;
    }
    if (cut == std::string_view::npos) {
      for (size_t i = width; i + 1 < title.size() && cut == std::string_view::npos; ++i) {
        if (breaksAfter(title[i])) cut = i;
      }
      if (cut == std::string_view::npos) break;
    }
    out.append(title.substr(0, cut + 1));
    out.append("\r\n");
    title.remove_prefix(cut + 1);
  }
  out.append(title);
  return out;
}

}  // namespace zan
