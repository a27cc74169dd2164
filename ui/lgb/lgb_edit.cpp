/*
 * Edits the parameters of a gradient bend, runs the optimiser on them and shows the outcome as
 * figures, curves and lattice entries. Parameter changes go into study_, and most of them then
 * pass through ResetToReference, which drops the last result and locks Create and Overwrite. A run
 * works on running_, a copy of study_, in a worker thread; RunEnded copies it back on the GUI
 * thread and unlocks the buttons. Two strings steer the lattice actions: selected_ is the entry
 * picked in the list, name_ the name used for the table file. A non-null thread_ marks a run in
 * progress.
 */
#include "ui/lgb/lgb_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text/format.h"
#include "plot/qt/figure.h"
#include "studies/lgb/lgb_lattice.h"
#include "studies/lgb/lgb_table.h"
#include "ui/common/message_boxes.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"
#include "ui/editors/upper_case.h"

namespace zan {
namespace {

// Colour values put into the style sheet by ShowStatus, so they must be valid style sheet colours.
const char* const kStatusGreen = "rgb(0,128,0)";
const char* const kStatusRed = "red";
const char* const kStatusBlue = "blue";

// Plot views in the order a click on butsho moves through them: 1 -> 0 -> 3 -> 2 -> 1.
const char* const kViewCaptions[4] = {"Show dI5(s) = b^3 H", "Show field B(s)", "Show dispersion",
                                      "Show beta function"};
// Titles of the vertical axis, indexed by view_ like the captions, so both arrays must keep the
// same order.
const char* const kViewLabels[4] = {"b^3 H [1/m^2]", "B [T]", "Dispersion [m]", "Beta [m]"};

// The object name lets code outside the class find the button with findChild, as a lookup by name
// needs no access to the private members.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

TLGBEdit::TLGBEdit(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TLGBEdit"));
  setWindowTitle(QStringLiteral("Longitudinal Gradient Bend Editor"));
  BuildControls();
  resize(980, 560);
}

// The worker uses running_, control_, evaluations_ and labprogress_ through this, so it must have
// ended before the members are destroyed. The abort flag is set first, since otherwise the wait
// would last until the optimiser finished by itself.
TLGBEdit::~TLGBEdit() {
  if (thread_ != nullptr) {
    control_.aborted = true;
    thread_->wait();
  }
}

void TLGBEdit::BuildControls() {
  auto* grid = new QGridLayout;
  int row = 0;
  // Adds one labelled number field and moves to the next row; the label uses row before the
  // increment, so both share a row. The formatter takes precision and decimals by value because it
  // outlives this call.
  const auto field = [&](const char* name, const char* label, int precision, int decimals) {
    auto* edit = new NumericEdit(boxes_, [precision, decimals](double x) { return FormatFixed(x, precision, decimals); },
                                 this);
    edit->setObjectName(QString::fromLatin1(name));
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    grid->addWidget(edit, row++, 1);
    return edit;
  };
  edang_ = field("Edang", "Angle [deg]", 6, 3);
  edlen_ = field("Edlen", "Length [m]", 6, 3);
  edsli_ = field("Edsli", "Slices", 3, 0);
  chkbetmin_ = new QCheckBox(QStringLiteral("Minimum beta [m] "), this);
  chkbetmin_->setObjectName(QStringLiteral("chkbetmin"));
  edbetmin_ = new NumericEdit(boxes_, [](double x) { return FormatFixed(x, 6, 3); }, this);
  edbetmin_->setObjectName(QStringLiteral("Edbetmin"));
  grid->addWidget(chkbetmin_, row, 0);
  grid->addWidget(edbetmin_, row++, 1);
  chkbfimax_ = new QCheckBox(QStringLiteral("Maximum B-field [T]"), this);
  chkbfimax_->setObjectName(QStringLiteral("chkbfimax"));
  edbfimax_ = new NumericEdit(boxes_, [](double x) { return FormatFixed(x, 5, 2); }, this);
  edbfimax_->setObjectName(QStringLiteral("Edbfimax"));
  grid->addWidget(chkbfimax_, row, 0);
  grid->addWidget(edbfimax_, row++, 1);
  butsab_ = Button(this, "butsab", "Half symmetric bend");
  grid->addWidget(butsab_, row++, 0, 1, 2);
  butrun_ = Button(this, "butrun", "Optimize field profile");
  grid->addWidget(butrun_, row++, 0, 1, 2);
  labprogress_ = new QLabel(this);
  labprogress_->setObjectName(QStringLiteral("labprogress"));
  grid->addWidget(labprogress_, row++, 0, 1, 2);
  labopstat_ = new QLabel(this);
  labopstat_->setObjectName(QStringLiteral("labopstat"));
  grid->addWidget(labopstat_, row++, 0, 1, 2);

  auto* figures = new QGridLayout;
  figures->addWidget(new QLabel(QStringLiteral("hom"), this), 0, 1);
  figures->addWidget(new QLabel(QStringLiteral("res"), this), 0, 2);
  for (size_t i = 0; i < rowLabels_.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    rowLabels_[i] = new QLabel(this);
    hom_[i] = new QLabel(this);
    res_[i] = new QLabel(this);
    hom_[i]->setObjectName(QStringLiteral("hom%1").arg(i));
    res_[i]->setObjectName(QStringLiteral("res%1").arg(i));
    hom_[i]->setAlignment(Qt::AlignRight);
    res_[i]->setAlignment(Qt::AlignRight);
    figures->addWidget(rowLabels_[i], r, 0);
    figures->addWidget(hom_[i], r, 1);
    figures->addWidget(res_[i], r, 2);
  }
  // Rows 2 and 3 get no text here, since their meaning depends on the mode; ShowMode fills them
  // in.
  rowLabels_[0]->setText(QStringLiteral("Reduced emittance I5 [1e-6/m]"));
  rowLabels_[1]->setText(QStringLiteral("Iso-mag emittance [pm rad]"));
  rowLabels_[4]->setText(QStringLiteral("Iso-mag radiation loss [keV]"));
  rowLabels_[5]->setText(QStringLiteral("Iso-mag energy spread [o/oo]"));
  grid->addLayout(figures, row++, 0, 1, 2);

  grid->addWidget(new QLabel(QStringLiteral("LGBs found in Lattice"), this), row++, 0, 1, 2);
  comboLgb_ = new QComboBox(this);
  comboLgb_->setObjectName(QStringLiteral("ComboLGB"));
  grid->addWidget(comboLgb_, row++, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Name"), this), row, 0);
  ednam_ = new QLineEdit(this);
  ednam_->setObjectName(QStringLiteral("Ednam"));
  ednam_->setMaxLength(static_cast<int>(kLgbMaxNameLength));
  TypeInUpperCase(ednam_);  // names are upper case, as the lattice reader makes them
  grid->addWidget(ednam_, row++, 1);
  butcre_ = Button(this, "butcre", "Create new");
  butovr_ = Button(this, "butovr", "Overwrite");
  butdel_ = Button(this, "butdel", "Delete");
  grid->addWidget(butcre_, row, 0);
  grid->addWidget(butovr_, row++, 1);
  grid->addWidget(butdel_, row++, 0, 1, 2);
  buttxt_ = Button(this, "buttxt", "Write data");
  butex_ = Button(this, "butex", "Exit");
  grid->addWidget(buttxt_, row, 0);
  grid->addWidget(butex_, row++, 1);
  grid->setRowStretch(row, 1);

  figure_ = new TFigure(workspace_.log, this);
  figure_->setObjectName(QStringLiteral("figure"));
  figure_->setMinimumSize(560, 420);
  // The caption index matches the initial value of view_, which is 1.
  butsho_ = Button(this, "butsho", kViewCaptions[1]);
  auto* right = new QVBoxLayout;
  right->addWidget(figure_, 1);
  right->addWidget(butsho_);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(right, 1);

  connect(edang_, &NumericEdit::Committed, this, &TLGBEdit::EdangChanged);
  connect(edlen_, &NumericEdit::Committed, this, &TLGBEdit::EdlenChanged);
  connect(edsli_, &NumericEdit::Committed, this, &TLGBEdit::EdsliChanged);
  connect(edbetmin_, &NumericEdit::Committed, this, [this](double v) {
    // Zero and negative values are refused and the field goes back to the stored value, so the
    // field and study_ stay equal.
    if (v > 0.0) {
      study_.parameters.betaFixed = v;
    } else {
      boxes_.Error(this, QStringLiteral("The fixed beta must be positive."));
      edbetmin_->SetValue(study_.parameters.betaFixed);
    }
  });
  connect(edbfimax_, &NumericEdit::Committed, this, &TLGBEdit::EdbfimaxChanged);
  // The edit field is usable only while its box is ticked. Switching the constraint changes the
  // task, so an earlier result is dropped by ResetToReference.
  connect(chkbetmin_, &QCheckBox::toggled, this, [this](bool on) {
    edbetmin_->setEnabled(on);
    study_.parameters.fixBeta = on;
    ResetToReference();
  });
  connect(chkbfimax_, &QCheckBox::toggled, this, [this](bool on) {
    edbfimax_->setEnabled(on);
    study_.parameters.limitField = on;
    ResetToReference();
  });
  connect(butsab_, &QPushButton::clicked, this, &TLGBEdit::butsabClick);
  connect(butsho_, &QPushButton::clicked, this, &TLGBEdit::butshoClick);
  connect(butrun_, &QPushButton::clicked, this, &TLGBEdit::butrunClick);
  connect(butcre_, &QPushButton::clicked, this, &TLGBEdit::butcreClick);
  connect(butdel_, &QPushButton::clicked, this, &TLGBEdit::butdelClick);
  connect(butovr_, &QPushButton::clicked, this, &TLGBEdit::butovrClick);
  connect(buttxt_, &QPushButton::clicked, this, &TLGBEdit::buttxtClick);
  connect(butex_, &QPushButton::clicked, this, &QWidget::close);
  // The activated signal comes only from a choice by the user, so clearing and refilling the list
  // in ListLgbs does not load a bend.
  connect(comboLgb_, &QComboBox::activated, this, &TLGBEdit::ComboLGBChange);
}

// Starts afresh when the program shows the window, but not on spontaneous events such as restoring
// it from minimised. During a run nothing is reset either, so a window closed and reopened
// meanwhile still shows that run, and RunEnded finds the state it expects.
void TLGBEdit::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous() && thread_ == nullptr) FormShow();
}

void TLGBEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Redraw();
}

// Puts study_, the fields and the buttons back to their starting state. The energy is taken from
// the lattice before ResetToReference computes with it, and ShowResults comes last because
// ResetToReference clears the result column.
void TLGBEdit::FormShow() {
  study_ = LgbStudy{};
  study_.parameters.energy = workspace_.lattice.glob.energy;
  view_ = 1;
  name_ = "LGB";
  selected_.clear();
  const LgbParameters& p = study_.parameters;
  edang_->SetValue(p.angleDeg);
  edlen_->SetValue(p.length);
  edsli_->SetValue(p.slices);
  edbetmin_->SetValue(p.betaFixed);
  edbfimax_->SetValue(p.fieldMax);
  for (QCheckBox* box : {chkbetmin_, chkbfimax_}) {
    // With signals blocked, the toggled handlers do not call ResetToReference while the form is
    // only partly set up. The edit fields those handlers would disable are therefore disabled by
    // hand below.
    const QSignalBlocker block(box);
    box->setChecked(false);
  }
  edbetmin_->setEnabled(false);
  edbfimax_->setEnabled(false);
  butsho_->setText(QString::fromLatin1(kViewCaptions[view_]));
  ednam_->setText(ToQt(name_));
  // The name stays locked until RunEnded, as does Create, because there is no optimised profile to
  // store yet.
  ednam_->setEnabled(false);
  butdel_->setEnabled(false);
  butdel_->setText(QStringLiteral("Delete"));
  butovr_->setText(QStringLiteral("Overwrite"));
  labopstat_->clear();
  labprogress_->clear();
  ShowMode();
  ListLgbs();
  ResetToReference();
  ShowResults();
}

// Sets the texts that depend on the mode. The button names the mode in force, not the one a click
// would bring. The units in rows 2 and 3 must agree with the scaling in ResetToReference and
// ShowResults.
void TLGBEdit::ShowMode() {
  const bool half = study_.parameters.mode == LgbMode::kHalfSymmetric;
  butsab_->setText(half ? QStringLiteral("Half symmetric bend") : QStringLiteral("Dispersion suppressor"));
  rowLabels_[2]->setText(half ? QStringLiteral("Beta at center [m]") : QStringLiteral("Beta at focus [m]"));
  rowLabels_[3]->setText(half ? QStringLiteral("Disp at center [mm]") : QStringLiteral("Focus position [m]"));
}

// Recomputes the homogeneous bend for the current parameters and fills the "hom" column. The "res"
// column is emptied and Create and Overwrite are locked, because an earlier result no longer
// belongs to these parameters. Callers must have stored their change in study_ first.
void TLGBEdit::ResetToReference() {
  InitLgbReference(study_);
  const LgbHomogeneousFigures& h = study_.reference;
  const bool half = study_.parameters.mode == LgbMode::kHalfSymmetric;
  // The order is that of the row labels. Factors convert to the units shown: an emittance of 5e-12
  // m rad appears as 5.00 pm rad. Row 3 is a dispersion in mm in half symmetric mode, hence the
  // factor 1e3, but a position in m otherwise.
  const std::array<double, 6> values = {h.i5 * 1e6, h.emittance * 1e12, h.focusBeta,
                                        half ? h.focusValue * 1e3 : h.focusValue, h.u0, h.sigmaE * 1e3};
  const std::array<int, 6> decimals = {3, 2, 4, 3, 1, 4};
  for (size_t i = 0; i < values.size(); ++i) hom_[i]->setText(ToQt(FormatFixed(values[i], 8, decimals[i])));
  for (QLabel* r : res_) r->clear();
  butcre_->setEnabled(false);
  butovr_->setEnabled(false);
  Redraw();
}

void TLGBEdit::ShowResults() {
  const LgbProfile& p = study_.profile;
  const bool half = study_.parameters.mode == LgbMode::kHalfSymmetric;
  // Same order and scaling as in ResetToReference, so the two columns can be compared row by row.
  // In half symmetric mode row 3 comes from the start of the profile instead of study_.focusValue.
  const std::array<double, 6> values = {p.i5 * 1e6, p.emittance * 1e12, study_.focusBeta,
                                        half ? p.start.d0 * 1e3 : study_.focusValue, p.u0, p.sigmaE * 1e3};
  const std::array<int, 6> decimals = {3, 2, 4, 3, 1, 4};
  for (size_t i = 0; i < values.size(); ++i) res_[i]->setText(ToQt(FormatFixed(values[i], 8, decimals[i])));
  Redraw();
}

// Draws the reference in blue and the working profile in red over it, on common axes. Resizing
// also leads here, so it returns early while there is no figure or no profile.
void TLGBEdit::Redraw() {
  if (figure_ == nullptr || study_.profile.b.empty()) return;
  const double brho = study_.constants.brho;
  // The points of a profile's curve in the current view.
  const auto curve = [&](const LgbProfile& p) {
    // Views 0 and 1 take two points per slice, one at each end, so the field becomes a staircase
    // and jumps show as vertical lines. The s array therefore needs one entry more than b. With
    // two slices the half symmetric mode gives 2 x 2 + 1 = 5 points; the suppressor mode gives 6,
    // as it also rises from zero at the start. Views 2 and 3 hold values at the slice boundaries,
    // so two slices give 3 points.
    std::vector<WorldPoint> points;
    const size_t n = p.b.size();
    if (view_ == 1 || view_ == 0) {
      const bool field = view_ == 1;
      if (study_.parameters.mode == LgbMode::kDispersionSuppressor) points.push_back({p.s[0], 0.0});
      for (size_t i = 0; i < n; ++i) {
        points.push_back({p.s[i], field ? brho * p.b[i] : p.u[i]});
        points.push_back({p.s[i + 1], field ? brho * p.b[i] : p.v[i]});
      }
      points.push_back({p.s[n], 0.0});
    } else {
      for (size_t i = 0; i <= n; ++i) points.push_back({p.s[i], view_ == 2 ? p.d[i] : p.beta[i]});
    }
    return points;
  };
  const std::vector<WorldPoint> reference = curve(study_.referenceProfile);
  const std::vector<WorldPoint> working = curve(study_.profile);
  // Both curves share one scale, taken from the larger maximum: with maxima 1.2 and 2 the axis
  // ends at 1.05 x 2 = 2.1. If nothing lies above zero, 1 is used, so that the axis never has zero
  // height.
  double top = 0.0;
  for (const auto* points : {&reference, &working}) {
    for (const WorldPoint& q : *points) top = std::max(top, q.y);
  }
  if (!(top > 0.0)) top = 1.0;
  figure_->SetupAxes(kAxisBottom, kAxisLeft, false, 0, "S [m]", kViewLabels[view_], 0.0,
                     1.05 * study_.parameters.length, 0.0, 1.05 * top);
  VPlot& plot = figure_->Plot();
  plot.SetPenWidth(3);
  plot.SetPenColour(colours::kBlue);
  plot.Polyline(reference);
  plot.SetPenColour(colours::kRed);
  plot.Polyline(working);
  figure_->DrawingArea()->update();
}

void TLGBEdit::ListLgbs() {
  comboLgb_->clear();
  // The zan:: prefix is needed because the member function of the same name hides the free one.
  // Entry 0 is only a prompt, which is why ComboLGBChange ignores index 0.
  const std::vector<std::string> names = zan::ListLgbs(workspace_.lattice);
  comboLgb_->addItem(names.empty() ? QStringLiteral("none") : QStringLiteral("select LGB"));
  for (const std::string& name : names) comboLgb_->addItem(ToQt(name));
  comboLgb_->setCurrentIndex(0);
}

// An unchanged value returns at once, so leaving the field does not throw away a result. A new
// value is tried on a copy first, so study_ never takes one that LgbParametersError rejects. The
// field limit is checked again afterwards, against the new reference.
void TLGBEdit::EdangChanged(double value) {
  if (value == study_.parameters.angleDeg) return;
  LgbParameters trial = study_.parameters;
  trial.angleDeg = value;
  if (const std::string error = LgbParametersError(trial); !error.empty()) {
    boxes_.Error(this, ToQt(error));
    edang_->SetValue(study_.parameters.angleDeg);
    return;
  }
  study_.parameters.angleDeg = value;
  ResetToReference();
  ClampField(study_.parameters.fieldMax);
}

// Works like EdangChanged, with the length in place of the angle.
void TLGBEdit::EdlenChanged(double value) {
  if (value == study_.parameters.length) return;
  LgbParameters trial = study_.parameters;
  trial.length = value;
  if (const std::string error = LgbParametersError(trial); !error.empty()) {
    boxes_.Error(this, ToQt(error));
    edlen_->SetValue(study_.parameters.length);
    return;
  }
  study_.parameters.length = value;
  ResetToReference();
  ClampField(study_.parameters.fieldMax);
}

void TLGBEdit::EdsliChanged(double value) {
  // The inner clamp keeps huge input within the range of int before it is rounded and converted.
  // The outer one then holds the count between 1 and kLgbMaxSlices: 7.6 is rounded to 8, and 0 or
  // -3 become 1.
  const int n = std::clamp(static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6))), 1, kLgbMaxSlices);
  // Written back before the comparison, so the field shows the corrected number even when the
  // slice count stays the same.
  edsli_->SetValue(n);
  if (n == study_.parameters.slices) return;
  study_.parameters.slices = n;
  ResetToReference();
}

void TLGBEdit::EdbfimaxChanged(double value) { ClampField(value); }

void TLGBEdit::ClampField(double value) {
  // The field shows the limit that ClampMaxField returns, not the number typed. An accepted value
  // appears with two decimals, an altered one with three, so the adjustment is easier to see.
  const double limit = ClampMaxField(study_, value);
  edbfimax_->setText(ToQt(FormatFixed(limit, limit == value ? 5 : 6, limit == value ? 2 : 3)));
}

void TLGBEdit::butsabClick() {
  study_.parameters.mode = study_.parameters.mode == LgbMode::kHalfSymmetric ? LgbMode::kDispersionSuppressor
                                                                             : LgbMode::kHalfSymmetric;
  ShowMode();
  ResetToReference();
}

void TLGBEdit::butshoClick() {
  // Adding 3 modulo 4 steps back by one without going negative: from 0 it gives 3, from 3 it gives
  // 6 % 4 = 2.
  view_ = (view_ + 3) % 4;
  butsho_->setText(QString::fromLatin1(kViewCaptions[view_]));
  Redraw();
}

// Locks the controls that could change study_ or the lattice during a run. The run, view and exit
// buttons are left out on purpose, so a run can be interrupted, viewed or left running. Unlocking
// enables the whole list whatever the selection, so RunEnded must set Overwrite and Delete again
// after it.
void TLGBEdit::SetInert(bool inert) {
  for (QWidget* w : std::initializer_list<QWidget*>{edang_, edlen_, edsli_, chkbetmin_, chkbfimax_, butsab_,
                                                    butcre_, butdel_, butovr_, comboLgb_, buttxt_, ednam_}) {
    w->setEnabled(!inert);
  }
  // These two also depend on their boxes, so unlocking must not enable a field whose constraint is
  // off.
  edbetmin_->setEnabled(!inert && chkbetmin_->isChecked());
  edbfimax_->setEnabled(!inert && chkbfimax_->isChecked());
}

void TLGBEdit::ShowStatus(const QString& text, const char* colour) {
  labopstat_->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(colour)));
  labopstat_->setText(text);
}

void TLGBEdit::butrunClick() {
  // While a run is active the same button interrupts it. Only the flag is set here; the thread
  // ends when the optimiser returns, and RunEnded then tidies up.
  if (thread_ != nullptr) {
    control_.aborted = true;
    return;
  }
  SetInert(true);
  butrun_->setText(QStringLiteral("Interrupt"));
  labopstat_->clear();
  setCursor(Qt::BusyCursor);
  ShowResults();
  // The worker changes only this copy, so Redraw and ShowResults can go on reading study_ while it
  // runs.
  running_ = study_;
  evaluations_ = 0;
  control_.aborted = false;  // an Interrupt from now on stops this run
  // Shared by the worker and the finished handler, so the result lives as long as either of them
  // needs it.
  auto end = std::make_shared<LgbRunEnd>(LgbRunEnd::kInvalid);
  thread_ = QThread::create([this, end] {
    *end = OptimiseLgb(running_, control_, [this](long evaluations, double) {
      evaluations_ = evaluations;
      // The worker must not touch widgets, so the text is set by a call queued to the label's
      // thread. Posting only at 500, 1000, 1500 and so on keeps the event queue short. The count
      // is read when the call runs and may already be higher.
      if (evaluations % 500 == 0) {
        QMetaObject::invokeMethod(labprogress_, [this] {
          labprogress_->setText(QStringLiteral("%1 evaluations").arg(evaluations_.load()));
        });
      }
    });
  });
  // With this as context the handler runs on the GUI thread. It is connected before the start, so
  // even a very short run is not missed.
  connect(thread_, &QThread::finished, this, [this, end] { RunEnded(*end); });
  thread_->start();
}

void TLGBEdit::RunEnded(LgbRunEnd end) {
  // The finished signal is sent from the thread while it is still winding down, so it must be
  // waited for before it is deleted.
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  // The working copy is taken over whatever the outcome, so an interrupted run also leaves its
  // last state in the window. No edits are lost, as the parameter fields were locked.
  study_ = running_;
  unsetCursor();
  labprogress_->setText(QStringLiteral("%1 evaluations").arg(evaluations_.load()));
  ShowResults();
  if (end == LgbRunEnd::kRanAway) {
    ShowStatus(QStringLiteral("Optimizer ran away!"), kStatusRed);
  } else if (end == LgbRunEnd::kInterrupted) {
    ShowStatus(QStringLiteral("Interrupted."), kStatusRed);
  } else if (end == LgbRunEnd::kInvalid) {
    ShowStatus(QStringLiteral("Too many variables for the optimizer."), kStatusRed);
  } else {
    ShowStatus(QStringLiteral("Successful termination."), kStatusGreen);
  }
  butrun_->setText(QStringLiteral("Optimize field profile"));
  SetInert(false);
  butcre_->setEnabled(true);
  ednam_->setEnabled(true);
  // Must follow SetInert(false), which enables both buttons even when no LGB is selected.
  butovr_->setEnabled(!selected_.empty());
  butdel_->setEnabled(!selected_.empty());
  emit RunFinished();
}

bool TLGBEdit::WaitForRun(int ms) {
  QElapsedTimer timer;
  timer.start();
  // RunEnded is delivered inside processEvents, so this must be called on the GUI thread; when
  // thread_ is null again, the results are already in place. If no run is active it returns true
  // at once.
  while (thread_ != nullptr) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void TLGBEdit::butcreClick() {
  const std::string name = ToStd(ednam_->text());
  const std::string error = CreateLgb(workspace_.lattice, name, study_.profile);
  // On failure the list and name_ stay as they were, and the message from CreateLgb is shown.
  if (!error.empty()) {
    ShowStatus(ToQt(error), kStatusRed);
    return;
  }
  ShowStatus(ToQt(name + " created."), kStatusBlue);
  ListLgbs();
  name_ = name;
}

void TLGBEdit::butdelClick() {
  if (selected_.empty()) return;
  DeleteLgb(workspace_.lattice, selected_);
  // Clearing the selection also keeps RunEnded from enabling Delete and Overwrite after a later
  // run.
  selected_.clear();
  butdel_->setEnabled(false);
  butovr_->setEnabled(false);
  butdel_->setText(QStringLiteral("Delete"));
  butovr_->setText(QStringLiteral("Overwrite"));
  ListLgbs();
  ResetToReference();
}

void TLGBEdit::butovrClick() {
  if (selected_.empty()) return;
  DeleteLgb(workspace_.lattice, selected_);
  const std::string error = CreateLgb(workspace_.lattice, name_, study_.profile);
  if (!error.empty()) ShowStatus(ToQt(error), kStatusRed);
}

void TLGBEdit::ComboLGBChange(int index) {
  if (index <= 0) return;
  const std::string name = ToStd(comboLgb_->itemText(index));
  std::string error;
  // The entry is read completely before anything changes, so a failure leaves the current study as
  // it was.
  const std::optional<LgbFromLattice> lgb = ReadLgb(workspace_.lattice, name, error);
  if (!lgb) {
    ShowStatus(ToQt(error), kStatusRed);
    return;
  }
  name_ = selected_ = name;
  ednam_->setText(ToQt(name));
  study_.parameters.angleDeg = lgb->angleDeg;
  study_.parameters.length = lgb->length;
  study_.parameters.slices = static_cast<int>(lgb->b.size());
  study_.parameters.mode = lgb->mode;
  edang_->SetValue(lgb->angleDeg);
  edlen_->SetValue(lgb->length);
  edsli_->SetValue(study_.parameters.slices);
  ShowMode();
  ResetToReference();
  // Must come after ResetToReference, which sets the study up from the new parameters and empties
  // the result column; ShowResults then fills that column from the loaded bend.
  LoadLgb(study_, *lgb);
  ShowResults();
  butdel_->setEnabled(true);
  butdel_->setText(ToQt("Delete " + name));
  butovr_->setText(ToQt("Overwrite " + name));
}

void TLGBEdit::buttxtClick() {
  // The file name follows name_, the last LGB loaded or created, not text merely typed into the
  // name field. A failed write goes to the log only, without a message box.
  const std::string path = LgbTableFileName(workspace_.lattice, name_);
  if (!WriteLgbTable(study_, path)) {
    workspace_.log.Log(0, "could not write " + path);
    return;
  }
  boxes_.Information(this, ToQt("Data saved to text file " + path));
}

}  // namespace zan
