/*
 * Sets up, runs, stops and exports a dynamic aperture scan over a grid of test points. Edits copy
 * the study's settings, change one value and pass the copy to Apply, which marks the result
 * invalid, refreshes the fields and redraws. A run works on copies of the study and grid in a
 * worker thread and reports through queued calls, so widgets and grid_ are touched on the GUI
 * thread alone. The run number and changedInRun_ decide whether a report still fits the window. A
 * joinable worker_ counts as busy, so a finished run has to be joined.
 */
#include "ui/tracking/track_da_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/text/format.h"
#include "optics/output/optics_output.h"
#include "plot/pictures/da_plot.h"
#include "plot/qt/figure.h"
#include "tracking/aperture/da_settings_keys.h"
#include "ui/common/message_boxes.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/window_placement.h"

namespace zan {
namespace {

constexpr int kMinWidth = 600;
constexpr int kMinHeight = 200;
constexpr int kMinClientHeight = 269;
constexpr int kExportFactor = 2;
constexpr int kGridMethod = 2;  // the test grid, the only method

NumericEdit* Edit(MessageBoxes& boxes, const char* name, int decimals, QWidget* parent) {
  auto* e = new NumericEdit(boxes, [decimals](double v) { return FormatFixed(v, 12, decimals); }, parent);
  e->setObjectName(name);
  return e;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QLabel* Label(const char* name, const char* caption, QWidget* parent) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  return l;
}

const char* PlaneSuffix(DaPlane plane) {
  switch (plane) {
    case DaPlane::kXDpp:
      return "xp";
    case DaPlane::kDppY:
      return "py";
    case DaPlane::kXY:
      break;
  }
  return "xy";
}

}  // namespace

TtrackDA::TtrackDA(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes) {
  setObjectName("TtrackDA");
  setWindowTitle("Dynamic Aperture Tracking");
  BuildControls();
  ReadSettings();
}

// The worker holds this and the address of stop_, so it must end before the members go; destroying
// a joinable std::thread would also terminate the program.
TtrackDA::~TtrackDA() {
  stop_ = true;
  JoinWorker();
}

void TtrackDA::BuildControls() {
  auto* top = new QHBoxLayout(this);
  fig_ = new TFigure(workspace_.log, this);
  fig_->setObjectName("fig");
  fig_->setMinimumSize(300, 200);
  top->addWidget(fig_, 1);

  auto* side = new QVBoxLayout;
  top->addLayout(side);
  auto* planes = new QGroupBox(this);
  auto* planeLayout = new QVBoxLayout(planes);
  rbxy_ = new QRadioButton("X vs Y", planes);
  rbxp_ = new QRadioButton("X vs dp/p", planes);
  rbyp_ = new QRadioButton("Y vs dp/p", planes);
  rbxy_->setObjectName("rbxy");
  rbxp_->setObjectName("rbxp");
  rbyp_->setObjectName("rbyp");
  for (QRadioButton* rb : {rbxy_, rbxp_, rbyp_}) planeLayout->addWidget(rb);
  side->addWidget(planes);

  auto* form = new QGridLayout;
  side->addLayout(form);
  labdpp_ = Label("labdpp", "dp/p offset [%]", this);
  form->addWidget(labdpp_, 0, 0);
  form->addWidget(eddpp_ = Edit(boxes_, "eddpp", 3, this), 0, 1);
  form->addWidget(Label("Labturns", "Turns", this), 1, 0);
  form->addWidget(edturns_ = Edit(boxes_, "edturns", 0, this), 1, 1);
  form->addWidget(Label("Labspos", "Trackpoint [m]", this), 2, 0);
  form->addWidget(edspos_ = Edit(boxes_, "edspos", 3, this), 2, 1);
  edspos_->setEnabled(false);

  auto* grid = new QGroupBox("Test grid parameters", this);
  grid->setObjectName("Pangrid");
  auto* gridLayout = new QGridLayout(grid);
  LabNx_ = Label("LabNx", "Cells horizontal", grid);
  LabNy_ = Label("LabNy", "Cells vertical", grid);
  LabNg1_ = Label("LabNg1", "", grid);
  Labng2_ = Label("Labng2", "", grid);
  // The index is the tag that ChangeExponent decodes: 0 and 1 lower and raise the horizontal
  // exponent, 2 and 3 the vertical one.
  QPushButton* exponentButtons[4] = {Button("butng1m", "-", grid), Button("butng1p", "+", grid),
                                     Button("butng2m", "-", grid), Button("butng2p", "+", grid)};
  gridLayout->addWidget(LabNx_, 0, 0);
  gridLayout->addWidget(exponentButtons[0], 0, 1);
  gridLayout->addWidget(LabNg1_, 0, 2);
  gridLayout->addWidget(exponentButtons[1], 0, 3);
  gridLayout->addWidget(LabNy_, 1, 0);
  gridLayout->addWidget(exponentButtons[2], 1, 1);
  gridLayout->addWidget(Labng2_, 1, 2);
  gridLayout->addWidget(exponentButtons[3], 1, 3);
  side->addWidget(grid);
  for (int tag = 0; tag < 4; ++tag) {
    connect(exponentButtons[tag], &QPushButton::clicked, this, [this, tag] { ChangeExponent(tag); });
  }

  // The binary-search method's panel: its values are kept and written back, but the test grid
  // is the only method, so the panel is never shown.
  auto* rays = new QGroupBox("Binary search parameters", this);
  rays->setObjectName("PanNray");
  rays->hide();

  auto* apertures = new QGridLayout;
  side->addLayout(apertures);
  cbxaper_ = new QCheckBox("Element Apertures", this);
  cbxaper_->setObjectName("cbxaper");
  apertures->addWidget(cbxaper_, 0, 0, 1, 2);
  apertures->addWidget(new QLabel("Ax [mm]", this), 1, 0);
  apertures->addWidget(edax_ = Edit(boxes_, "edax", 2, this), 1, 1);
  apertures->addWidget(new QLabel("Ay [mm]", this), 2, 0);
  apertures->addWidget(eday_ = Edit(boxes_, "eday", 2, this), 2, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  progress_->setFormat("%v / %m cells");
  side->addWidget(progress_);
  auto* buttons = new QHBoxLayout;
  side->addLayout(buttons);
  for (QPushButton* b : {butstart_ = Button("butstart", "Start", this), butexport_ = Button("butexport", "Export", this),
                         butexit_ = Button("butexit", "Exit", this)}) {
    buttons->addWidget(b);
  }
  side->addStretch(1);

  // toggled also fires for the button switched off, so the handlers act only on the one switched
  // on.
  connect(rbxy_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SelectPlane(DaPlane::kXY);
  });
  connect(rbxp_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SelectPlane(DaPlane::kXDpp);
  });
  connect(rbyp_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SelectPlane(DaPlane::kDppY);
  });
  connect(eddpp_, &NumericEdit::Committed, this, &TtrackDA::MomentumEntered);
  connect(edturns_, &NumericEdit::Committed, this, [this](double v) {
    DaSettings s = study_->Settings();
    // Limited before the cast so that a huge entry still fits an int; 1000.6 becomes 1001.
    s.turns = static_cast<int>(std::clamp(std::round(v), -1e9, 1e9));
    edturns_->SetValue(s.turns);
    Apply(s);
  });
  connect(cbxaper_, &QCheckBox::toggled, this, [this](bool on) {
    edax_->setEnabled(!on);
    eday_->setEnabled(!on);
    DaSettings s = study_->Settings();
    s.elementApertures = on;
    Apply(s);
  });
  connect(edax_, &NumericEdit::Committed, this, [this](double v) {
    DaSettings s = study_->Settings();
    s.aperxMm = v;
    Apply(s);
  });
  connect(eday_, &NumericEdit::Committed, this, [this](double v) {
    DaSettings s = study_->Settings();
    s.aperyMm = v;
    Apply(s);
  });
  connect(butstart_, &QPushButton::clicked, this, &TtrackDA::StartOrStop);
  connect(butexport_, &QPushButton::clicked, this, &TtrackDA::Export);
  connect(butexit_, &QPushButton::clicked, this, &TtrackDA::Exit);
}

void TtrackDA::ReadSettings() {
  const SettingsStore& st = workspace_.settings;
  const DaSettings s = DaSettingsFromSettings(st);
  rays_ = std::clamp(st.GetSettingInt("trackd/nray").value_or(3), 1, 8);
  resolution_ = st.GetSetting("trackd/reso");
  // Created before any button is checked, because setChecked fires toggled and those handlers
  // dereference study_.
  study_ = std::make_unique<DaStudy>(workspace_.lattice, s);
  grid_ = study_->DefaultGrid();
  (s.plane == DaPlane::kXY ? rbxy_ : s.plane == DaPlane::kXDpp ? rbxp_ : rbyp_)->setChecked(true);
  // The box starts unchecked, so this runs its handler and the window opens with element apertures
  // on, whatever the settings held.
  cbxaper_->setChecked(true);
  edax_->setEnabled(false);
  eday_->setEnabled(false);
  ShowFields();
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  // The inner max keeps the upper bound from falling below the lower one, as std::clamp requires:
  // on a screen 500 wide the limit is 600, not 490.
  const int w = std::clamp(st.GetSettingInt("trackd/wid").value_or(800), kMinWidth, std::max(kMinWidth, screen.width() - 10));
  const int h = std::clamp(st.GetSettingInt("trackd/hgt").value_or(450), kMinHeight, std::max(kMinHeight, screen.height() - 10));
  setMinimumSize(kMinWidth, std::max(kMinHeight, kMinClientHeight));
  resize(w, h);
  PlaceAtFirstOpening(*this, QPoint(0, 0));
}

// Shows what the study holds, not what was typed. The momentum field serves two settings, the
// offset on X vs Y and the range on the other planes; both are fractions, so 0.03 shows as 3.
void TtrackDA::ShowFields() {
  const DaSettings& s = study_->Settings();
  const bool xy = s.plane == DaPlane::kXY;
  labdpp_->setText(xy ? "dp/p offset [%]" : "dp/p range  [%]");
  eddpp_->SetValue(100.0 * (xy ? s.dppOffset : s.dppRange));
  edturns_->SetValue(s.turns);
  edspos_->SetValue(0.0);
  edax_->SetValue(s.aperxMm);
  eday_->SetValue(s.aperyMm);
  LabNx_->setText(s.plane == DaPlane::kDppY ? "Cells dp/p" : "Cells horizontal");
  LabNy_->setText(s.plane == DaPlane::kXDpp ? "Cells dp/p" : "Cells vertical");
  LabNg1_->setText(QString::number(study_->CellsH()));
  Labng2_->setText(QString::number(study_->CellsV()));
}

// A change does not stop a run: the worker goes on with its own copy, CellsDone ignores its cells,
// and RunFinished drops its result and rebuilds the grid. The study must take the settings first,
// because grid and fields are derived from it.
void TtrackDA::Apply(const DaSettings& settings) {
  study_->SetSettings(settings);
  valid_ = false;
  if (Busy()) {
    changedInRun_ = true;
  } else {
    grid_ = study_->DefaultGrid();
  }
  ShowFields();
  Redraw();
}

void TtrackDA::SelectPlane(DaPlane plane) {
  // Choosing the plane already in use must not discard a valid result.
  if (study_->Settings().plane == plane) return;
  DaSettings s = study_->Settings();
  s.plane = plane;
  Apply(s);
}

// Even tags step down and odd ones up. The exponent depends on what the axis carries: tag 3 raises
// exponentP on X vs dp/p, but exponentY on the other two planes.
void TtrackDA::ChangeExponent(int tag) {
  DaSettings s = study_->Settings();
  const bool horizontal = tag < 2;
  int& e = horizontal ? (s.plane == DaPlane::kDppY ? s.exponentP : s.exponentX)
                      : (s.plane == DaPlane::kXDpp ? s.exponentP : s.exponentY);
  e = std::clamp(e + (tag % 2 == 0 ? -1 : 1), kMinGridExponent, kMaxGridExponent);
  Apply(s);
}

// On the dp/p planes the entry is a range and loses its sign, so -3 becomes 0.03; on X vs Y it is
// a signed offset.
void TtrackDA::MomentumEntered(double percent) {
  DaSettings s = study_->Settings();
  if (s.plane != DaPlane::kXY) {
    s.dppRange = std::abs(percent) / 100.0;
    Apply(s);
    return;
  }
  s.dppOffset = percent / 100.0;
  // Tried on the study first because the return value tells whether the offset is usable. On
  // failure Apply below passes on an offset of 0 and refreshes the field.
  if (!study_->SetSettings(s)) {
    boxes_.Warning(this, QString::fromStdString(
                             "Closed orbit or periodic solution not found.Momentum deviation of dp/p =" +
                             FormatFixed(percent, 6, 2) + " % is too large.  " + "Reset to dpp=0"));
    s.dppOffset = 0.0;
  }
  Apply(s);
}

void TtrackDA::Redraw() {
  if (!fig_->isVisible()) return;
  DrawDynamicAperture(fig_->Plot(), *study_, grid_, valid_);
}

// While a run exists, a click only raises the flag; RunFinished restores caption and cursor once
// the worker has returned.
void TtrackDA::StartOrStop() {
  if (Busy()) {
    stop_ = true;
    return;
  }
  setCursor(Qt::BusyCursor);
  valid_ = false;
  changedInRun_ = false;
  butstart_->setText("Stop");
  grid_ = study_->DefaultGrid();
  // Cleared before the thread starts, since an earlier stop or close leaves the flag set and would
  // end the new run.
  stop_ = false;
  const int run = ++run_;
  progress_->setRange(0, static_cast<int>(grid_.points.size()));
  progress_->setValue(0);
  Redraw();
  // The copies are captured on the GUI thread before the worker exists, so it never uses study_ or
  // grid_ while edits change them. The lambda is mutable because Run fills the captured grid,
  // which is then moved out.
  worker_ = std::thread([this, run, study = std::make_shared<DaStudy>(*study_), grid = grid_]() mutable {
    DaRunOptions options;
    options.stop = &stop_;
    options.cellsDone = [this, run](const std::vector<DaCellResult>& cells, int done, int total) {
      // The cells are copied into the queued call, since the referenced vector need not outlive
      // this callback.
      QMetaObject::invokeMethod(this, [this, cells, done, total, run] { CellsDone(cells, done, total, run); },
                                Qt::QueuedConnection);
    };
    const bool valid = study->Run(grid, options);
    QMetaObject::invokeMethod(this, [this, valid, grid = std::move(grid), run] { RunFinished(valid, grid, run); },
                              Qt::QueuedConnection);
  });
}

void TtrackDA::CellsDone(const std::vector<DaCellResult>& cells, int done, int total, int run) {
  // c.point indexes the grid of the run that sent it, so cells of an older run must not mark the
  // present grid_. After a change of settings the cells belong to the old ones.
  if (run != run_ || changedInRun_) return;
  progress_->setMaximum(total);
  progress_->setValue(done);
  for (const DaCellResult& c : cells) {
    DaTestPoint& p = grid_.points[static_cast<size_t>(c.point)];
    p.done = true;
    p.lost = c.lost;
    if (fig_->isVisible()) DrawDaCellMarker(fig_->Plot(), p);
  }
}

void TtrackDA::RunFinished(bool valid, const DaGrid& grid, int run) {
  // Comes first because Busy() stays true until the join, and the next click on Start would be
  // taken as Stop.
  JoinWorker();
  if (run != run_) return;
  if (changedInRun_) {
    grid_ = study_->DefaultGrid();
    valid_ = false;
  } else {
    grid_ = grid;
    valid_ = valid;
  }
  butstart_->setText("Start");
  unsetCursor();
  Redraw();
}

// Draws directly, without Redraw's visibility test, then repaints the screen. The plane is part of
// the name, as in "_dynap_xp.wmf", so planes do not overwrite each other.
void TtrackDA::Export() {
  const std::string path =
      OpticsOutputBase(workspace_.lattice, "") + "_dynap_" + PlaneSuffix(study_->Settings().plane) + ".wmf";
  fig_->BeginMetafile(kExportFactor);
  DrawDynamicAperture(fig_->Plot(), *study_, grid_, valid_);
  fig_->EndMetafile(path);
  Redraw();
}

// Saves, then closes; closeEvent stops and joins a running worker. Closing by the window frame
// goes through closeEvent alone and saves nothing.
void TtrackDA::Exit() {
  const DaSettings& s = study_->Settings();
  SettingsStore& st = workspace_.settings;
  st.SetSetting("trackd/dppr", s.dppRange);
  st.SetSetting("trackd/ntur", s.turns);
  st.SetSetting("trackd/nray", rays_);
  st.SetSetting("trackd/reso", resolution_);
  st.SetSetting("trackp/aperx", s.aperxMm);
  st.SetSetting("trackp/apery", s.aperyMm);
  st.SetSetting("trackd/ngrx", s.exponentX);
  st.SetSetting("trackd/ngry", s.exponentY);
  st.SetSetting("trackd/ngrp", s.exponentP);
  st.SetSetting("trackd/dmode", static_cast<int>(s.plane));
  st.SetSetting("trackd/dmeth", kGridMethod);
  st.SetSetting("trackd/wid", width());
  st.SetSetting("trackd/hgt", height());
  close();
}

void TtrackDA::JoinWorker() {
  // Joining a thread that is not joinable throws, and this may be called with no run or after an
  // earlier join.
  if (worker_.joinable()) worker_.join();
}

void TtrackDA::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The zero timer postpones drawing until control returns to the event loop; with this as context
  // it lapses if the window is destroyed first.
  QTimer::singleShot(0, this, [this] { Redraw(); });
}

void TtrackDA::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QTimer::singleShot(0, this, [this] { Redraw(); });
}

void TtrackDA::closeEvent(QCloseEvent* event) {
  // Raised before the join, which blocks the GUI thread; otherwise closing would wait for the
  // whole grid.
  stop_ = true;
  JoinWorker();
  QWidget::closeEvent(event);
}

}  // namespace zan
