// The optimisation panel of Tmomentum: the five rows of the optimisation set, the knob list of
// sextupole and multipole families, Optimize/Break, Reset and absolute/difference plotting.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>

#include "core/text/format.h"
#include "ui/tracking/momentum_window.h"
#include "ui/common/numeric_edit.h"

namespace zan {

namespace {
// The first two colour the total penalty after each evaluation, the last two when the run has
// ended, by Break or by itself.
constexpr QColor kImproved{0, 128, 0};
constexpr QColor kWorse{255, 0, 0};
constexpr QColor kBroken{255, 0, 255};
constexpr QColor kDone{0, 0, 255};

// Works on a copy of the label's own palette, so that its other colour roles stay as they are.
void Colour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QString Exponent(double v, int significant) { return QString::fromStdString(FormatExponent(v, significant, 2)); }

// A strength as "0.00e+00".
QString Strength(double v) { return Exponent(v, 3).toLower(); }

// Weights and factors in general form, a whole number with ".0" ("1.0").
std::string FactorText(double v) {
  std::string text = FormatGeneral(v, 6);
  // "1" has neither a point nor an exponent and becomes "1.0"; "0.5" and "1e+06" stay as they are,
  // since a suffix would spoil the exponent form.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// The length is passed along because a string_view need not end in a null character. `q` indexes
// the table directly, so callers must rule out the -1 of an empty row first.
QString QuantityName(int q) {
  const std::string_view name = kMomentumQuantities[static_cast<size_t>(q)].name;
  return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

NumericEdit* Field(MessageBoxes& boxes, const QString& name, QWidget* parent) {
  auto* e = new NumericEdit(boxes, FactorText, parent);
  e->setObjectName(name);
  e->SetValue(1.0);
  e->setMaximumWidth(70);
  return e;
}
}  // namespace

// Makes one line per optimisation row and one per entry of knobs_, so knobs_ has to be filled
// beforehand. The knob widgets are appended to their vectors, which keeps index k the same in
// knobs_, knobIncluded_, knobStrengths_ and knobFactors_; a second call would break that match.
QWidget* Tmomentum::BuildPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("PanMin"));
  auto* layout = new QVBoxLayout(panel);
  auto* rows = new QGridLayout;
  for (int k = 0; k < kMomentumRows; ++k) {
    const size_t i = static_cast<size_t>(k);
    rowNames_[i] = new QPushButton(QStringLiteral(" - - "), panel);
    rowNames_[i]->setObjectName(QStringLiteral("op_butnam_%1").arg(k));
    rowNames_[i]->setEnabled(false);
    rowWeights_[i] = Field(boxes_, QStringLiteral("op_edtwgt_%1").arg(k), panel);
    rowPenalties_[i] = new QLabel(QStringLiteral("0.00E+00"), panel);
    rowPenalties_[i]->setObjectName(QStringLiteral("op_labpen_%1").arg(k));
    rows->addWidget(rowNames_[i], k, 0);
    rows->addWidget(rowWeights_[i], k, 1);
    rows->addWidget(rowPenalties_[i], k, 2);
    connect(rowNames_[i], &QPushButton::clicked, this, [this, i] {
      // The quantity is looked up at the click, not when the button is made, because checking and
      // unchecking move quantities between rows. The mode chosen is the one that plots this
      // quantity alone (no second one, sec < 0).
      const int q = targets_.rows[i];
      for (int m = 0; m < kMomentumPlotModeCount; ++m) {
        const MomentumPlotMode& mode = kMomentumPlotModes[static_cast<size_t>(m)];
        if (mode.pos == q && mode.sec < 0) modes_[static_cast<size_t>(m)]->setChecked(true);
      }
    });
    connect(rowWeights_[i], &NumericEdit::Committed, this, [this, i](double w) {
      const int q = targets_.rows[i];
      if (q < 0) return;
      // The weight is stored under the quantity, not the row, so it follows the quantity when rows
      // shift. The penalties are then recomputed from the scan at hand, without a new scan.
      targets_.weight[static_cast<size_t>(q)] = w;
      ComputePenalties(targets_, scan_, settings_.order);
      ShowPenalties();
    });
  }
  layout->addLayout(rows);
  totalPenalty_ = new QLabel(QStringLiteral("0.00E+00"), panel);
  totalPenalty_->setObjectName(QStringLiteral("LabPentot"));
  layout->addWidget(totalPenalty_);

  // Has no parent yet; the scroll area takes ownership in setWidget below.
  auto* knobs = new QWidget;
  auto* grid = new QGridLayout(knobs);
  for (size_t k = 0; k < knobs_.size(); ++k) {
    const int row = static_cast<int>(k);
    auto* include = new QCheckBox(QString::fromStdString(knobs_[k].name), knobs);
    include->setObjectName(QStringLiteral("kn_cbxnam_%1").arg(row));
    auto* strength = new QLabel(Strength(knobs_[k].Strength()), knobs);
    strength->setObjectName(QStringLiteral("kn_labval_%1").arg(row));
    auto* factor = Field(boxes_, QStringLiteral("kn_edtvar_%1").arg(row), knobs);
    grid->addWidget(include, row, 0);
    grid->addWidget(strength, row, 1);
    grid->addWidget(factor, row, 2);
    knobIncluded_.push_back(include);
    knobStrengths_.push_back(strength);
    knobFactors_.push_back(factor);
    connect(include, &QCheckBox::toggled, this, [this, k](bool on) { knobs_[k].included = on; });
    connect(factor, &NumericEdit::Committed, this, [this, k](double f) { KnobFactorChanged(k, f); });
  }
  // The empty row after the last knob takes up spare height, so the knobs stay packed at the top.
  grid->setRowStretch(static_cast<int>(knobs_.size()), 1);
  auto* scroll = new QScrollArea(panel);
  scroll->setWidget(knobs);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);

  optimize_ = new QPushButton(QStringLiteral("Optimize"), panel);
  optimize_->setObjectName(QStringLiteral("ButOp"));
  reset_ = new QPushButton(QStringLiteral("Reset"), panel);
  reset_->setObjectName(QStringLiteral("ButReset"));
  difference_button_ = new QPushButton(QStringLiteral("Plot absolute"), panel);
  difference_button_->setObjectName(QStringLiteral("butpdiff"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(optimize_);
  buttons->addWidget(reset_);
  layout->addLayout(buttons);
  layout->addWidget(difference_button_);
  connect(optimize_, &QPushButton::clicked, this, &Tmomentum::Optimize);
  connect(reset_, &QPushButton::clicked, this, &Tmomentum::Reset);
  connect(difference_button_, &QPushButton::clicked, this, [this] {
    difference_ = !difference_;
    // The caption names the mode now in force, not the one the next click would bring.
    difference_button_->setText(difference_ ? QStringLiteral("Plot difference") : QStringLiteral("Plot absolute"));
    Redraw();
  });
  return panel;
}

// Follows busy_, so call it after each change of state. During a scan only the stop button stays
// usable here; during an optimisation only the Optimize button does, because it then serves as
// Break.
void Tmomentum::EnableControls() {
  const bool idle = !Busy();
  go_->setEnabled(idle);
  stopButton_->setEnabled(busy_ == Work::kScanning);
  optimize_->setEnabled(busy_ != Work::kScanning);
  reset_->setEnabled(idle);
  for (QCheckBox* c : modeChecks_) {
    // The list is indexed by plot mode, and a mode without a box leaves a null entry.
    if (c != nullptr) c->setEnabled(idle);
  }
  for (NumericEdit* e : rowWeights_) e->setEnabled(idle);
  for (QCheckBox* c : knobIncluded_) c->setEnabled(idle);
  for (NumericEdit* e : knobFactors_) e->setEnabled(idle);
}

// Checking inserts the quantity at the first row; the quantity pushed out of the last row has
// its box unchecked. Unchecking closes the gap.
void Tmomentum::ModeChecked(int q, bool on) {
  // With rows A B C D E, checking F gives F A B C D and returns E; a negative result means that
  // nothing was pushed out.
  const int dropped = CheckQuantity(targets_, q, on);
  if (dropped >= 0) {
    for (int m = 0; m < kMomentumPlotModeCount; ++m) {
      const MomentumPlotMode& mode = kMomentumPlotModes[static_cast<size_t>(m)];
      if (mode.pos == dropped && mode.sec < 0) {
        // The quantity has already left the rows, so its box must change without emitting toggled,
        // which would report a second removal.
        const QSignalBlocker block(modeChecks_[static_cast<size_t>(m)]);
        modeChecks_[static_cast<size_t>(m)]->setChecked(false);
      }
    }
  }
  // Rows come first: the penalties shown next are looked up through them.
  ShowRows();
  ComputePenalties(targets_, scan_, settings_.order);
  ShowPenalties();
  Redraw();
}

void Tmomentum::ShowRows() {
  for (size_t k = 0; k < kMomentumRows; ++k) {
    const int q = targets_.rows[k];
    rowNames_[k]->setEnabled(q >= 0);
    rowNames_[k]->setText(q >= 0 ? QuantityName(q) : QStringLiteral(" - - "));
    rowWeights_[k]->SetValue(q >= 0 ? targets_.weight[static_cast<size_t>(q)] : 1.0);
  }
}

// With `total` false the total label is left alone, because during and after an optimisation it
// holds the normalised penalty instead of targets_.total.
void Tmomentum::ShowPenalties(bool total) {
  for (size_t k = 0; k < kMomentumRows; ++k) {
    const int q = targets_.rows[k];
    rowPenalties_[k]->setText(Exponent(q >= 0 ? targets_.penalty[static_cast<size_t>(q)] : 0.0, 2));
  }
  if (total) totalPenalty_->setText(Exponent(targets_.total, 3));
}

void Tmomentum::KnobFactorChanged(size_t k, double factor) {
  if (Busy()) {
    // A factor committed while work is running is refused, and the field goes back to the value
    // still in force.
    knobFactors_[k]->SetValue(knobs_[k].factor);
    return;
  }
  knobs_[k].factor = factor;
  ApplyMomentumKnob(workspace_.lattice, knobs_[k], workspace_.log);
  knobStrengths_[k]->setText(Strength(knobs_[k].Strength()));
  RunScan(scan_.options);
}

// Sets all knobs to factor 1, included in the optimisation or not, and scans once after the loop
// rather than once per knob.
void Tmomentum::Reset() {
  if (Busy()) return;
  for (size_t k = 0; k < knobs_.size(); ++k) {
    knobs_[k].factor = 1.0;
    ApplyMomentumKnob(workspace_.lattice, knobs_[k], workspace_.log);
    knobFactors_[k]->setText(QStringLiteral("1.00"));
    knobStrengths_[k]->setText(Strength(knobs_[k].Strength()));
  }
  RunScan(scan_.options);
}

// Optimize, or Break while an optimisation runs. The worker optimises a copy of the lattice
// from the current scan; every evaluation posts its scan and penalties, the end the factors.
void Tmomentum::Optimize() {
  if (Optimising()) {
    // Only raises the flag. The window stays in the optimising state until the worker has noticed
    // it and its final result arrives through OptimisationDone.
    control_.aborted = true;
    return;
  }
  if (Busy() || scan_.values.empty()) return;
  // A finished run leaves its thread joinable; it is joined before the member is reused.
  if (worker_.joinable()) worker_.join();
  busy_ = Work::kOptimising;
  control_.aborted = false;  // a Break from now on stops this run
  optimize_->setText(QStringLiteral("Break"));
  EnableControls();
  FillFitTable();
  worker_ = std::jthread([this, model = workspace_.lattice, scan = scan_, targets = targets_, knobs = knobs_,
                          order = settings_.order]() mutable {
    // The worker keeps its own log, as workspace_.log is used by the window's thread.
    MessageLog log;
    const auto evaluated = [&](double normalised, bool improved) {
      // Scan and targets are copied for each evaluation because the worker goes on using its own.
      // The queued call runs Evaluated on the window's thread, where widgets may be touched.
      QMetaObject::invokeMethod(this, [this, s = scan, t = targets, normalised, improved]() mutable {
        Evaluated(std::move(s), std::move(t), normalised, improved);
      }, Qt::QueuedConnection);
    };
    OptimizeFamilies(model, scan, targets, order, knobs, control_, log, evaluated);
    const bool aborted = control_.aborted.load();
    // The worker is done with its copies, so they can be moved. Queued calls to one receiver keep
    // their order, so this arrives after the last Evaluated.
    QMetaObject::invokeMethod(this, [this, k = std::move(knobs), s = std::move(scan), t = std::move(targets), aborted]() mutable {
      OptimisationDone(std::move(k), std::move(s), std::move(t), aborted);
    }, Qt::QueuedConnection);
  });
}

void Tmomentum::Evaluated(MomentumScan scan, MomentumTargets targets, double normalised, bool improved) {
  if (!Optimising()) return;
  scan_ = std::move(scan);
  // Only the results are taken over; rows and weights remain the window's own.
  targets_.penalty = targets.penalty;
  targets_.total = targets.total;
  ShowPenalties(false);
  totalPenalty_->setText(Exponent(normalised, 3));
  Colour(totalPenalty_, improved ? kImproved : kWorse);
  // A worse trial changes the numbers and their colour but triggers no redraw.
  if (improved) {
    Redraw(true);
    MarkTunes();
  }
}

// The final factors go onto the lattice's elements.
void Tmomentum::OptimisationDone(std::vector<MomentumKnob> knobs, MomentumScan scan, MomentumTargets targets,
                                 bool aborted) {
  // Cleared first, since EnableControls below reads it to release the fields.
  busy_ = Work::kIdle;
  for (size_t k = 0; k < knobs_.size() && k < knobs.size(); ++k) {
    // The worker changed only a copy of the lattice, so each factor is applied again to the real
    // one. This holds after Break too: the factors reached by then are kept, and only the colour
    // of the total differs.
    knobs_[k].factor = knobs[k].factor;
    ApplyMomentumKnob(workspace_.lattice, knobs_[k], workspace_.log);
    knobFactors_[k]->SetValue(knobs_[k].factor);
    knobStrengths_[k]->setText(Strength(knobs_[k].Strength()));
  }
  scan_ = std::move(scan);
  targets_.penalty = targets.penalty;
  targets_.total = targets.total;
  optimize_->setText(QStringLiteral("Start"));
  EnableControls();
  ShowPenalties(false);
  Colour(totalPenalty_, aborted ? kBroken : kDone);
  Redraw(true);
  MarkTunes();
  emit OptimisationFinished();
}

}  // namespace zan
