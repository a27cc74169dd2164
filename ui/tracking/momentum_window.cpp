/*
 * Runs the off-momentum window: a worker thread scans dp/p, and the result appears as a plot, a
 * table of fit coefficients and points in the tune diagram. StartScan checks the fields and passes
 * on to RunScan, whose worker posts its result back to the window's own thread; there ScanDone
 * takes it into scan_, works out curves and penalties and calls Redraw. Changes of mode, target or
 * units are shown from the same scan_, targets_ and settings_, with no new scan. busy_ tells
 * whether a run is on, and stop_ asks the scan to end. Exit ends a run, settles the lattice
 * changes, stores the settings and clears the scan.
 */
#include "ui/tracking/momentum_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/files/atomic_file.h"
#include "core/text/format.h"
#include "optics/momentum/momentum_text.h"
#include "optics/output/optics_output.h"
#include "plot/qt/figure.h"
#include "ui/common/message_boxes.h"
#include "ui/tracking/momentum_plot.h"
#include "ui/common/numeric_edit.h"

namespace zan {

namespace {
constexpr int kMetafileFactor = 5;

// A string_view need not end in a zero byte, so the length goes along with the pointer.
QString Caption(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QString UnitsCaption(MomentumTableUnits units) { return Caption(MomentumUnitsLabel(units)); }
}  // namespace

Tmomentum::Tmomentum(Workspace& workspace, MessageBoxes& boxes, Confirm& confirm, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes), confirm_(confirm) {
  setObjectName(QStringLiteral("Tmomentum"));
  setWindowTitle(QStringLiteral("Variation of beam parameters with momentum"));
  // Without a primary screen a 1920 x 1080 area stands in, so that the settings still get a screen
  // size to work with.
  const QRect screen = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1920, 1080);
  // The settings come before BuildControls, which fills the fields and picks the plot mode from
  // them.
  settings_ = ReadMomentumSettings(workspace_.settings, screen.width(), screen.height());
  ReadStoredTargets(targets_, workspace_.settings);
  knobs_ = MomentumKnobs(workspace_.lattice, workspace_.log);
  BuildControls();
  move(settings_.left, settings_.top);
  // The layout's size hint is the lower limit: a stored width of 500 with a hint of 900 opens at
  // 900.
  resize(std::max(settings_.width, sizeHint().width()), std::max(settings_.height, sizeHint().height()));
}

// The explicit join matters: members are destroyed in reverse order of declaration, so stop_ and
// control_ would be gone before worker_ joined by itself, while the thread may still read them.
Tmomentum::~Tmomentum() { StopWorker(); }

// Sets the stop flags of both kinds of run, as worker_ may hold either, then blocks until the
// thread ends. The scan's worker only posts queued calls and never waits for this thread, so the
// join cannot deadlock on it. What it posted is still in the event queue afterwards.
void Tmomentum::StopWorker() {
  stop_ = true;
  control_.aborted = true;
  if (worker_.joinable()) worker_.join();
}

// The window keeps the bare pointer and does not own the diagram, so the caller must keep it alive
// as long as scans can finish. A null diagram turns the marking off, and an empty close function
// is skipped.
void Tmomentum::SetTuneDiagram(TuneDiagramInput* diagram, std::function<void()> close) {
  diagram_ = diagram;
  closeDiagram_ = std::move(close);
}

void Tmomentum::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* fields = new QGridLayout;
  // Makes one labelled field. Negative decimals choose the general format with 6 digits, as for
  // the range; 0 or more give fixed decimals, as for steps and order. The formatter captures
  // decimals by value because it outlives this method.
  const auto edit = [&](const char* name, const char* caption, int decimals, double value, int row) {
    auto* e = new NumericEdit(boxes_, [decimals](double v) {
      return decimals < 0 ? FormatGeneral(v, 6) : FormatFixed(v, 15, decimals);
    }, this);
    e->setObjectName(QString::fromLatin1(name));
    e->SetValue(value);
    fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
    fields->addWidget(e, row, 1);
    return e;
  };
  range_ = edit("EdRange", "Range +/- dp/p [%]", -1, settings_.rangePercent, 0);
  steps_ = edit("EdSteps", "Steps", 0, settings_.steps, 1);
  order_edit_ = edit("Ednford", "Order", 0, settings_.order, 2);
  left->addLayout(fields);
  periodic_ = new QCheckBox(QStringLiteral("periodic solution"), this);
  periodic_->setObjectName(QStringLiteral("chkper"));
  periodic_->setChecked(true);
  left->addWidget(periodic_);
  auto* run = new QHBoxLayout;
  go_ = Button("Butgo", "Go", this);
  stopButton_ = Button("butstop", "Stop", this);
  stopButton_->setEnabled(false);
  run->addWidget(go_);
  run->addWidget(stopButton_);
  left->addLayout(run);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  // Qt shows a moving busy bar for the range 0 ... 0, so the idle bar gets 0 ... 1 and stands
  // empty.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  left->addWidget(progress_);
  fit_ = Button("butfit", "Fit", this);
  fit_->setEnabled(false);
  left->addWidget(fit_);
  left->addWidget(BuildModes());
  auto* files = new QHBoxLayout;
  auto* meta = Button("butmeta", "-> WMF", this);
  auto* text = Button("buttxt", "-> TXT", this);
  auto* exit = Button("butex", "Exit", this);
  files->addWidget(meta);
  files->addWidget(text);
  files->addWidget(exit);
  left->addLayout(files);
  left->addStretch();
  layout->addLayout(left);

  auto* centre = new QVBoxLayout;
  figure_ = new TFigure(workspace_.log, this);
  figure_->setObjectName(QStringLiteral("momentumplot"));
  figure_->setMinimumSize(360, 280);
  // The filter lets eventFilter see the figure's resizes, which do not pass through this widget.
  figure_->installEventFilter(this);
  centre->addWidget(figure_, 3);
  auto* unitsRow = new QHBoxLayout;
  units_ = Button("butfunit", "Units for table", this);
  unitsLabel_ = new QLabel(UnitsCaption(settings_.units), this);
  unitsLabel_->setObjectName(QStringLiteral("labfunit"));
  unitsRow->addWidget(units_);
  unitsRow->addWidget(unitsLabel_, 1);
  centre->addLayout(unitsRow);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("gfit"));
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  centre->addWidget(table_, 1);
  layout->addLayout(centre, 1);
  layout->addWidget(BuildPanel());

  connect(go_, &QPushButton::clicked, this, &Tmomentum::StartScan);
  // Only raises the flag and does not wait. The scan returns what it has and posts it as usual, so
  // ScanDone is still what brings the window back to idle.
  connect(stopButton_, &QPushButton::clicked, this, [this] { stop_ = true; });
  // Refits the scan at hand with the order now in the field, without tracking again. The fit is
  // checked before the penalties, so a problem leaves them as they were.
  connect(fit_, &QPushButton::clicked, this, [this] {
    if (!ReadOrder()) return;
    if (const std::string problem = MomentumFitProblem(scan_, settings_.order); !problem.empty()) {
      boxes_.Error(this, QString::fromStdString("No fit: " + problem));
      return;
    }
    ComputePenalties(targets_, scan_, settings_.order);
    ShowPenalties();
    Redraw();
  });
  connect(units_, &QPushButton::clicked, this, [this] {
    settings_.units = settings_.units == MomentumTableUnits::kSi ? MomentumTableUnits::kLikePlot : MomentumTableUnits::kSi;
    unitsLabel_->setText(UnitsCaption(settings_.units));
    FillFitTable();
  });
  connect(table_, &QTableWidget::itemChanged, this, &Tmomentum::TargetEdited);
  connect(meta, &QPushButton::clicked, this, &Tmomentum::WritePicture);
  connect(text, &QPushButton::clicked, this, &Tmomentum::WriteText);
  connect(exit, &QPushButton::clicked, this, [this] {
    if (Exit()) hide();
  });
}

// The 20 plot modes: single-quantity modes in their quantity's colour with a check box that
// puts the quantity into the optimisation set; two-quantity modes in black.
QWidget* Tmomentum::BuildModes() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int k = 0; k < kMomentumPlotModeCount; ++k) {
    const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(k)];
    auto* rb = new QRadioButton(Caption(m.name), box);
    rb->setObjectName(QStringLiteral("rbpm_%1").arg(k));
    // Two modes share a row, each with a check box column and a button column: mode 5 lands in row
    // 2 with its box in column 2 and its button in column 3.
    const int row = k / 2, column = 2 * (k % 2);
    grid->addWidget(rb, row, column + 1);
    modes_[static_cast<size_t>(k)] = rb;
    // A negative sec marks a mode with one quantity; only those get a check box, so modeChecks_
    // keeps null for the others and loops over it must test for that.
    if (m.sec < 0) {
      const Rgb c = MomentumColour(m.pos);
      QPalette palette = rb->palette();
      palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
      palette.setColor(QPalette::ButtonText, QColor(c.r, c.g, c.b));
      rb->setPalette(palette);
      auto* check = new QCheckBox(box);
      check->setObjectName(QStringLiteral("cbpm_%1").arg(k));
      grid->addWidget(check, row, column);
      modeChecks_[static_cast<size_t>(k)] = check;
      connect(check, &QCheckBox::toggled, this, [this, q = m.pos](bool on) { ModeChecked(q, on); });
    }
    // toggled also fires for the button that goes off, so only the one going on sets the mode.
    connect(rb, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) SetMode(k);
    });
  }
  // This already runs SetMode and Redraw while table_ and figure_ are still null, which is why
  // FillFitTable and Redraw test for them.
  modes_[static_cast<size_t>(settings_.mode)]->setChecked(true);
  return box;
}

// The number in a field, or the error box and nothing.
std::optional<double> Tmomentum::FieldValue(NumericEdit* field) {
  // A decimal comma is accepted, so "2,5" reads as 2.5. Infinity and NaN are turned down like text
  // that is no number, since the callers round and clamp the value into an int.
  const std::optional<double> v = ParseNumber(field->text().trimmed().replace(',', '.').toStdString());
  if (v && std::isfinite(*v)) return v;
  boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + field->text());
  field->setFocus();
  return std::nullopt;
}

// The fit order from its field, at most 12 (the field rewritten).
bool Tmomentum::ReadOrder() {
  const std::optional<double> order = FieldValue(order_edit_);
  if (!order) return false;
  // Rounds first and clamps then: 2.5 becomes 3, -1 becomes 0 and 15 becomes 12. The cast comes
  // last, on a value that is sure to fit.
  settings_.order = static_cast<int>(std::clamp(std::round(*order), 0.0, double{kMaxMomentumFitOrder}));
  order_edit_->SetValue(settings_.order);
  return true;
}

void Tmomentum::StartScan() {
  // One worker at a time: a second start would have to wait in RunScan for the first to end and
  // would block the window.
  if (Busy()) return;
  const std::optional<double> range = FieldValue(range_);
  if (!range) return;
  const std::optional<double> steps = FieldValue(steps_);
  if (!steps || !ReadOrder()) return;
  // A range the scan cannot use keeps the previous one; steps stay within 0 ... 100000.
  if (UsableMomentumRange(*range)) settings_.rangePercent = *range;
  settings_.steps = static_cast<int>(std::clamp(std::round(*steps), 0.0, double{kMaxMomentumSteps}));
  range_->SetValue(settings_.rangePercent);
  steps_->SetValue(settings_.steps);
  // The order is checked against the number of points the scan is going to have, so that no time
  // goes into a scan that cannot be fitted. The fields and settings_ keep their new values even if
  // it stops here.
  if (const std::string problem = MomentumFitOrderProblem(settings_.order, MomentumPointCount(settings_.steps));
      !problem.empty()) {
    boxes_.Error(this, QString::fromStdString("Order too high: " + problem));
    return;
  }
  MomentumScanOptions options;
  options.rangePercent = settings_.rangePercent;
  options.steps = settings_.steps;
  RunScan(options);
}

// A full scan (reference run and points) of a copy of the lattice on the worker thread.
void Tmomentum::RunScan(const MomentumScanOptions& given) {
  // The last worker has posted its result but its thread object may still be joinable; it is
  // joined here before a new one takes its place.
  if (worker_.joinable()) worker_.join();
  MomentumScanOptions options = given;
  options.periodic = periodic_->isChecked();
  busy_ = Work::kScanning;
  // Cleared before the thread starts, since Stop or StopWorker may have left it set and the new
  // scan would end at once.
  stop_ = false;
  EnableControls();
  progress_->setRange(0, MomentumPointCount(options.steps));
  progress_->setValue(0);
  // The lattice is copied while the closure is built, on the calling thread, so later edits in the
  // window do not reach a running scan. The lambda is mutable because the scan works on its own
  // copy and may change it.
  worker_ = std::jthread([this, options, model = workspace_.lattice]() mutable {
    // About a hundred updates per scan, however many points it has.
    const auto progress = [this](int done, int total) {
      // With 1000 points every tenth is reported, with 250 every second, and below 200 each one.
      // The last point is reported whatever the step, so a complete scan fills the bar.
      if (done % std::max(total / 100, 1) != 0 && done != total) return;
      // Widgets may only be touched on their own thread, so the update is queued. The maximum
      // keeps the bar from moving back should reports arrive out of order.
      QMetaObject::invokeMethod(this, [this, done] { progress_->setValue(std::max(progress_->value(), done)); },
                                Qt::QueuedConnection);
    };
    MomentumScan scan = RunMomentumScan(model, options, &stop_, progress);
    // The scan is moved into the closure and reaches scan_ only when the window's event loop runs
    // it, so drawing never meets a half-written scan.
    QMetaObject::invokeMethod(this, [this, s = std::move(scan)]() mutable {
      scan_ = std::move(s);
      ScanDone();
    }, Qt::QueuedConnection);
  });
}

// Runs on the window's thread once the worker has posted its scan. busy_ goes idle first, because
// the controls and the editable table cells depend on it.
void Tmomentum::ScanDone() {
  busy_ = Work::kIdle;
  EnableControls();
  fit_->setEnabled(true);
  // The box now shows what the reference run got, which can differ from what was asked for.
  periodic_->setChecked(scan_.reference.periodic);
  curves_ = AnalyticTuneCurves(scan_.reference, chromaticities_, scan_.options.rangePercent);
  // A scan that cannot be fitted is still shown; it only leaves a warning in the log.
  if (const std::string problem = MomentumFitProblem(scan_, settings_.order); !problem.empty()) {
    workspace_.log.Log(kLogWarning, "off-momentum scan without fit: " + problem);
  }
  // The origins come from the new scan and are set before the penalties, which are computed from
  // the same targets.
  SetTargetOrigins(targets_, scan_);
  ComputePenalties(targets_, scan_, settings_.order);
  ShowPenalties();
  MarkTunes();
  Redraw();
  emit ScanFinished();
}

// The working point and the chromatic tune line, then every valid point's ring tunes coloured
// by its dp/p over the range; without a periodic solution the diagram closes.
void Tmomentum::MarkTunes() {
  if (diagram_ == nullptr) return;
  if (!scan_.reference.periodic) {
    if (closeDiagram_) closeDiagram_();
    return;
  }
  const MomentumReference& r = scan_.reference;
  diagram_->SetWorkingPoint(r.qx0, r.qy0);
  if (chromaticities_.available) {
    const auto& x = chromaticities_.x;
    const auto& y = chromaticities_.y;
    // The range goes in as a fraction here, 3 % as 0.03, while AddTunePoint below gets the percent
    // value itself.
    diagram_->SetChromaticCurve(scan_.options.rangePercent / 100.0, x[0], y[0], x[1], y[1], x[2], y[2]);
  }
  for (size_t i = 0; i < scan_.values.size(); ++i) {
    if (!scan_.valid[i]) continue;
    diagram_->AddTunePoint(false, scan_.options.rangePercent, scan_.dppPercent[i], scan_.values[i][kMomQy],
                           scan_.values[i][kMomQx]);
  }
}

void Tmomentum::SetMode(int mode) {
  settings_.mode = mode;
  Redraw();
}

// Fills the table first and then the plot, both from the current scan; before the first scan
// neither does anything. With storedRange the request asks for the ranges kept in ranges_, as
// resizes and picture output do.
void Tmomentum::Redraw(bool storedRange) {
  FillFitTable();
  if (figure_ == nullptr || scan_.values.empty()) return;
  const MomentumPlotRequest request{settings_.mode, settings_.order, difference_, storedRange};
  const MomentumPlotContent content = MomentumPlotData(scan_, targets_, request, ranges_);
  DrawMomentumPlot(*figure_, {scan_, content, curves_, settings_.mode, difference_});
}

// The fit table; the "Target" column (first quantity in the optimisation set) is editable.
void Tmomentum::FillFitTable() {
  if (table_ == nullptr || scan_.values.empty()) return;
  const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(settings_.mode)];
  const bool targeted = targets_.InSet(m.pos);
  // The reference values are needed only while the difference from the target is shown; an empty
  // vector stands for no reference.
  const std::vector<double> reference =
      difference_ && targeted ? TargetValues(targets_, scan_, m.pos, settings_.order) : std::vector<double>{};
  const auto rows = MomentumFitTable(scan_, targets_, settings_.mode, settings_.order, settings_.units, reference);
  // Filling the table would fire itemChanged for its cells and so call TargetEdited with values
  // nobody typed. The blocker holds until the method returns.
  const QSignalBlocker block(table_);
  table_->clear();
  // rows[0] holds the column headers, so the table has one row less and rows[r] goes to table row
  // r - 1.
  table_->setRowCount(static_cast<int>(rows.size()) - 1);
  table_->setColumnCount(static_cast<int>(rows[0].size()));
  QStringList header;
  for (const std::string& h : rows[0]) header << QString::fromStdString(h);
  table_->setHorizontalHeaderLabels(header);
  for (size_t r = 1; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
      const bool editable = targeted && m.sec < 0 && c == 2 && !Busy();
      if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      table_->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
    }
  }
}

// A number entered in the "Target" column becomes A_k of the shown quantity.
void Tmomentum::TargetEdited(QTableWidgetItem* item) {
  const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(settings_.mode)];
  // The same conditions as for an editable cell in FillFitTable, tested again as the edit arrives.
  if (item->column() != 2 || m.sec >= 0 || !targets_.InSet(m.pos) || Busy()) return;
  const QString text = item->text().trimmed().replace(',', '.');
  const std::optional<double> value = ParseNumber(text.toStdString());
  if (!value) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + item->text());
    FillFitTable();
    return;
  }
  // The table row is the coefficient's index: an entry in the third row sets A_2, converted from
  // the units the table is showing.
  const int k = item->row();
  targets_.coefficients[static_cast<size_t>(m.pos)][static_cast<size_t>(k)] =
      TargetFromTableCell(*value, m.pos, k, settings_.units);
  ComputePenalties(targets_, scan_, settings_.order);
  ShowPenalties();
  // Redraw clears the table and with it deletes the item whose change is being handled, so it
  // waits until this signal has returned.
  QMetaObject::invokeMethod(this, [this] { Redraw(); }, Qt::QueuedConnection);
}

void Tmomentum::WriteText() {
  if (scan_.values.empty()) return;
  const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(settings_.mode)];
  const std::vector<double> reference = difference_ && targets_.InSet(m.pos)
                                            ? TargetValues(targets_, scan_, m.pos, settings_.order)
                                            : std::vector<double>{};
  // The mode number is part of the name, so exports of different modes do not overwrite each
  // other; mode 3 ends in "_momentum_3.txt".
  const std::string path = OpticsOutputBase(workspace_.lattice, "") + "_momentum_" + std::to_string(settings_.mode) + ".txt";
  if (!WriteFileAtomically(path, MomentumText(scan_, targets_, settings_.mode, settings_.order, settings_.units, reference))) {
    workspace_.log.Log(kLogPlain, "could not write " + path);
    return;
  }
  boxes_.Information(this, QString::fromStdString("Data saved to text file " + path));
}

// The plot redrawn at five times its size into the metafile (with .svg and .png beside it).
void Tmomentum::WritePicture() {
  if (scan_.values.empty()) return;
  const std::string path = OpticsOutputBase(workspace_.lattice, "") + "_momentum_" + std::to_string(settings_.mode) + ".wmf";
  // The redraw between Begin and End goes into the file; the one after it puts the figure back on
  // the screen. Both use the stored ranges.
  figure_->BeginMetafile(kMetafileFactor);
  Redraw(true);
  figure_->EndMetafile(path);
  Redraw(true);
}

bool Tmomentum::Exit() {
  // Hiding after the Exit button and a later close event can both lead here; once closed, the
  // question and the storing are not repeated.
  if (!open_) return true;
  if (Busy()) {
    // The run ends after its current point or evaluation; its result is taken in at once, so
    // that the question below sees the strengths it leaves.
    StopWorker();
    // The join leaves the result as a queued call. Delivering it now also keeps ScanDone from
    // running later and refilling the scan that is cleared below.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  const Answer answer = CommitOrRevert(workspace_.lattice, confirm_);
  // On Cancel nothing is stored and the window stays open, but a run that was stopped above is not
  // resumed.
  if (answer == Answer::kCancel) return false;
  settings_.left = x();
  settings_.top = y();
  settings_.width = width();
  settings_.height = height();
  WriteMomentumSettings(settings_, workspace_.settings);
  WriteStoredTargets(targets_, workspace_.settings);
  // Unchecking tells ModeChecked about each box that was on. This comes after the targets are
  // stored, so emptying the set does not get into the settings.
  for (QCheckBox* c : modeChecks_) {
    if (c != nullptr) c->setChecked(false);
  }
  targets_.rows.fill(-1);
  targets_.weight.fill(1.0);
  ShowRows();
  // With an empty scan, redrawing and both exports return at once.
  scan_ = MomentumScan{};
  if (closeDiagram_) closeDiagram_();
  open_ = false;
  return true;
}

void Tmomentum::closeEvent(QCloseEvent* event) {
  if (Exit()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// A filter sees the event before the figure does, so the redraw is queued to run after the figure
// has taken its new size. The event itself is passed on.
bool Tmomentum::eventFilter(QObject* watched, QEvent* event) {
  if (watched == figure_ && event->type() == QEvent::Resize) {
    QMetaObject::invokeMethod(this, [this] { Redraw(true); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zan
