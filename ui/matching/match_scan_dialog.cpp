/*
 * Lets the user pick one of the given targets and a range to scan it over. The dialog keeps one
 * range per target: Select copies the stored range into the fields, and Go parses the fields,
 * stores them back and accepts. Range() holds the user's choice only after the dialog was
 * accepted.
 */
#include "ui/matching/match_scan_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {
constexpr int kDefaultSteps = 11;
}  // namespace

TsetMatchScan::TsetMatchScan(std::vector<int> targets, const MatchValues& values, QWidget* parent)
    : QDialog(parent), targets_(std::move(targets)) {
  setObjectName("TsetMatchScan");
  setWindowTitle("Matching Scan Parameters");
  auto* grid = new QGridLayout(this);
  select_ = new QComboBox(this);
  select_->setObjectName("select");
  // Reads the member, because the parameter `targets` has been moved from.
  for (int t : targets_) {
    select_->addItem(ToQt(kMatchTargets[static_cast<size_t>(t)].caption));
    const double v = values[static_cast<size_t>(t)];
    // The range starts with both ends at the target's current value, so the user widens it from
    // there.
    ranges_.push_back({t, v, v, kDefaultSteps});
  }
  grid->addWidget(select_, 0, 0, 1, 2);
  auto edit = [&](const char* caption, int row) {
    grid->addWidget(new QLabel(caption, this), row, 0);
    auto* e = new QLineEdit(this);
    e->setObjectName(caption);
    grid->addWidget(e, row, 1);
    return e;
  };
  minimum_ = edit("Minimum", 1);
  maximum_ = edit("Maximum", 2);
  steps_ = edit("Nsteps", 3);
  auto* go = new QPushButton("Go", this);
  go->setObjectName("butGo");
  auto* cancel = new QPushButton("cancel", this);
  cancel->setObjectName("butCancel");
  grid->addWidget(go, 4, 0);
  grid->addWidget(cancel, 4, 1);
  connect(go, &QPushButton::clicked, this, &TsetMatchScan::Go);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Connected only now, since adding the first item already changes the current index and Select
  // would use line edits not yet created. The call below fills the fields instead; without targets
  // it returns at its range check.
  connect(select_, &QComboBox::currentIndexChanged, this, &TsetMatchScan::Select);
  Select(0);
}

void TsetMatchScan::Select(int index) {
  if (index < 0 || index >= static_cast<int>(ranges_.size())) return;
  const MatchScanRange& r = ranges_[static_cast<size_t>(index)];
  minimum_->setText(ToQt(FormatFixed(r.minimum, 8, 4)));
  maximum_->setText(ToQt(FormatFixed(r.maximum, 8, 4)));
  steps_->setText(QString::number(r.steps));
}

void TsetMatchScan::Go() {
  const int index = select_->currentIndex();
  const std::optional<double> lo = ParseNumber(ToStd(minimum_->text()));
  const std::optional<double> hi = ParseNumber(ToStd(maximum_->text()));
  const std::optional<double> n = ParseNumber(ToStd(steps_->text()));
  // On bad input the dialog simply stays open. The step count must be a whole number from 1 to
  // 100000: 11 passes, 0 and 2.5 do not.
  if (index < 0 || !lo || !hi || !n || *n < 1 || *n > 100000 || *n != std::round(*n)) return;
  MatchScanRange& r = ranges_[static_cast<size_t>(index)];
  r = {targets_[static_cast<size_t>(index)], *lo, *hi, static_cast<int>(*n)};
  range_ = r;
  accept();
}

}  // namespace zan
