/*
 * Rebuilds the box from the model's segments. Without segments the count is 0, so the index is -1
 * even with selectLast.
 */
#include "ui/main/segment_box.h"

#include <QComboBox>

#include "ui/common/qt_text.h"

namespace zan {

void FillSegmentBox(QComboBox* box, const LatticeModel& model, bool selectLast) {
  if (box == nullptr) return;
  box->clear();
  box->setPlaceholderText(QStringLiteral("select!"));
  for (const Segment& segment : model.segments) box->addItem(ToQt(segment.name));
  box->setCurrentIndex(selectLast ? box->count() - 1 : -1);
}

}  // namespace zan
