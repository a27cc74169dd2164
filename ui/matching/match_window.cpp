/*
 * Runs the matching dialog: the user picks points, targets and knobs, and a worker thread then
 * varies the knobs of the workspace's lattice. A change of point goes through PointsChanged, which
 * rebuilds the intermediate points and the knob boxes, and UpdateGo decides whether a run may
 * start. Go and StartScan freeze the choices with CollectSettings, lock the controls and start the
 * worker; its queued calls bring progress back to the GUI thread, and Finished or ScanFinished
 * takes over when the thread ends. The worker and the window share only the atomic stop_ and
 * stepsDone_ while a run is on, so the lattice must not be touched until worker_ is null again.
 */
#include "ui/matching/match_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/text/format.h"
#include "ui/matching/match_scan_dialog.h"
#include "ui/matching/match_scan_view.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/numeric_label.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {

constexpr int kKnobColumns = 5;

// Pads to six hex digits, so 0xff becomes "#0000ff" and not the invalid "#ff".
QString Colour(std::uint32_t rgb) { return QString("#%1").arg(rgb, 6, 16, QChar('0')); }

void SetTextColour(QWidget* w, const char* colour) { w->setStyleSheet(QString("color: %1;").arg(colour)); }

// Path length at the end of lattice position p.
double PositionS(const LatticeModel& model, int p) {
  // Positions count from 1 and entry 0 of the lattice is skipped, so p = 0 gives 0. A p beyond the
  // last position gives the full length, and an entry whose element index is out of range adds
  // nothing.
  double s = 0.0;
  for (int j = 1; j <= p && j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e >= 0 && e < static_cast<int>(model.latticeElements.size())) s += model.latticeElements[static_cast<size_t>(e)].length;
  }
  return s;
}

// A negative position stands for "no point" and gives an empty label.
QString SText(const LatticeModel& model, int p) {
  return p < 0 ? QString() : "S = " + ToQt(FormatFixed(PositionS(model, p), 6, 2)) + " m";
}

// Both parts are copied to strings first because a string_view cannot be appended with + to a
// std::string here.
std::string Key(std::string_view prefix, std::string_view name) { return std::string(prefix) + std::string(name); }

}  // namespace

TMatch::TMatch(Workspace& workspace, MessageBoxes& boxes, MatchOwner* owner, QWidget* parent)
    : QDialog(parent), workspace_(workspace), boxes_(boxes), owner_(owner) {
  setObjectName("TMatch");
  setWindowTitle("Matching");
  auto* layout = new QGridLayout(this);

  auto* points = new QGroupBox("Points", this);
  pointsGroup_ = points;
  auto* pg = new QGridLayout(points);
  inipoint_ = new QComboBox(points);
  inipoint_->setObjectName("inipoint");
  matpoint_ = new QComboBox(points);
  matpoint_->setObjectName("matpoint");
  midpoint_ = new QComboBox(points);
  midpoint_->setObjectName("midpoint");
  iniS_ = new QLabel(points);
  matS_ = new QLabel(points);
  midS_ = new QLabel(points);
  const char* captions[] = {"Starting point", "Matching Point", "Intermediate"};
  QComboBox* boxes3[] = {inipoint_, matpoint_, midpoint_};
  QLabel* labels3[] = {iniS_, matS_, midS_};
  for (int i = 0; i < 3; ++i) {
    pg->addWidget(new QLabel(captions[i], points), i, 0);
    pg->addWidget(boxes3[i], i, 1);
    pg->addWidget(labels3[i], i, 2);
  }
  layout->addWidget(points, 0, 0);

  auto* targets = new QGroupBox("Targets", this);
  targetsGroup_ = targets;
  auto* tg = new QGridLayout(targets);
  BuildTargets(tg);
  layout->addWidget(targets, 1, 0, 2, 1);

  // knobPanel_, runPanel_ and scanView_ all occupy the same cells of the layout. Whoever shows one
  // of them must hide the others, as Go, ScanFinished and Retry do, or they overlap.
  knobPanel_ = new QWidget(this);
  knobPanel_->setObjectName("knobPanel");
  auto* kl = new QVBoxLayout(knobPanel_);
  bends_ = new QCheckBox("incl. bends", knobPanel_);
  bends_->setObjectName("inclBends");
  kl->addWidget(bends_);
  knobGrid_ = new QGridLayout();
  kl->addLayout(knobGrid_);
  kl->addStretch();
  layout->addWidget(knobPanel_, 0, 1, 2, 1);

  runPanel_ = new QWidget(this);
  runPanel_->setObjectName("runPanel");
  auto* rl = new QVBoxLayout(runPanel_);
  grid_ = new QTableWidget(0, 4, runPanel_);
  grid_->setObjectName("knobGrid");
  grid_->setHorizontalHeaderLabels({"Knob", "Kind", "Value", "Best"});
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setStretchLastSection(true);
  rl->addWidget(grid_);
  auto* status = new QHBoxLayout();
  status->addWidget(new QLabel("Iteration", runPanel_));
  iteration_ = new QLabel("0", runPanel_);
  iteration_->setObjectName("iteration");
  status->addWidget(iteration_);
  dK_ = new QLabel("dK = ", runPanel_);
  dK_->setObjectName("dK");
  status->addWidget(dK_);
  rl->addLayout(status);
  result_ = new QLabel(runPanel_);
  result_->setObjectName("result");
  rl->addWidget(result_);
  runPanel_->hide();
  layout->addWidget(runPanel_, 0, 1, 2, 1);
  scanView_ = new MatchScanView(workspace_, boxes_, this);
  scanView_->hide();
  layout->addWidget(scanView_, 0, 1, 2, 1);
  // Closing the plot takes the same way back to the knob panel as the Retry button.
  connect(scanView_, &MatchScanView::Closed, this, [this] { Retry(); });

  auto* bottom = new QGridLayout();
  BuildButtons(bottom);
  layout->addLayout(bottom, 2, 1);

  // Needs all widgets in place: the target boxes are already connected to UpdateGo, which uses the
  // Go and Scan buttons made by BuildButtons.
  ReadSettings();
  // Connected only after ReadSettings, so that filling the start and matching lists does not run
  // PointsChanged for a half-filled window.
  connect(inipoint_, &QComboBox::currentIndexChanged, this, [this] { PointsChanged(); });
  connect(matpoint_, &QComboBox::currentIndexChanged, this, [this] { PointsChanged(); });
  connect(midpoint_, &QComboBox::currentIndexChanged, this, [this] {
    // Entry 0 of the list means "no intermediate point", and an empty box reports -1; both give
    // position -1. The knob boxes and their ticks stay, since the candidates depend only on start,
    // match and the bends box.
    const int i = midpoint_->currentIndex();
    points_.mid = i > 0 && i < static_cast<int>(mids_.size()) ? mids_[static_cast<size_t>(i)].position : -1;
    midS_->setText(SText(workspace_.lattice, points_.mid));
    ShowCurrentValues();
    UpdateGo();
  });
  connect(bends_, &QCheckBox::toggled, this, [this] { BuildKnobs(); });
}

// The worker uses run_ or scanRun_ and the stop flag, all members of this object, so it must have
// ended before they are destroyed. The flag is set first to keep the wait short; a QThread must
// not be deleted while it still runs.
TMatch::~TMatch() {
  stop_ = true;
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

// Row i holds target i in csel_, ed_ and lab_ alike, while the object names count from 1: target 0
// is "csel_1", "ed_1" and "lab_1".
void TMatch::BuildTargets(QGridLayout* grid) {
  for (int i = 0; i < kMatchTargetCount; ++i) {
    const MatchTargetInfo& t = kMatchTargets[static_cast<size_t>(i)];
    const QString n = QString::number(i + 1);
    QCheckBox* c = new QCheckBox(ToQt(t.caption));
    c->setObjectName("csel_" + n);
    // The target in the field's format, fitted to its width: no digit is cut off.
    auto* e = new NumericEdit(boxes_, [](double v) { return FormatFixed(v, 8, 4); });
    e->setObjectName("ed_" + n);
    e->setFixedWidth(90);
    auto* l = new NumericLabel();
    l->setObjectName("lab_" + n);
    l->setMinimumWidth(80);
    grid->addWidget(c, i, 0);
    grid->addWidget(e, i, 1);
    grid->addWidget(new QLabel(ToQt(t.unit)), i, 2);
    grid->addWidget(l, i, 3);
    csel_[static_cast<size_t>(i)] = c;
    ed_[static_cast<size_t>(i)] = e;
    lab_[static_cast<size_t>(i)] = l;
    connect(c, &QCheckBox::toggled, this, [this] { UpdateGo(); });
  }
}

// The buttons are connected through member function pointers, so each slot given here must take no
// arguments.
void TMatch::BuildButtons(QGridLayout* grid) {
  auto edit = [&](const char* caption, const char* name, int row) {
    grid->addWidget(new QLabel(caption), row, 0);
    auto* e = new QLineEdit();
    e->setObjectName(name);
    e->setMaximumWidth(70);
    grid->addWidget(e, row, 1);
    return e;
  };
  edIter_ = edit("max. Iterations", "edIter", 0);
  edFrac_ = edit("Fraction [%]", "edFrac", 1);
  edPrec_ = edit("Precision  = 10 -", "edPrec", 2);
  auto button = [&](const char* caption, const char* name, int row, int column, void (TMatch::*slot)()) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    grid->addWidget(b, row, column);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  go_ = button("Go!", "butGo", 0, 2, &TMatch::Go);
  abort_ = button("Abort", "butAbort", 1, 2, &TMatch::Abort);
  cancel_ = button("Cancel", "butCancel", 2, 2, &TMatch::Cancel);
  accept_ = button("Accept", "butAccept", 0, 3, &TMatch::Accept);
  reset_ = button("Reset", "butReset", 1, 3, &TMatch::ResetRun);
  retry_ = button("Retry", "butRetry", 2, 3, &TMatch::Retry);
  show_ = button("Show", "butShow", 3, 2, &TMatch::Show);
  clear_ = button("Clear", "butClear", 3, 3, &TMatch::Clear);
  scan_ = button("Scan", "butScan", 4, 2, &TMatch::Scan);
  // These act on a running or finished run, so they stay disabled until LockControls enables them.
  for (QPushButton* b : {abort_, accept_, reset_, retry_, show_}) b->setEnabled(false);
}

// Fills the window in order of dependence: targets and run parameters, then the two points, then
// through PointsChanged the lists derived from them, and last the ticks of the knob boxes, which
// exist only after that.
void TMatch::ReadSettings() {
  const SettingsStore& s = workspace_.settings;
  for (int i = 0; i < kMatchTargetCount; ++i) {
    const std::string_view name = kMatchTargets[static_cast<size_t>(i)].shortName;
    targets_[static_cast<size_t>(i)] = s.GetSetting(Key("match/", name));
    ed_[static_cast<size_t>(i)]->SetValue(targets_[static_cast<size_t>(i)]);
    csel_[static_cast<size_t>(i)]->setChecked(s.GetSetting(Key("match/c", name)) == 1.0);
  }
  // At least one iteration is kept, and a missing entry gives 200.
  maxIterations_ = std::max(1, s.GetSettingInt("match/step").value_or(200));
  fraction_ = std::clamp(s.GetSetting("match/frac"), 0.01, 1.0);
  const double p = s.GetSetting("match/prec");
  // The setting holds the precision itself, the field its exponent: 1e-6 gives 6. Rounding absorbs
  // the inexact logarithm, the clamp keeps 2 to 20, and zero or a negative value, which has no
  // logarithm, falls back to 6.
  precisionExponent_ = p > 0.0 ? std::clamp(static_cast<int>(std::lround(-std::log10(p))), 2, 20) : 6;
  edIter_->setText(QString::number(maxIterations_));
  edFrac_->setText(QString::number(std::lround(fraction_ * 100)));
  edPrec_->setText(QString::number(precisionExponent_));

  const LatticeModel& model = workspace_.lattice;
  starts_ = MatchStartChoices(model);
  matches_ = MatchPointChoices(model);
  for (const MatchPointChoice& c : starts_) inipoint_->addItem(ToQt(c.label));
  for (const MatchPointChoice& c : matches_) matpoint_->addItem(ToQt(c.label));
  int iini = s.GetSettingInt("match/iini").value_or(0);
  int imat = s.GetSettingInt("match/imat").value_or(1);
  // Knob ticks are stored by their place in the candidate list, not by name. If a stored point
  // does not exist in this lattice, the list belongs to other points and the ticks would land on
  // the wrong knobs, so they are dropped.
  bool ticks = true;
  if (iini < 0 || iini >= static_cast<int>(starts_.size())) {
    iini = 0;
    ticks = false;
  }
  if (imat < 0 || imat >= static_cast<int>(matches_.size())) {
    imat = 1;
    ticks = false;
  }
  inipoint_->setCurrentIndex(iini);
  matpoint_->setCurrentIndex(imat);
  // Called by hand because the boxes are not connected yet. It fills midpoint_ and cknb_, which
  // the next lines need.
  PointsChanged();
  const int imid = s.GetSettingInt("match/imid").value_or(0);
  if (imid > 0 && imid < midpoint_->count()) midpoint_->setCurrentIndex(imid);
  // The stored names count from 1, so box 0 reads "match/kn_1".
  for (size_t n = 0; ticks && n < cknb_.size(); ++n) {
    cknb_[n]->setChecked(s.GetSetting("match/kn_" + std::to_string(n + 1)) == 1.0);
  }
  UpdateGo();
}

// Called on every way out by Accept, Reset or Cancel, so the choices come back at the next opening
// even if the strengths were restored.
void TMatch::StoreSettings() {
  SettingsStore& s = workspace_.settings;
  for (int i = 0; i < kMatchTargetCount; ++i) {
    const std::string_view name = kMatchTargets[static_cast<size_t>(i)].shortName;
    // A field that holds no number leaves the last good target in targets_, and that one is
    // stored.
    if (const std::optional<double> v = ed_[static_cast<size_t>(i)]->Value()) {
      targets_[static_cast<size_t>(i)] = *v;
    }
    s.SetSetting(Key("match/", name), targets_[static_cast<size_t>(i)]);
    s.SetSetting(Key("match/c", name), csel_[static_cast<size_t>(i)]->isChecked() ? 1.0 : 0.0);
  }
  for (size_t n = 0; n < cknb_.size(); ++n) {
    s.SetSetting("match/kn_" + std::to_string(n + 1), cknb_[n]->isChecked() ? 1.0 : 0.0);
  }
  s.SetSetting("match/iini", inipoint_->currentIndex());
  s.SetSetting("match/imat", matpoint_->currentIndex());
  s.SetSetting("match/imid", midpoint_->currentIndex());
  s.SetSetting("match/step", maxIterations_);
  s.SetSetting("match/frac", fraction_);
  // Written as the precision, not the exponent: 6 is stored as 1e-6, which ReadSettings turns back
  // into 6.
  s.SetSetting("match/prec", std::pow(10.0, -precisionExponent_));
}

// Recomputes all that depends on the start and matching points. It has to run again after any
// change of either, because the intermediate list and the candidate knobs are valid only for the
// present pair.
void TMatch::PointsChanged() {
  const LatticeModel& model = workspace_.lattice;
  const int si = std::max(0, inipoint_->currentIndex());
  const int mi = std::max(0, matpoint_->currentIndex());
  // An empty box reports index -1, raised to 0 above; with an empty list even 0 is out of range,
  // and nothing is changed.
  if (si >= static_cast<int>(starts_.size()) || mi >= static_cast<int>(matches_.size())) return;
  const MatchPointChoice& start = starts_[static_cast<size_t>(si)];
  // The intermediate point is dropped with -1, since an old one need not lie between the new
  // points.
  points_ = MakeMatchPoints(model, start, matches_[static_cast<size_t>(mi)], -1);
  const bool solved = points_.Solved();
  if (solved) {
    // When the points come out as solved, the matching box is set to entry 1 and disabled below.
    // Its signals are blocked because the change would otherwise call this method again from
    // within itself.
    matpoint_->blockSignals(true);
    matpoint_->setCurrentIndex(1);
    matpoint_->blockSignals(false);
  }
  matpoint_->setEnabled(!solved);
  const bool symmetric = start.kind == MatchStartKind::kSymmetric;
  for (int i : {kMatchAlphaX, kMatchAlphaY, kMatchDispP}) {
    // Unticked before it is disabled, since a ticked box still counts in CollectSettings even when
    // the user can no longer reach it.
    if (symmetric) csel_[static_cast<size_t>(i)]->setChecked(false);
    csel_[static_cast<size_t>(i)]->setEnabled(!symmetric);
  }
  iniS_->setText(SText(model, points_.start));
  matS_->setText(SText(model, points_.match));
  mids_ = MatchMidChoices(model, points_.start, points_.match);
  // clear() and the first addItem both change the current index. Blocked signals keep the handler
  // from running on a half-filled list; the index 0 set afterwards agrees with points_.mid = -1.
  midpoint_->blockSignals(true);
  midpoint_->clear();
  for (const MatchPointChoice& c : mids_) midpoint_->addItem(ToQt(c.label));
  midpoint_->setCurrentIndex(0);
  midpoint_->blockSignals(false);
  midS_->clear();
  BuildKnobs();
  ShowCurrentValues();
}

// Sets up a run with points only, no targets or knobs, and calls Finish without any Step, so the
// values come from the strengths as they are.
void TMatch::ShowCurrentValues() {
  MatchSettings s;
  s.points = points_;
  MatchRun current(workspace_.lattice, s);
  current.Finish();
  ShowValues(current.Values(), 7, 4);
}

// Box n belongs to candidates_[n]; UpdateGo, CollectSettings and the stored ticks rely on this, so
// both lists are always rebuilt together. Ticks of the old boxes are lost.
void TMatch::BuildKnobs() {
  // Deleting a widget also takes it out of the grid layout, so the cells are free for the new
  // boxes.
  for (QCheckBox* c : cknb_) delete c;
  cknb_.clear();
  candidates_ = CandidateKnobs(workspace_.lattice, points_.start, points_.match, bends_->isChecked());
  for (size_t n = 0; n < candidates_.size(); ++n) {
    const MatchKnob& k = candidates_[n];
    auto* c = new QCheckBox(ToQt(k.name), knobPanel_);
    c->setObjectName("cknb_" + QString::number(n + 1));
    // Variables have no element kind to take a colour from and are drawn in yellow.
    const QString colour = k.IsVariable() ? QString("#ffff00") : Colour(kKinds[static_cast<size_t>(k.kind)].rgb);
    c->setStyleSheet(QString("QCheckBox { background-color: silver; color: %1; }").arg(colour));
    // Filled row by row with five boxes each: n = 7 goes to row 1, column 2.
    knobGrid_->addWidget(c, static_cast<int>(n) / kKnobColumns, static_cast<int>(n) % kKnobColumns);
    c->show();  // at once, not only after the layout's next pass
    connect(c, &QCheckBox::toggled, this, [this] { UpdateGo(); });
    cknb_.push_back(c);
  }
  UpdateGo();
}

// Runs after each tick and each rebuild of the knobs. The target values are left out, as they may
// still be in the middle of being typed.
void TMatch::UpdateGo() {
  // What the run would refuse (no target, fewer knobs than targets, beyond the sizes of the
  // square system, mid targets without an intermediate point) leaves "Go!" disabled.
  MatchSettings s;
  s.points = points_;
  for (size_t i = 0; i < csel_.size(); ++i) s.selected[i] = csel_[i] != nullptr && csel_[i]->isChecked();
  for (size_t n = 0; n < cknb_.size(); ++n) {
    if (cknb_[n]->isChecked()) s.knobs.push_back(candidates_[n].id);
  }
  // A live worker_ blocks a second start, which would replace the run object under the thread that
  // uses it.
  const bool ready = worker_ == nullptr && MatchSettingsError(s).empty();
  go_->setEnabled(ready);
  scan_->setEnabled(ready);
}

void TMatch::ShowValues(const MatchValues& values, int precision, int decimals) {
  for (size_t i = 0; i < values.size(); ++i) lab_[i]->SetValue(values[i], FormatFixed(values[i], precision, decimals));
}

// Reads the fields into the members and builds the settings from those. An entry that is no number
// or out of range leaves the last good value in force, and the three run fields are then rewritten
// so that the user sees what is used.
MatchSettings TMatch::CollectSettings() {
  MatchSettings s;
  s.points = points_;
  for (size_t i = 0; i < csel_.size(); ++i) {
    s.selected[i] = csel_[i]->isChecked();
    if (s.selected[i]) {
      if (const std::optional<double> v = ed_[i]->Value()) targets_[i] = *v;
    }
  }
  s.targets = targets_;
  // The upper limit keeps the rounded number within the range of int.
  if (const std::optional<double> v = ParseNumber(ToStd(edIter_->text())); v && *v >= 1 && *v < 1e9) {
    maxIterations_ = static_cast<int>(std::lround(*v));
  }
  // The field is in percent: 50 becomes 0.5, while 0 or 150 is ignored.
  if (const std::optional<double> v = ParseNumber(ToStd(edFrac_->text())); v && *v >= 1 && *v <= 100) fraction_ = *v / 100;
  if (const std::optional<double> v = ParseNumber(ToStd(edPrec_->text())); v && *v >= 2 && *v <= 20) {
    precisionExponent_ = static_cast<int>(std::lround(*v));
  }
  edIter_->setText(QString::number(maxIterations_));
  edFrac_->setText(QString::number(std::lround(fraction_ * 100)));
  edPrec_->setText(QString::number(precisionExponent_));
  s.maxIterations = maxIterations_;
  s.fraction = fraction_;
  s.precision = std::pow(10.0, -precisionExponent_);
  for (size_t n = 0; n < cknb_.size(); ++n) {
    // The ids follow the order of the candidates; the rows of the knob table and the best values
    // in Progress use this same order.
    if (cknb_[n]->isChecked()) s.knobs.push_back(candidates_[n].id);
  }
  return s;
}

// Prepares the table and status on the GUI thread, creates the run, locks the controls and only
// then starts the worker, because from that moment the lattice belongs to it.
void TMatch::Go() {
  const MatchSettings settings = CollectSettings();
  knobPanel_->hide();
  runPanel_->show();
  // KnobValue needs a log to write to; whatever it reports while the table is filled is discarded.
  MessageLog quiet;
  DiscardLogSink discard;
  quiet.SetSink(&discard);
  grid_->setRowCount(static_cast<int>(settings.knobs.size()));
  for (size_t j = 0; j < settings.knobs.size(); ++j) {
    const int id = settings.knobs[j];
    // The lookup needs no test for a miss: the ids were taken from candidates_ just before.
    const auto it = std::find_if(candidates_.begin(), candidates_.end(), [id](const MatchKnob& k) { return k.id == id; });
    const double value = KnobValue(workspace_.lattice, id, quiet);
    const int row = static_cast<int>(j);
    grid_->setItem(row, 0, new QTableWidgetItem(ToQt(it->name)));
    grid_->setItem(row, 1, new QTableWidgetItem(it->IsVariable() ? QString() : ToQt(kKinds[static_cast<size_t>(it->kind)].name)));
    grid_->setItem(row, 2, new QTableWidgetItem(ToQt(it->IsVariable() ? FormatFixed(value, 9, 4) : FormatFixed(value, 6, 3))));
    // An empty item is set so that Progress can write its text; without it, item() would return
    // null.
    grid_->setItem(row, 3, new QTableWidgetItem());
  }
  result_->setText(" . . . running . . . ");
  SetTextColour(result_, "blue");
  iteration_->setText("0");
  dK_->setText("dK = ");
  // Cleared before the run gets the address of the flag, as an earlier Abort leaves it set.
  stop_ = false;
  stepsDone_ = 0;
  run_ = std::make_unique<MatchRun>(workspace_.lattice, settings, &stop_);
  LockControls(true);
  for (QPushButton* b : {accept_, reset_}) b->setStyleSheet(QString());
  MatchRun* run = run_.get();
  // The thread works on a plain pointer, while run_ keeps ownership. That holds because the run is
  // replaced only by the next Go, which needs worker_ to be null.
  worker_ = QThread::create([this, run] {
    bool done = false;
    while (!done) {
      done = run->Step();
      const int iteration = run->Iteration();
      stepsDone_ = iteration;
      const double dK = run->DK();
      const bool improved = run->Improved();
      // Everything shown is copied here in the worker. The GUI thread gets the copies through a
      // queued call and never reads the run while Step may be changing it.
      std::vector<double> best = run->BestKnobValues();
      QMetaObject::invokeMethod(this, [this, iteration, dK, improved, best] { Progress(iteration, dK, improved, best); },
                                Qt::QueuedConnection);
    }
  });
  // The window lives in the GUI thread, so Finished is queued there behind the Progress calls
  // already posted and runs after the last of them.
  connect(worker_, &QThread::finished, this, &TMatch::Finished);
  worker_->start();
}

// Gets the state of one iteration. The "Best" column is written only on an improvement, so it
// keeps the best values during iterations that got worse.
void TMatch::Progress(int iteration, double dK, bool improved, std::vector<double> best) {
  iteration_->setText(QString::number(iteration));
  dK_->setText("dK = " + ToQt(FormatExponent(dK, 2, 2)));
  SetTextColour(dK_, improved ? "green" : "red");
  if (improved) {
    for (size_t j = 0; j < best.size(); ++j) {
      grid_->item(static_cast<int>(j), 3)->setText(ToQt(FormatFixed(best[j], 10, 5)));
    }
  }
}

// Runs in the GUI thread once the worker is through, and from here on the run and the lattice may
// be used directly again.
void TMatch::Finished() {
  worker_->wait();
  // Deleted later, not at once, because this slot is called for a signal of that very thread
  // object.
  worker_->deleteLater();
  worker_ = nullptr;
  run_->Finish();
  ShowValues(run_->Values(), 7, 4);
  const MatchOutcome outcome = run_->Outcome();
  const bool success = outcome == MatchOutcome::kSuccess;
  result_->setText(ToQt(MatchOutcomeText(outcome)));
  SetTextColour(result_, success ? "green" : "red");
  (success ? accept_ : reset_)->setStyleSheet("background-color: lime;");
  LockControls(false);
  if (owner_ != nullptr) owner_->MatchRedraw(points_.start, run_->Settings().knobs);
}

void TMatch::LockControls(bool running) {
  // "Go!" is in the list too, but the next line switches it off in both cases.
  for (QPushButton* b : {go_, accept_, reset_, retry_, show_, clear_, cancel_}) b->setEnabled(!running);
  go_->setEnabled(false);  // "Go!" and "Scan" are enabled again by Retry
  scan_->setEnabled(false);
  abort_->setEnabled(running);
  pointsGroup_->setEnabled(!running);
  targetsGroup_->setEnabled(!running);
}

// An id that is not among the candidates gives an empty name, so the names stay parallel to the
// ids.
std::vector<std::string> TMatch::KnobNames(const std::vector<int>& ids) const {
  std::vector<std::string> names;
  for (int id : ids) {
    const auto it = std::find_if(candidates_.begin(), candidates_.end(), [id](const MatchKnob& k) { return k.id == id; });
    names.push_back(it != candidates_.end() ? it->name : std::string());
  }
  return names;
}

void TMatch::Scan() {
  const MatchSettings settings = CollectSettings();
  std::vector<int> selected;
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (settings.selected[static_cast<size_t>(i)]) selected.push_back(i);
  }
  // open() returns at once, so the scan starts from the accepted signal. The dialog is deleted
  // only on a later pass of the event loop, so its range can still be read in the handler.
  auto* dialog = new TsetMatchScan(selected, settings.targets, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { StartScan(dialog->Range()); });
  dialog->open();
}

void TMatch::StartScan(const MatchScanRange& range) {
  const MatchSettings settings = CollectSettings();
  // A range that does not fit the settings ends here, before any control is locked or hidden.
  if (!MatchScanError(settings, range).empty()) return;
  knobPanel_->hide();
  runPanel_->show();
  // A scan reports only its number of steps, so the knob table stays empty.
  grid_->setRowCount(0);
  result_->setText(" . . . running . . . ");
  SetTextColour(result_, "blue");
  stop_ = false;
  scanRun_ = std::make_unique<MatchScan>(workspace_.lattice, settings, range, &stop_);
  LockControls(true);
  // Same scheme as in Go: the thread uses a plain pointer, and scanRun_ is left alone until
  // ScanFinished.
  MatchScan* scan = scanRun_.get();
  worker_ = QThread::create([this, scan] {
    bool done = false;
    while (!done) {
      done = scan->Next();
      const int step = static_cast<int>(scan->Steps().size());
      QMetaObject::invokeMethod(this, [this, step] { iteration_->setText(QString::number(step)); },
                                Qt::QueuedConnection);
    }
  });
  connect(worker_, &QThread::finished, this, &TMatch::ScanFinished);
  worker_->start();
}

void TMatch::ScanFinished() {
  worker_->wait();
  worker_->deleteLater();
  worker_ = nullptr;
  LockControls(false);
  // LockControls has just enabled these, but a scan leaves no result to accept, reset or show.
  for (QPushButton* b : {accept_, reset_, show_}) b->setEnabled(false);
  result_->clear();
  runPanel_->hide();
  // Each step started from the strengths before the scan, and they are back.
  const std::vector<int> knobs = scanRun_->Settings().knobs;
  if (owner_ != nullptr) owner_->MatchRedraw(points_.start, knobs);
  scanView_->SetScan(std::move(scanRun_), KnobNames(knobs));
  scanView_->show();
}

// Only raises the flag; the controls are released later by Finished or ScanFinished, when the
// thread has really ended.
void TMatch::Abort() { stop_ = true; }

void TMatch::reject() {
  if (worker_ != nullptr) {
    stop_ = true;  // closing during a run aborts it; the window stays until the run has ended
    return;
  }
  QDialog::reject();
}

void TMatch::Accept() {
  StoreSettings();
  accept();
}

// Without an earlier run there is nothing to put back. The owner redraws afterwards, so that its
// picture follows the restored strengths.
void TMatch::RestoreStart() {
  if (!run_) return;
  run_->Reset();
  if (owner_ != nullptr) owner_->MatchRedraw(points_.start, run_->Settings().knobs);
}

void TMatch::ResetRun() {
  RestoreStart();
  StoreSettings();
  reject();
}

// Goes back to choosing knobs, from a finished run or from the closed scan plot. The style sheets
// are cleared because Finished has coloured one of the buttons, and UpdateGo comes last to enable
// "Go!" again.
void TMatch::Retry() {
  RestoreStart();
  runPanel_->hide();
  scanView_->hide();
  knobPanel_->show();
  for (QPushButton* b : {accept_, reset_, retry_, show_}) {
    b->setEnabled(false);
    b->setStyleSheet(QString());
  }
  UpdateGo();
}

// The window is hidden while the message is up, so that what lies behind it can be seen.
void TMatch::Show() {
  hide();
  boxes_.Information(this, "..seen it?");
  show();
}

void TMatch::Clear() {
  inipoint_->setCurrentIndex(0);
  matpoint_->setCurrentIndex(1);
  // Needed as well as the two calls above, since a box already at that index sends no signal. The
  // rebuild also clears the knob ticks.
  PointsChanged();
  for (QCheckBox* c : csel_) c->setChecked(false);
}

void TMatch::Cancel() {
  StoreSettings();
  reject();
}

}  // namespace zan
