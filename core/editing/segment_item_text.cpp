/*
 * Takes the text of a segment item apart from left to right, each step removing what it has read,
 * so that the rest is the name. "-3*QF" gives an inverted item with count 3 and name QF.
 */
#include "core/editing/segment_item_text.h"

namespace zan {

std::optional<int> ParseRepeatCount(std::string_view text) {
  if (text.empty()) return 1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing after every digit stops a long run of digits before the int can overflow.
    if (value > kMaxItemRepeat) return std::nullopt;
  }
  // Catches "0" and "00", which consist of digits but are no count.
  if (value < 1) return std::nullopt;
  return value;
}

std::optional<SegmentItem> ParseSegmentItemText(std::string_view text,
                                                const std::function<bool(std::string_view)>& isElement) {
  SegmentItem item;
  if (const std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    item.inverted = true;
    text.remove_prefix(minus + 1);
  }
  if (const std::size_t star = text.find('*'); star != std::string_view::npos) {
    const std::optional<int> repeat = ParseRepeatCount(text.substr(0, star));
    if (!repeat) return std::nullopt;
    item.repeat = *repeat;
    text.remove_prefix(star + 1);
  }
  item.name = CutName(text);
  // Asks with the cut name, as definitions are stored under cut names too.
  item.isElement = isElement(item.name);
  return item;
}

}  // namespace zan
