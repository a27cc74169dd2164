/*
 * Offers the lattice's optics markers as check boxes, all ticked at first, and on OK hands the
 * lattice positions of those still ticked to OverwriteMarkers. The model and table are held by
 * reference, so both must outlive the dialog; Cancel writes nothing.
 */
#include "ui/optics/optic_womk.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "optics/view/marker_overwrite.h"
#include "optics/solution/optics_run.h"
#include "ui/common/qt_text.h"

namespace zan {

TWOMK::TWOMK(LatticeModel& model, const OpticsTable& table, QWidget* parent)
    : QDialog(parent), model_(model), table_(table) {
  setObjectName(QStringLiteral("TWOMK"));
  setWindowTitle(QStringLiteral("Overwrite Markers ?"));
  auto* layout = new QVBoxLayout(this);
  positions_ = OpticsMarkerPositions(model);
  // boxes_[k] and positions_[k] describe the same marker, so both lists must keep one order; Ok()
  // relies on it. Object names count from 1: k = 0 gives "comk_1".
  for (size_t k = 0; k < positions_.size(); ++k) {
    auto* box = new QCheckBox(ToQt(model.lattice[static_cast<size_t>(positions_[k])].name), this);
    box->setObjectName(QStringLiteral("comk_%1").arg(k + 1));
    box->setChecked(true);
    layout->addWidget(box);
    boxes_.push_back(box);
  }
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("butok"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("butcancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &TWOMK::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TWOMK::Ok() {
  std::vector<int> ticked;
  for (size_t k = 0; k < boxes_.size(); ++k) {
    if (boxes_[k]->isChecked()) ticked.push_back(positions_[k]);
  }
  OverwriteMarkers(model_, table_, ticked);
  accept();
}

}  // namespace zan
