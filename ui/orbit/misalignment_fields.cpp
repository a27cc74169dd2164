/*
 * Turns eleven text fields into the numbers of a MisalignmentInputs and back, in the units a user
 * types. One table gives each field its name, scale factor and opening value, and the Index enum
 * is the common key of that table, the widget array and the value lists in Read and Write. Read
 * multiplies by the factor and Write divides by it, so the two must stay mirror images.
 */
#include "ui/orbit/misalignment_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/text/format.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

// Object name, the factor from the field's unit (um, urad, %, plain) to the stored value, and
// the value shown on opening.
struct FieldSpec {
  const char* name;
  double factor;
  double initial;
};
// The rows follow the order of Index. A missing row would still compile and leave a null name and
// a factor of 0, by which Write divides.
constexpr std::array<FieldSpec, MisalignmentFields::kCount> kFields{{{"EdEldx", 1e-6, 0.0},
                                                                     {"EdEldy", 1e-6, 0.0},
                                                                     {"EdEldT", 1e-6, 0.0},
                                                                     {"EdGidx", 1e-6, 0.0},
                                                                     {"EdGidy", 1e-6, 0.0},
                                                                     {"EdGidt", 1e-6, 0.0},
                                                                     {"EdJodx", 1e-6, 0.0},
                                                                     {"EdJody", 1e-6, 0.0},
                                                                     {"Edgelatt", 1e-2, 100.0},
                                                                     {"EdSeed", 1.0, 0.0},
                                                                     {"Edncut", 1.0, 2.0}}};

std::string FieldText(size_t index, double value) {
  return FormatFixed(value, 10, index == MisalignmentFields::kSeed ? 0 : 1);
}

}  // namespace

MisalignmentFields::MisalignmentFields(MessageBoxes& boxes, QWidget* parent) : boxes_(boxes), parent_(parent) {
  for (size_t i = 0; i < kFields.size(); ++i) {
    fields_[i] = new NumericEdit(boxes_, [](double v) { return FormatFixed(v, 10, 1); }, parent);
    fields_[i]->setObjectName(QString::fromLatin1(kFields[i].name));
    fields_[i]->setText(ToQt(FieldText(i, kFields[i].initial)));
    fields_[i]->setMaximumWidth(70);
  }
}

void MisalignmentFields::PlaceErrorGrid(QGridLayout& grid, int row) const {
  const char* columns[3] = {"Elem.", "Girder", "Joint"};
  const char* rows[3] = {"dx [um]", "dy [um]", "roll [urad]"};
  for (int c = 0; c < 3; ++c) grid.addWidget(new QLabel(QString::fromLatin1(columns[c]), parent_), row, c + 1);
  for (int r = 0; r < 3; ++r) grid.addWidget(new QLabel(QString::fromLatin1(rows[r]), parent_), row + 1 + r, 0);
  // Element and girder errors in all three rows, joints only shift (dx, dy).
  for (int i = kElDx; i <= kJoDy; ++i) grid.addWidget(fields_[static_cast<size_t>(i)], row + 1 + i % 3, 1 + i / 3);
}

// The values are gathered in v first, so a field that fails to parse leaves `in` unchanged.
bool MisalignmentFields::Read(MisalignmentInputs& in) const {
  std::array<double, kCount> v{};
  for (size_t i = 0; i < kFields.size(); ++i) {
    const std::optional<double> value = ParseNumber(ToStd(fields_[i]->text()));
    if (!value || !std::isfinite(*value)) {
      boxes_.Error(parent_, QStringLiteral("Invalid numeric format: ") + fields_[i]->text());
      fields_[i]->setFocus();
      return false;
    }
    v[i] = *value * kFields[i].factor;
  }
  in.elementDx = v[kElDx];
  in.elementDy = v[kElDy];
  in.elementRoll = v[kElRoll];
  in.girderDx = v[kGiDx];
  in.girderDy = v[kGiDy];
  in.girderRoll = v[kGiRoll];
  in.jointDx = v[kJoDx];
  in.jointDy = v[kJoDy];
  in.elementOnGirder = v[kFactor];
  // The clamp keeps the cast to int64 defined and stays below 2^53, up to which a double holds
  // each integer exactly. An entry of 12.6 becomes 13.
  in.seed = static_cast<std::int64_t>(std::clamp(std::round(v[kSeed]), -9.0e15, 9.0e15));
  // A cut below 1 is raised, so 0.5 is read as 1.
  in.cut = std::max(1.0, v[kCut]);
  return true;
}

// The array must follow the order of Index. An elementDx of 1e-4 is divided by 1e-6 and shows as
// 100.
void MisalignmentFields::Write(const MisalignmentInputs& in) {
  const double values[kCount] = {in.elementDx, in.elementDy, in.elementRoll,     in.girderDx,
                                 in.girderDy,  in.girderRoll, in.jointDx,        in.jointDy,
                                 in.elementOnGirder, static_cast<double>(in.seed), in.cut};
  for (size_t i = 0; i < kFields.size(); ++i) fields_[i]->setText(ToQt(FieldText(i, values[i] / kFields[i].factor)));
}

}  // namespace zan
