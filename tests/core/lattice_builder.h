// Builds lattice models in code for tests and benchmarks: elements with their kind and length,
// segments written as item lists in the file notation [-][count*]NAME.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

class LatticeBuilder {
 public:
  // Defines an element; a length is kept only for kinds that have one.
  Element& Add(std::string name, int kind, double length = 0.0) {
    Element element;
    element.name = std::move(name);
    InitElement(element, kind, model.glob);
    if (Kind(kind).hasLength) element.length = length;
    model.definedElements.push_back(std::move(element));
    return model.definedElements.back();
  }

  // Bending magnet of `length` [m] and `degrees` bending angle.
  Element& AddBend(std::string name, double length, double degrees) {
    Element& bend = Add(std::move(name), kBending, length);
    bend.bend.angle = degrees * kDegree;
    return bend;
  }

  // Defines a segment. As when a file is read, an item is an element reference when an element
  // of that name is defined at this point, otherwise a segment reference.
  Segment& AddSegment(std::string name, const std::vector<std::string>& items, int periods = 1) {
    Segment segment;
    segment.name = std::move(name);
    segment.periods = periods;
    for (const std::string& text : items) segment.items.push_back(Item(text));
    model.segments.push_back(std::move(segment));
    return model.segments.back();
  }

  SegmentItem Item(std::string_view text) const {
    SegmentItem item;
    if (text.starts_with('-')) {
      item.inverted = true;
      text.remove_prefix(1);
    }
    if (const size_t star = text.find('*'); star != std::string_view::npos) {
      std::from_chars(text.data(), text.data() + star, item.repeat);
      text.remove_prefix(star + 1);
    }
    item.name = std::string(text);
    item.isElement = ElementIndex(model.definedElements, item.name) >= 0;
    return item;
  }

  LatticeModel model;
};

}  // namespace zan
