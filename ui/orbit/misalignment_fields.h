// The misalignment fields of the orbit window's panel "misalign + correct", shared with every
// window that draws misalignments (the ensemble window): rms errors of elements, girders and
// joints (dx, dy [um], roll [urad]), the factor on elements that sit on a girder [%], the seed
// and the cut [sigma], read into and written from the library's MisalignmentInputs.
#pragma once

#include <array>

#include "studies/orbit/orbit_misalignment.h"
#include "ui/common/message_boxes.h"

class QGridLayout;
class QWidget;

namespace zan {

class NumericEdit;

class MisalignmentFields {
 public:
  enum Index { kElDx, kElDy, kElRoll, kGiDx, kGiDy, kGiRoll, kJoDx, kJoDy, kFactor, kSeed, kCut, kCount };

  // The fields (children of `parent`) with their object names and the values shown on opening.
  MisalignmentFields(MessageBoxes& boxes, QWidget* parent);

  NumericEdit* Field(Index index) const { return fields_[index]; }
  // The element, girder and joint errors under the column titles "Elem.", "Girder", "Joint",
  // with the row titles dx, dy and roll, from `row` on (four rows); the factor, seed and cut
  // fields are placed by the owner.
  void PlaceErrorGrid(QGridLayout& grid, int row) const;
  // False, after "Invalid numeric format" with the field focused, when a field holds no
  // number; `inputs.includeMonitors` is left as it is.
  bool Read(MisalignmentInputs& inputs) const;
  void Write(const MisalignmentInputs& inputs);

 private:
  MessageBoxes& boxes_;
  QWidget* parent_;
  std::array<NumericEdit*, kCount> fields_{};
};

}  // namespace zan
