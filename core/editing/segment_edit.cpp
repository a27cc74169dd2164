/*
 * Turns a segment into editable cells, and a filled-in form back into a segment. Updating and
 * creating share one check, which builds the new segment apart from the model and stops at the
 * first rule broken; only a segment that passed is moved in. Segments are known to each other by
 * name, so an update under a new name also changes the items that refer to it and the active
 * segment.
 */
#include "core/editing/segment_edit.h"

#include <algorithm>
#include <cmath>

#include "core/text/format.h"
#include "core/editing/segment_item_text.h"

namespace zan {
namespace {

bool RefersToSegment(const SegmentItem& item, std::string_view name) { return !item.isElement && item.name == name; }

// The segment as the form describes it, or the message of the first check that fails.
struct CheckedForm {
  // Starts as ok and is set only by a failed check. The segment may be half filled after a
  // failure, so it counts only while the status is ok.
  EditStatus status;
  Segment segment;
};

// `index` is the segment being edited, or -1 for a new one. With -1 any segment of the same name
// is a clash, and the check for users of an emptied segment does not apply.
CheckedForm CheckForm(const LatticeModel& model, int index, const SegmentForm& form) {
  CheckedForm result;
  Segment& segment = result.segment;
  for (const std::string& cell : form.cells) {
    if (TrimSpaces(cell).empty()) continue;
    const std::optional<SegmentItem> item = ParseSegmentCell(model, TrimSpaces(cell));
    if (!item) {
      result.status = EditStatus::Error("Invalid repetition count in " + cell + " (a whole number 1.." +
                                        std::to_string(kMaxItemRepeat) + ")");
      return result;
    }
    // Parsing marks a name as an element only when such an element is defined. Any other name must
    // therefore be an existing segment, or it is unknown.
    if (!item->isElement && SegmentIndex(model, item->name) < 0) {
      result.status = EditStatus::Error("Segment contains unknown elements!");
      return result;
    }
    segment.items.push_back(*item);
  }

  // The name is cut before the checks, so that it is compared in the form in which it will be
  // stored. Two long names that differ only after the cut thus count as the same.
  segment.name = CutName(form.name);
  if (!ValidName(segment.name)) {
    result.status = EditStatus::Error(InvalidNameMessage(form.name));
    return result;
  }
  const int sameName = SegmentIndex(model, segment.name);
  // Finding the segment's own entry is no clash, so it can be updated without a new name.
  if (ElementIndex(model.definedElements, segment.name) >= 0 || (sameName >= 0 && sameName != index)) {
    result.status = EditStatus::Error("Name " + segment.name + " exists already!");
    return result;
  }

  const std::optional<double> periods = ParseNumber(form.periods);
  if (!periods) {
    result.status = EditStatus::Error("Invalid numeric format: " + form.periods);
    return result;
  }
  const double rounded = std::nearbyint(*periods);
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  // The check must precede the cast to int, which is undefined for values that do not fit. An
  // entry of 0.6 rounds to 1 and passes; 0.4 rounds to 0 and is refused.
  if (!(rounded >= 1.0 && rounded <= kMaxSegmentPeriods)) {
    result.status = EditStatus::Error("Periodicity must be a whole number from 1 to " + std::to_string(kMaxSegmentPeriods) +
                                      ": " + form.periods);
    return result;
  }
  segment.periods = static_cast<int>(rounded);

  if (segment.items.empty() && index >= 0) {
    // Asks for the name stored in the model, not the one in the form, because the users still
    // refer to the segment by its old name.
    const std::vector<std::string> users = SegmentsUsingSegment(model, model.segments[static_cast<std::size_t>(index)].name);
    if (!users.empty()) {
      std::string message = "Empty segment not allowed, because this segment is used by segments ";
      for (const std::string& user : users) message += user + " ";
      result.status = EditStatus::Error(message);
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> SegmentCells(const Segment& segment) {
  std::vector<std::string> cells;
  for (const SegmentItem& item : segment.items) {
    // The sign goes before the count because parsing drops everything up to the "-". An inverted
    // item QF repeated three times gives "-3*QF", which reads back as the same item; a count of 1
    // is left out.
    std::string cell = item.inverted ? "-" : "";
    if (item.repeat > 1) cell += std::to_string(item.repeat) + "*";
    cells.push_back(cell + item.name);
  }
  return cells;
}

std::optional<SegmentItem> ParseSegmentCell(const LatticeModel& model, std::string_view cell) {
  return ParseSegmentItemText(cell, [&model](std::string_view name) {
    return ElementIndex(model.definedElements, name) >= 0;
  });
}

std::vector<std::string> SegmentsUsingSegment(const LatticeModel& model, std::string_view name) {
  std::vector<std::string> users;
  for (const Segment& segment : model.segments) {
    if (std::any_of(segment.items.begin(), segment.items.end(),
                    [name](const SegmentItem& item) { return RefersToSegment(item, name); })) {
      users.push_back(segment.name);
    }
  }
  return users;
}

EditStatus UpdateSegment(LatticeModel& model, int index, const SegmentForm& form) {
  if (index < 0 || index >= static_cast<int>(model.segments.size())) return EditStatus::Error("No segment to update.");
  CheckedForm checked = CheckForm(model, index, form);
  if (!checked.status.ok) return checked.status;
  const std::string oldName = model.segments[static_cast<std::size_t>(index)].name;
  if (checked.segment.name != oldName) {
    for (Segment& segment : model.segments) {
      for (SegmentItem& item : segment.items) {
        if (RefersToSegment(item, oldName)) item.name = checked.segment.name;
      }
    }
    // The active segment is kept by name, so without this it would point to a name that no longer
    // exists.
    if (model.activeSegment == oldName) model.activeSegment = checked.segment.name;
  }
  // The move comes last, because the renaming above still reads the new name from the checked
  // segment.
  model.segments[static_cast<std::size_t>(index)] = std::move(checked.segment);
  return EditStatus::Ok();
}

EditStatus CreateSegment(LatticeModel& model, const SegmentForm& form) {
  if (model.segments.size() >= static_cast<std::size_t>(kMaxSegments)) {
    return EditStatus::Error("No more segments: a lattice holds at most " + std::to_string(kMaxSegments) +
                             " segments.");
  }
  CheckedForm checked = CheckForm(model, -1, form);
  if (!checked.status.ok) return checked.status;
  model.segments.push_back(std::move(checked.segment));
  model.flags.hasSegments = true;
  return EditStatus::Ok();
}

}  // namespace zan
