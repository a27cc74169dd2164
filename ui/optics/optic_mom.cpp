/*
 * Edits the momentum mode switch and the dP/P setting of the caller's OpticsRunOptions. The fields
 * are filled once from the options and only Ok writes them back, so Cancel has nothing to restore
 * and simply rejects.
 */
#include "ui/optics/optic_mom.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {

TsetMomentum::TsetMomentum(OpticsRunOptions& options, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), options_(options), boxes_(boxes) {
  setObjectName(QStringLiteral("TsetMomentum"));
  setWindowTitle(QStringLiteral("Set Momentum Mode"));
  auto* grid = new QGridLayout(this);
  mode_ = new QCheckBox(QStringLiteral("Momentum mode: columns at 0, -dP/P, +dP/P"), this);
  mode_->setObjectName(QStringLiteral("chkmom"));
  mode_->setChecked(options.momentumMode);
  grid->addWidget(mode_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("+/- dP/P [%]"), this), 1, 0);
  dpp_ = new QLineEdit(ToQt(FormatFixed(options.momentumSetting, 6, 3)), this);
  dpp_->setObjectName(QStringLiteral("dpp"));
  grid->addWidget(dpp_, 1, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("butok"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("butcancel"));
  grid->addWidget(ok, 2, 0);
  grid->addWidget(cancel, 2, 1);
  connect(ok, &QPushButton::clicked, this, &TsetMomentum::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TsetMomentum::Ok() {
  const std::optional<double> d = ParseNumber(ToStd(dpp_->text()));
  // Checked before either option is written, so a bad number leaves both unchanged and the dialog
  // open, even when the mode box is not ticked.
  if (!d) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + dpp_->text());
    return;
  }
  options_.momentumMode = mode_->isChecked();
  // Kept in percent as typed: 1.5 is stored as 1.5, not 0.015.
  options_.momentumSetting = *d;
  // Emitted once both options are set, so that receivers read the new pair.
  emit Applied();
  accept();
}

}  // namespace zan
