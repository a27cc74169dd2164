/*
 * Runs the window for orbit correction and injection. The constructor builds the widgets only;
 * Open creates the study, the knob bank and the device shapes, and Close takes them down again, so
 * study_ being null means that nothing is open. User actions change the study or the view state,
 * rerun the orbit where the handler asks for it, and then call Refresh, which redraws the plots
 * and labels from the study. Handlers test study_ before using it, because the widgets outlive it.
 */
#include "ui/orbit/orbit_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "core/text/format.h"
#include "plot/qt/figure.h"
#include "ui/optics/knob_row.h"
#include "ui/common/numeric_edit.h"
#include "ui/optics/optic_start.h"
#include "ui/orbit/misalignment_fields.h"
#include "ui/orbit/orbit_shapes.h"
#include "ui/common/numeric_label.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {

using Field = MisalignmentFields;

// Upper end of the clamp in KickTurns; the lower end is 1.
constexpr int kMaxKickTurns = 9;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// A null name leaves the label without an object name, which is what the plain captions use.
QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  if (name != nullptr) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Replaces the label's whole style sheet, so a later call overrides the earlier colour instead of
// adding to it.
void Colour(QLabel* label, const char* colour) {
  label->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(colour)));
}

}  // namespace

// No study exists yet, so the window stays without data until Open is called.
TOrbit::TOrbit(Workspace& workspace, MessageBoxes& boxes, Confirm& confirm, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes), confirm_(confirm) {
  setObjectName(QStringLiteral("TOrbit"));
  setWindowTitle(QStringLiteral("Orbit"));
  BuildControls();
  resize(1100, 900);
}

TOrbit::~TOrbit() = default;

// Called once, from the constructor. The widgets get Qt parents, which delete them, so the raw
// pointers kept as members need no clean-up here.
void TOrbit::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* start = Button(this, "butsta", QStringLiteral("Start"));
  connect(start, &QPushButton::clicked, this, [this] {
    if (!study_) return;
    // Both flags are cleared before the dialog receives these same options. With both off,
    // ShowStatus reports "single pass".
    study_->Session().options.periodicMode = study_->Session().options.symmetricMode = false;
    OpenStartDialog();
  });
  nonlinear_ = new QCheckBox(QStringLiteral("include nonlinear elements"), this);
  nonlinear_->setObjectName(QStringLiteral("chkSext"));
  connect(nonlinear_, &QCheckBox::toggled, this, [this](bool on) {
    if (!study_) return;
    // The flag must be set before Run, which computes the orbit anew; Refresh alone would redraw
    // the old one.
    study_->Session().state.nonlinearKicks = on;
    study_->Run();
    Refresh();
  });
  // The entry is in percent; DppEntered converts it.
  dpp_ = new NumericEdit(boxes_, [](double v) { return FormatFixed(v, 6, 3); }, this);
  dpp_->setObjectName(QStringLiteral("eddpp"));
  dpp_->setText(QStringLiteral("0.0"));
  dpp_->setMaximumWidth(70);
  connect(dpp_, &NumericEdit::Committed, this, &TOrbit::DppEntered);
  periodic_ = Label(this, "LabPer", QString());
  lost_ = Label(this, "LabLost", QString());
  Colour(lost_, "red");
  state_ = Label(this, "laborbstat", QString());
  head->addWidget(start);
  head->addWidget(nonlinear_);
  head->addWidget(Label(this, nullptr, QStringLiteral("dp/p")));
  head->addWidget(dpp_);
  head->addWidget(Label(this, nullptr, QStringLiteral("[%]")));
  // A minimum width keeps the row from shifting as these texts change or become empty.
  for (QLabel* l : {periodic_, lost_, state_}) l->setMinimumWidth(110);
  head->addWidget(periodic_);
  head->addWidget(lost_);
  head->addWidget(state_);
  head->addStretch();
  top->addLayout(head);

  auto* middle = new QHBoxLayout;
  // Panel "misalign + correct".
  misalignPanel_ = new QFrame(this);
  misalignPanel_->setObjectName(QStringLiteral("panmis"));
  auto* grid = new QGridLayout(misalignPanel_);
  grid->addWidget(Label(misalignPanel_, nullptr, QStringLiteral("misalign + correct")), 0, 0, 1, 4);
  misalignment_ = std::make_unique<MisalignmentFields>(boxes_, misalignPanel_);
  // The error grid takes rows 1 to 4 below the title, so the factor and the seed follow in row 5.
  misalignment_->PlaceErrorGrid(*grid, 1);
  grid->addWidget(Label(misalignPanel_, nullptr, QStringLiteral("El./Gird. [%]")), 5, 0);
  grid->addWidget(misalignment_->Field(Field::kFactor), 5, 1);
  grid->addWidget(Label(misalignPanel_, nullptr, QStringLiteral("seed")), 5, 2);
  grid->addWidget(misalignment_->Field(Field::kSeed), 5, 3);
  grid->addWidget(Label(misalignPanel_, nullptr, QStringLiteral("cut")), 6, 0);
  grid->addWidget(misalignment_->Field(Field::kCut), 6, 1);
  grid->addWidget(Label(misalignPanel_, nullptr, QStringLiteral("s")), 6, 2);
  auto* set = Button(misalignPanel_, "butmis", QStringLiteral("Set!"));
  auto* zero = Button(misalignPanel_, "butzero", QStringLiteral("zero"));
  auto* again = Button(misalignPanel_, "butsetagain", QStringLiteral("re-set"));
  monitors_ = Button(misalignPanel_, "ButMonAbs", QStringLiteral("include BPM"));
  connect(set, &QPushButton::clicked, this, &TOrbit::SetClick);
  connect(zero, &QPushButton::clicked, this, &TOrbit::ZeroClick);
  connect(again, &QPushButton::clicked, this, &TOrbit::ResetClick);
  connect(monitors_, &QPushButton::clicked, this, &TOrbit::MonitorsClick);
  grid->addWidget(set, 7, 0);
  grid->addWidget(zero, 7, 1);
  grid->addWidget(again, 7, 2);
  grid->addWidget(monitors_, 7, 3);
  auto* correct = Button(misalignPanel_, "butcor", QStringLiteral("correct"));
  auto* correctorsZero = Button(misalignPanel_, "butcorzero", QStringLiteral("Corr = 0"));
  auto* bpmZero = Button(misalignPanel_, "butbpmzero", QStringLiteral("BPM = 0"));
  connect(correct, &QPushButton::clicked, this, &TOrbit::CorrectClick);
  connect(correctorsZero, &QPushButton::clicked, this, [this] {
    if (!study_) return;
    study_->ZeroCorrectors();
    // The corrector strengths have changed behind the knobs, so the bank is refreshed along with
    // the plots.
    if (bank_) bank_->Refresh();
    Refresh();
  });
  connect(bpmZero, &QPushButton::clicked, this, [this] {
    if (!study_) return;
    study_->ZeroReferences();
    Refresh();
  });
  grid->addWidget(correct, 8, 0);
  grid->addWidget(correctorsZero, 8, 1);
  grid->addWidget(bpmZero, 8, 2);
  singular_ = new TFigure(workspace_.log, misalignPanel_);
  singular_->setObjectName(QStringLiteral("plotw"));
  singular_->setMinimumSize(220, 150);
  grid->addWidget(singular_, 9, 0, 1, 3);
  planeButton_ = Button(misalignPanel_, "butocowplot", QStringLiteral(" "));
  connect(planeButton_, &QPushButton::clicked, this, &TOrbit::PlaneClick);
  grid->addWidget(planeButton_, 9, 3);
  slider_ = new QSlider(Qt::Horizontal, misalignPanel_);
  slider_->setObjectName(QStringLiteral("sliderw"));
  // Set before the signal is connected, since moving the slider's default value 0 into this range
  // emits valueChanged. The real range comes with the response matrix in CorrectClick.
  slider_->setRange(1, 1);
  connect(slider_, &QSlider::valueChanged, this, &TOrbit::SliderMoved);
  grid->addWidget(slider_, 10, 0, 1, 4);
  middle->addWidget(misalignPanel_);

  // Panel of the pulsed kickers (injection mode).
  kickPanel_ = new QFrame(this);
  kickPanel_->setObjectName(QStringLiteral("pankick"));
  auto* kicks = new QHBoxLayout(kickPanel_);
  kick_ = Button(kickPanel_, "butkick", QStringLiteral("OFF"));
  turns_ = new QLineEdit(QStringLiteral("1"), kickPanel_);
  turns_->setObjectName(QStringLiteral("Edkickturns"));
  // The number changes through the two buttons only, which keeps it within the clamp of KickTurns.
  turns_->setReadOnly(true);
  turns_->setMaximumWidth(40);
  turnsDown_ = Button(kickPanel_, "butkicktm", QStringLiteral("-"));
  turnsUp_ = Button(kickPanel_, "butkicktp", QStringLiteral("+"));
  connect(kick_, &QPushButton::clicked, this, &TOrbit::KickClick);
  connect(turnsDown_, &QPushButton::clicked, this, [this] { KickTurns(-1); });
  connect(turnsUp_, &QPushButton::clicked, this, [this] { KickTurns(1); });
  kicks->addWidget(Label(kickPanel_, nullptr, QStringLiteral("Kickers")));
  // The casts give the list one element type, which the range-based loop needs in order to deduce
  // it.
  for (QWidget* w : {static_cast<QWidget*>(kick_), static_cast<QWidget*>(turnsDown_), static_cast<QWidget*>(turns_),
                     static_cast<QWidget*>(turnsUp_)}) {
    kicks->addWidget(w);
  }
  middle->addWidget(kickPanel_);

  // Monitor panel and statistics.
  auto* right = new QVBoxLayout;
  // The predicate runs at each drag and looks at the lattice of that moment. Without a study it
  // refuses everything, and the bounds are tested before the index is used because it comes from
  // drag data.
  auto* bpmPanel = new BpmDropPanel(
      [this](int element) {
        return study_ && element >= 0 && element < static_cast<int>(workspace_.lattice.latticeElements.size()) &&
               workspace_.lattice.latticeElements[static_cast<size_t>(element)].kind == kMonitor;
      },
      this);
  bpmPanel->setObjectName(QStringLiteral("panbpm"));
  bpmPanel->setFrameShape(QFrame::Box);
  connect(bpmPanel, &BpmDropPanel::MonitorDropped, this, &TOrbit::SelectBpm);
  auto* bpmGrid = new QGridLayout(bpmPanel);
  bpmName_ = Label(bpmPanel, "labbpm", QStringLiteral("(BPM)"));
  bpmGrid->addWidget(bpmName_, 0, 0, 1, 2);
  // The order x, x', y, y' is relied on elsewhere: ShowBpm fills the fields by index, and
  // BpmSetClick reads fields 0 and 2 as the positions.
  const char* bpmNames[4] = {"Edbpmx", "Edbpmxp", "Edbpmy", "Edbpmyp"};
  const char* bpmLabels[4] = {"x  [mm]", "x' [mrad]", "y  [mm]", "y' [mrad]"};
  for (int i = 0; i < 4; ++i) {
    bpmFields_[static_cast<size_t>(i)] =
        new NumericEdit(boxes_, [](double v) { return FormatFixed(v, 10, 4); }, bpmPanel);
    bpmFields_[static_cast<size_t>(i)]->setObjectName(QString::fromLatin1(bpmNames[i]));
    bpmGrid->addWidget(Label(bpmPanel, nullptr, QString::fromLatin1(bpmLabels[i])), i + 1, 0);
    bpmGrid->addWidget(bpmFields_[static_cast<size_t>(i)], i + 1, 1);
  }
  bpmMode_ = Button(bpmPanel, "butbpmmode", QStringLiteral("actual"));
  bpmSet_ = Button(bpmPanel, "butbpmref", QStringLiteral("set"));
  connect(bpmMode_, &QPushButton::clicked, this, &TOrbit::BpmModeClick);
  connect(bpmSet_, &QPushButton::clicked, this, &TOrbit::BpmSetClick);
  bpmGrid->addWidget(bpmMode_, 5, 0);
  bpmGrid->addWidget(bpmSet_, 5, 1);
  right->addWidget(bpmPanel);

  auto* statPanel = new QFrame(this);
  statPanel->setObjectName(QStringLiteral("panstat"));
  statPanel->setFrameShape(QFrame::Box);
  auto* statGrid = new QGridLayout(statPanel);
  statisticsButton_ = Button(statPanel, "butcodstat", QStringLiteral("BPM"));
  connect(statisticsButton_, &QPushButton::clicked, this, &TOrbit::StatisticsClick);
  statGrid->addWidget(statisticsButton_, 0, 0);
  statGrid->addWidget(Label(statPanel, nullptr, QStringLiteral("mean")), 0, 1);
  statGrid->addWidget(Label(statPanel, nullptr, QStringLiteral("rms")), 0, 2);
  statGrid->addWidget(Label(statPanel, nullptr, QStringLiteral("max")), 0, 3);
  // Entry 3 * p + k belongs to plane p and quantity k (mean, rms, max). For the rms of y, p = 1
  // and k = 1 give entry 4, "labyrms". ShowStatistics uses the same index.
  const char* statNames[6] = {"labxmean", "labxrms", "labxmax", "labymean", "labyrms", "labymax"};
  for (int p = 0; p < 2; ++p) {
    statisticsTitles_[static_cast<size_t>(p)] = Label(statPanel, p == 0 ? "labstatx" : "labstaty", QString());
    statGrid->addWidget(statisticsTitles_[static_cast<size_t>(p)], p + 1, 0);
    for (int k = 0; k < 3; ++k) {
      auto* value = new NumericLabel([](double v) { return FormatFixed(v, 10, 3); }, statPanel);
      value->setObjectName(QString::fromLatin1(statNames[3 * p + k]));
      statistics_[static_cast<size_t>(3 * p + k)] = value;
      statGrid->addWidget(statistics_[static_cast<size_t>(3 * p + k)], p + 1, k + 1);
    }
  }
  right->addWidget(statPanel);
  auto* plotControls = new QHBoxLayout;
  contentButton_ = Button(this, "ButplotOC", QStringLiteral("Orbit+BPMs"));
  connect(contentButton_, &QPushButton::clicked, this, &TOrbit::ContentClick);
  keepMax_ = new QCheckBox(QStringLiteral("keep max."), this);
  keepMax_->setObjectName(QStringLiteral("chkKeepMax"));
  // The new state is not passed on; Refresh reads it from the box.
  connect(keepMax_, &QCheckBox::toggled, this, &TOrbit::Refresh);
  plotControls->addWidget(contentButton_);
  plotControls->addWidget(keepMax_);
  right->addLayout(plotControls);
  auto* exit = Button(this, "butex", QStringLiteral("Exit"));
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  right->addWidget(exit);
  right->addStretch();
  middle->addLayout(right);
  middle->addStretch();
  top->addLayout(middle);

  const char* plotNames[2] = {"plotox", "plotoy"};
  for (int p = 0; p < 2; ++p) {
    plots_[static_cast<size_t>(p)] = new TFigure(workspace_.log, this);
    plots_[static_cast<size_t>(p)]->setObjectName(QString::fromLatin1(plotNames[p]));
    plots_[static_cast<size_t>(p)]->setMinimumHeight(150);
    // The stretch factor of 1 lets the two plots share the spare height of the window.
    top->addWidget(plots_[static_cast<size_t>(p)], 1);
  }
  strip_ = new QFrame(this);
  strip_->setObjectName(QStringLiteral("panshapes"));
  // The shapes are 12 pixels high and are placed at y = 2, which leaves 2 pixels above and below
  // them.
  strip_->setFixedHeight(16);
  top->addWidget(strip_);
}

// Starts a session in the given mode and resets the view to its defaults. If a study is already
// open, the mode asked for is ignored and the window is only raised. The study must come first,
// because the bank, the shapes and Refresh all work on it or on its lattice.
void TOrbit::Open(OrbitMode mode) {
  if (study_) {  // already open: the running study stays
    raise();
    return;
  }
  mode_ = mode;
  LatticeModel& model = workspace_.lattice;
  study_ = std::make_unique<OrbitStudy>(model, mode);
  // A device error is only logged as a warning, and the window opens all the same.
  if (!study_->DeviceError().empty()) workspace_.log.Log(kLogWarning, study_->DeviceError());
  // The bank is given this window, whose KnobApplied reruns the orbit.
  bank_ = std::make_unique<KnobBank>(model, workspace_.log, *this, &workspace_.diag);
  bank_->SetOrbitDrives(true);
  delete knobs_;
  knobs_ = new KnobRow(*bank_, model, boxes_, this);
  // The layout is the QVBoxLayout made in BuildControls, so the cast holds; the knob row goes
  // below the strip of shapes.
  static_cast<QBoxLayout*>(layout())->addWidget(knobs_);
  statisticsMode_ = OrbitStatisticsMode::kBpm;
  content_ = OrbitPlotContent::kOrbit;
  referenceMode_ = false;
  keepMax_->setChecked(false);
  largest_ = {};
  // No plane of singular values is shown until a response matrix exists; CorrectClick then chooses
  // x.
  plane_ = -1;
  selectedBpm_ = -1;
  includeMonitors_ = true;
  kickTurns_ = 1;
  misalignment_->Field(Field::kCut)->setText(QStringLiteral("2"));
  // The check box keeps its state from one session to the next, so the new study takes it over
  // before its first run.
  study_->Session().state.nonlinearKicks = nonlinear_->isChecked();
  study_->SetKickers(false);
  misalignPanel_->setVisible(mode == OrbitMode::kOrbit);
  kickPanel_->setVisible(mode == OrbitMode::kInjection);
  setWindowTitle(mode == OrbitMode::kOrbit ? QStringLiteral("Orbit") : QStringLiteral("Injection"));
  show();
  raise();
  knobs_->LayOut(width(), 90);
  knobs_->setMinimumHeight(90);
  // The shapes are only created here. The Refresh below moves them to their places, as it needs
  // the axes of the plot for that.
  BuildShapes();
  // A periodic start is run and shown first, so the window has an orbit to display before the user
  // chooses a start in the dialog.
  study_->SelectStart(kStartPeriodic);
  study_->Run();
  Refresh();
  OpenStartDialog();
}

// The dialog is opened without blocking: open() returns at once and the choice arrives later
// through Applied. It deletes itself when closed.
void TOrbit::OpenStartDialog() {
  if (!study_) return;
  auto* dialog = new Tstartsel(workspace_.lattice, study_->Session().options, boxes_,
                               mode_ == OrbitMode::kOrbit ? Tstartsel::kOrbitMode : Tstartsel::kInjectionMode, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &Tstartsel::Applied, this, [this](int position) {
    // The study may have been closed by the time the signal arrives, so it is tested again.
    if (!study_) return;
    study_->StartChosen(position);
    study_->Run();
    Refresh();
  });
  dialog->open();
}

// Makes one shape per device, in the order correctors, monitors, kickers. Refresh matches shapes
// to positions by index alone, so its list must be built in the same order.
void TOrbit::BuildShapes() {
  ClearShapes();
  const OrbitDevices& d = study_->Devices();
  int number = 0;
  const auto add = [&](OrbitShapeKind kind, int element) {
    // The number runs on across the three kinds: with 3 correctors, the first monitor is box_4.
    auto* shape = new OrbitShape(kind, element, ++number, strip_);
    shape->show();
    shapes_.push_back(shape);
  };
  for (const OrbitCorrector& c : d.correctors) {
    add(c.plane == 0 ? OrbitShapeKind::kHorizontalCorrector : OrbitShapeKind::kVerticalCorrector, c.element);
  }
  for (const OrbitBpm& b : d.bpms) add(OrbitShapeKind::kMonitor, b.element);
  for (const OrbitKicker& k : d.kickers) add(OrbitShapeKind::kKicker, k.element);
}

// Deleting a child widget also takes it out of its parent's list, so strip_ never deletes it a
// second time.
void TOrbit::ClearShapes() {
  for (OrbitShape* shape : shapes_) delete shape;
  shapes_.clear();
}

void TOrbit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The shapes are placed in pixels, so they have to be moved whenever the plot changes its width.
  if (study_) Refresh();
}

// Redraws everything shown from the study's present results. It does not run the orbit, so a
// handler whose change needs a new orbit must see to that first.
void TOrbit::Refresh() {
  if (!study_) return;
  for (int p = 0; p < 2; ++p) {
    OrbitPlotView view;
    view.content = content_;
    view.selectedBpm = selectedBpm_;
    view.keepMax = keepMax_->isChecked();
    // Each plane keeps its own range, so a large x orbit does not flatten the y plot.
    view.largest = &largest_[static_cast<size_t>(p)];
    DrawOrbitPlane(*plots_[static_cast<size_t>(p)], *study_, p, view);
    plots_[static_cast<size_t>(p)]->update();
  }
  // The shapes sit under the plot at their position along s.
  const std::vector<OpticsRow>& rows = study_->Orbit();
  const double length = rows.empty() ? 0.0 : rows.back()[kRowS];
  const OrbitDevices& d = study_->Devices();
  // Read after the drawing above, since the conversion from s to pixels depends on the axes set
  // there.
  const VPlot& plot = plots_[0]->Plot();
  std::vector<double> positions;
  for (const OrbitCorrector& c : d.correctors) positions.push_back(c.s);
  for (const OrbitBpm& b : d.bpms) positions.push_back(b.s);
  for (const OrbitKicker& k : d.kickers) positions.push_back(k.s);
  for (size_t i = 0; i < shapes_.size() && i < positions.size(); ++i) {
    const int x = length > 0.0 ? plot.ToPixelX(positions[i]) + plots_[0]->x() : 0;
    // Half the width is taken off to centre the shape on its position: a shape 8 pixels wide meant
    // for x = 200 starts at 196. Without an orbit length all shapes start from x = 0.
    shapes_[i]->move(x - shapes_[i]->width() / 2, 2);
  }
  ShowStatistics();
  ShowStatus();
  ShowBpm();
  ShowSingularValues();
}

// The mode is the index into both tables, so their rows must keep the order of
// OrbitStatisticsMode: monitors, all, correctors. The factor 1000 below brings the values to the
// mm and mrad of the titles.
void TOrbit::ShowStatistics() {
  static constexpr const char* kTitles[3][2] = {{"dX [mm]", "dY [mm]"}, {"X [mm]", "Y [mm]"}, {"dX'[mr]", "dY'[mr]"}};
  static constexpr const char* kCaptions[3] = {"BPM", "all", "Corr"};
  const int m = static_cast<int>(statisticsMode_);
  statisticsButton_->setText(QString::fromLatin1(kCaptions[m]));
  const OrbitStatistics s = study_->Statistics(statisticsMode_);
  for (int p = 0; p < 2; ++p) {
    statisticsTitles_[static_cast<size_t>(p)]->setText(QString::fromLatin1(kTitles[m][p]));
    const PlaneStatistics& v = s.plane[static_cast<size_t>(p)];
    const double values[3] = {v.mean, v.rms, v.max};
    for (int k = 0; k < 3; ++k) {
      statistics_[static_cast<size_t>(3 * p + k)]->SetValue(1000.0 * values[k]);
    }
  }
}

void TOrbit::ShowStatus() {
  const OpticsRunOptions& o = study_->Session().options;
  // The mode flags are tested first, because whether a closed orbit was found matters only when
  // one was asked for.
  if (!o.periodicMode && !o.symmetricMode) {
    periodic_->setText(QStringLiteral("single pass"));
    Colour(periodic_, "grey");
  } else if (!study_->LastRun().closedOrbitFailed) {
    periodic_->setText(QStringLiteral("periodic"));
    Colour(periodic_, "green");
  } else {
    periodic_->setText(QStringLiteral("not periodic!"));
    Colour(periodic_, "red");
  }
  lost_->setText(study_->Session().state.lostOrbit ? QStringLiteral("beam lost !") : QString());
  // The rows follow the order of the states returned by State(), which is used as the index. A
  // state added there needs a row here.
  static constexpr const char* kStates[5][2] = {{" COD ", "black"},         {"zeroed!", "green"}, {"minimized", "blue"},
                                                {"too many it.", "darkred"}, {"failed!", "red"}};
  const int k = static_cast<int>(study_->State());
  state_->setText(QString::fromLatin1(kStates[k][0]));
  Colour(state_, kStates[k][1]);
}

// Fills the monitor panel for the selected monitor, or empties it when none is selected. In
// reference mode it shows the target position, otherwise the orbit at the monitor.
void TOrbit::ShowBpm() {
  const OrbitDevices& d = study_->Devices();
  const bool selected = selectedBpm_ >= 0 && selectedBpm_ < static_cast<int>(d.bpms.size());
  bpmMode_->setText(referenceMode_ ? QStringLiteral("Reference") : QStringLiteral("actual"));
  // A reference can be set only with a monitor selected and its reference on display; otherwise
  // the fields would hold the actual orbit.
  bpmSet_->setEnabled(selected && referenceMode_);
  if (!selected) {
    bpmName_->setText(QStringLiteral("(BPM)"));
    for (NumericEdit* f : bpmFields_) f->clear();
    return;
  }
  const OrbitBpm& b = d.bpms[static_cast<size_t>(selectedBpm_)];
  bpmName_->setText(ToQt(workspace_.lattice.latticeElements[static_cast<size_t>(b.element)].name));
  const OpticsRow& r = study_->Orbit()[static_cast<size_t>(b.position)];
  // A reference has positions but no slopes, so the two slope fields show 0.
  const std::array<double, 4> values = referenceMode_ ? std::array<double, 4>{b.refX, 0.0, b.refY, 0.0}
                                                      : std::array<double, 4>{r[kRowOrbitX], r[kRowOrbitXP], r[kRowOrbitY], r[kRowOrbitYP]};
  for (size_t i = 0; i < 4; ++i) {
    bpmFields_[i]->SetValue(1000.0 * values[i]);
    // Odd indices are the slopes x' and y', which stay read-only. In reference mode only fields 0
    // and 2 can be edited.
    bpmFields_[i]->setReadOnly(!referenceMode_ || i % 2 == 1);
  }
}

// Validity is tested at each call, so the bars and the plane name disappear as soon as the
// response no longer holds; -1 makes DrawSingularValues clear the figure.
void TOrbit::ShowSingularValues() {
  const OrbitResponse& r = study_->Response();
  const bool shown = plane_ >= 0 && r.valid;
  planeButton_->setText(!shown ? QStringLiteral(" ") : plane_ == 0 ? QStringLiteral("X") : QStringLiteral("Y"));
  DrawSingularValues(*singular_, *study_, shown ? plane_ : -1);
  singular_->update();
}

// Read leaves includeMonitors alone, so it is filled in here from the state of the button.
bool TOrbit::ReadInputs(MisalignmentInputs& in) {
  if (!misalignment_->Read(in)) return false;
  in.includeMonitors = includeMonitors_;
  return true;
}

void TOrbit::SetClick() {
  MisalignmentInputs in;
  if (!study_ || !ReadInputs(in)) return;
  // Read raises a cut below 1, so the value in use is written back: after an entry of 0.5 the
  // field shows 1.0.
  misalignment_->Field(Field::kCut)->setText(ToQt(FormatFixed(in.cut, 10, 1)));
  study_->SetMisalignments(in);
  Refresh();
}

// Clears the eight error fields and then applies them as if "Set!" had been pressed. Factor, seed
// and cut are kept and must still be readable, or SetClick stops with its message.
void TOrbit::ZeroClick() {
  for (int i = Field::kElDx; i <= Field::kJoDy; ++i) {
    misalignment_->Field(static_cast<Field::Index>(i))->setText(QStringLiteral("0"));
  }
  SetClick();
}

// Applies the study's last misalignments again and overwrites what has been typed since. The
// monitor choice is the exception: it comes from the present state of the button.
void TOrbit::ResetClick() {
  if (!study_) return;
  MisalignmentInputs in = study_->LastMisalignments();
  in.includeMonitors = includeMonitors_;
  misalignment_->Write(in);
  study_->SetMisalignments(in);
  Refresh();
}

// The caption names the state now in force, not what the next click would do. The change is
// applied at once, together with the present entries of the fields.
void TOrbit::MonitorsClick() {
  includeMonitors_ = !includeMonitors_;
  monitors_->setText(includeMonitors_ ? QStringLiteral("include BPM") : QStringLiteral("exclude BPM"));
  SetClick();
}

// Runs a correction and shows its outcome. The slider is set up only when this call has produced
// the response matrix; on later calls it keeps the position chosen by the user.
void TOrbit::CorrectClick() {
  if (!study_) return;
  statisticsMode_ = OrbitStatisticsMode::kBpm;
  // Must be read before Correct(), which may make the response valid.
  const bool fresh = !study_->Response().valid;
  const CorrectionOutcome outcome = study_->Correct();
  if (outcome.response == ResponseStatus::kNotPeriodic) {
    periodic_->setText(QStringLiteral("optics not periodic"));
    Colour(periodic_, "red");
    // Returns without Refresh, because ShowStatus would overwrite this message.
    return;
  }
  if (fresh && study_->Response().valid) {
    if (plane_ < 0) plane_ = 0;
    const OrbitResponsePlane& p = study_->Response().planes[static_cast<size_t>(plane_)];
    // With signals on, the new range and value would reach SliderMoved and be taken for a choice
    // by the user.
    slider_->blockSignals(true);
    // For 12 columns the range is 1 to 12. For 0 columns it becomes 0 to 1, so the lower end never
    // exceeds the upper one.
    slider_->setRange(std::min(1, p.cols), std::max(1, p.cols));
    slider_->setValue(p.used);
    slider_->blockSignals(false);
  }
  if (bank_) bank_->Refresh();
  Refresh();
}

// Passes the slider position to the study as the number of singular values for the plane shown.
// Only the bars are redrawn here; orbit and correctors stay as they are on screen.
void TOrbit::SliderMoved(int position) {
  if (!study_ || plane_ < 0) return;
  study_->SetSingularValues(plane_, position);
  ShowSingularValues();
}

// Swaps between x and y, each with its own number of values in use, so range and position are
// loaded anew. From -1 the first click leads to x.
void TOrbit::PlaneClick() {
  if (!study_ || !study_->Response().valid) return;
  plane_ = plane_ == 0 ? 1 : 0;
  const OrbitResponsePlane& p = study_->Response().planes[static_cast<size_t>(plane_)];
  // Blocked for the same reason as in CorrectClick: loading the other plane's values is not a
  // user's choice.
  slider_->blockSignals(true);
  slider_->setRange(std::min(1, p.cols), std::max(1, p.cols));
  slider_->setValue(p.used);
  slider_->blockSignals(false);
  ShowSingularValues();
}

void TOrbit::StatisticsClick() {
  // Steps through the three modes and back to the first: 0, 1, 2, 0.
  statisticsMode_ = static_cast<OrbitStatisticsMode>((static_cast<int>(statisticsMode_) + 1) % 3);
  if (study_) ShowStatistics();
}

void TOrbit::ContentClick() {
  content_ = static_cast<OrbitPlotContent>((static_cast<int>(content_) + 1) % 3);
  static constexpr const char* kCaptions[3] = {"Orbit+BPMs", "Correctors", "Misalignments"};
  contentButton_->setText(QString::fromLatin1(kCaptions[static_cast<int>(content_)]));
  // The kept ranges belong to the previous content and its unit. Carried over, a range in
  // micrometres would squash an orbit in mm.
  largest_ = {};
  Refresh();
}

// Works without a study too; the new mode then shows at the next ShowBpm.
void TOrbit::BpmModeClick() {
  referenceMode_ = !referenceMode_;
  if (study_) ShowBpm();
}

// Stores the typed position as the reference of the selected monitor. Both numbers are parsed
// before either is stored, so a bad entry changes nothing.
void TOrbit::BpmSetClick() {
  if (!study_ || !referenceMode_ || selectedBpm_ < 0) return;
  const std::optional<double> x = ParseNumber(ToStd(bpmFields_[0]->text()));
  const std::optional<double> y = ParseNumber(ToStd(bpmFields_[2]->text()));
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + (x ? bpmFields_[2] : bpmFields_[0])->text());
    return;
  }
  OrbitBpm& b = study_->Devices().bpms[static_cast<size_t>(selectedBpm_)];
  // The fields are in mm: 1.5 is stored as 0.0015.
  b.refX = *x / 1000.0;
  b.refY = *y / 1000.0;
  Refresh();
}

// Turns a lattice element index into an index into the study's monitors. If no monitor matches,
// the selection stays as it was; if several do, the last one wins.
void TOrbit::SelectBpm(int element) {
  if (!study_) return;
  const std::vector<OrbitBpm>& bpms = study_->Devices().bpms;
  for (size_t i = 0; i < bpms.size(); ++i) {
    if (bpms[i].element == element) selectedBpm_ = static_cast<int>(i);
  }
  Refresh();
}

void TOrbit::KickClick() {
  if (!study_) return;
  // The study holds the switch state, so the new state is derived from it and not from the
  // caption.
  const bool on = !study_->KickersOn();
  study_->SetKickers(on);
  kick_->setText(on ? QStringLiteral(" ON ") : QStringLiteral("OFF"));
  for (QWidget* w : {static_cast<QWidget*>(turns_), static_cast<QWidget*>(turnsDown_), static_cast<QWidget*>(turnsUp_)}) {
    w->setEnabled(on);
  }
  Refresh();
}

void TOrbit::KickTurns(int delta) {
  // At 9 a further "+" stays at 9, and at 1 a further "-" stays at 1.
  kickTurns_ = std::clamp(kickTurns_ + delta, 1, kMaxKickTurns);
  turns_->setText(QString::number(kickTurns_));
}

// The study takes a fraction, so an entry of 0.5 % is passed on as 0.005.
void TOrbit::DppEntered(double percent) {
  if (!study_) return;
  study_->SetMomentum(percent / 100.0);
  Refresh();
}

// Both arguments are ignored: a change of any knob leads to a full run and redraw.
void TOrbit::KnobApplied(int, KnobRerun) {
  if (!study_) return;
  study_->Run();
  Refresh();
}

// Ends the session and returns false if the user cancels. Without a study there is nothing to ask,
// so it succeeds at once and may be called repeatedly.
bool TOrbit::Close() {
  if (!study_) return true;
  // Asked before anything is taken down, so that a cancel leaves the session fully working.
  if (CommitOrRevert(workspace_.lattice, confirm_) == Answer::kCancel) return false;
  study_->Close();
  ClearShapes();
  // The knob row was built on the bank, and the bank on this window, so they go in the reverse
  // order of their creation. The pointer is cleared because the next Open deletes knobs_ again.
  delete knobs_;
  knobs_ = nullptr;
  bank_.reset();
  study_.reset();
  return true;
}

// Covers both the Exit button and the title bar, since each ends in a close event. Ignoring the
// event keeps the window open after a cancel.
void TOrbit::closeEvent(QCloseEvent* event) {
  if (Close()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace zan
