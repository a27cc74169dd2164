// The segment editor's logic: a segment shown as cells of the file notation [-][count*]NAME,
// and the checks and changes of "update", "create" and "delete".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editing/lattice_edit.h"
#include "core/model/lattice_model.h"

namespace zan {

inline constexpr int kMaxSegmentPeriods = 65535;  // NPER

// One cell per item: "-" when inverted, count + "*" when repeated, then the name.
std::vector<std::string> SegmentCells(const Segment& segment);

// Reads one cell as the reader reads a segment item: a "-" anywhere inverts the item and
// drops everything up to it; text before a "*" is the repetition count (1..255, 1 when
// absent); the name is cut to 15 characters and is an element reference when an element of
// that name is defined. Nothing for a count that is not a whole number 1..255.
std::optional<SegmentItem> ParseSegmentCell(const LatticeModel& model, std::string_view cell);

// What the segment editor holds: the name field, the cells (empty ones are skipped) and the
// "Periodicity" field.
struct SegmentForm {
  std::string name;
  std::vector<std::string> cells;
  std::string periods;
};

// "update": replaces segment `index` by the form. Checks, in this order, that every non-empty
// cell names an element or a segment, the name (valid, not an element's or another segment's),
// the periodicity (a whole number 1..65535, "," taken as "."), and that a segment used by
// others does not become empty. A new name also renames the items of other segments that
// refer to the segment. Nothing changes when a check fails.
EditStatus UpdateSegment(LatticeModel& model, int index, const SegmentForm& form);

// "create": appends a new segment from the form, with the checks of UpdateSegment; refused
// when kMaxSegments segments exist.
EditStatus CreateSegment(LatticeModel& model, const SegmentForm& form);

// The names of the segments with an item that refers to the segment of this name.
std::vector<std::string> SegmentsUsingSegment(const LatticeModel& model, std::string_view name);

}  // namespace zan
