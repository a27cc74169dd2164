// The text of one segment item, "[-][count*]name", as the lattice file and the segment editor
// write it: a "-" inverts the item (everything up to it is dropped), the count repeats it.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/model/lattice_model.h"

namespace zan {

// The repetition count of an item: a whole number 1..kMaxItemRepeat; empty text counts 1.
std::optional<int> ParseRepeatCount(std::string_view text);

// The item of the text, its name cut to the name length; `isElement` decides whether the name
// refers to an element or to a segment. Nothing when the repetition count is invalid.
std::optional<SegmentItem> ParseSegmentItemText(std::string_view text,
                                                const std::function<bool(std::string_view)>& isElement);

}  // namespace zan
