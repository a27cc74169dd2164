/*
 * Scans beam parameters against momentum deviation on a worker thread and shows them as a plot
 * with polynomial fits and as a table. StartScan reads the fields and hands the worker a copy of
 * the lattice; the result is moved into scan_ on the GUI thread, and ShowScan then updates the
 * tunes, the table and the plot. The plot area keeps no data of its own and reads scan, mode and
 * fit order from the window at each paint. A change of mode or order therefore needs only a new
 * table and an update, not a new scan.
 */
#include "ui/momentum_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text/format.h"
#include "optics/momentum_text.h"
#include "plot/qt/qt_canvas.h"
#include "plot/vplot.h"

namespace zan {

namespace {
constexpr Rgb kFitColour{0, 255, 0};

Rgb ColourOf(int q) {
  const auto& c = kMomentumQuantities[static_cast<size_t>(q)].rgb;
  return Rgb{static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
             static_cast<unsigned char>(c[2])};
}
}  // namespace

// Draws the quantities of the current mode against dp/p, valid points only, and the fit of the
// first quantity over 201 abscissae.
class MomentumPlotArea : public QWidget {
 public:
  MomentumPlotArea(const Tmomentum& window, QWidget* parent) : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("momentumplot"));
    setMinimumSize(300, 250);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    QtCanvas canvas(painter);
    VPlot plot(canvas);
    plot.SetSize(width(), height());
    plot.Clear(Rgb{255, 255, 255});
    const MomentumScan& scan = window_.Scan();
    const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(window_.Mode())];
    // The last abscissa is taken as the half width of a symmetric axis; before the first scan
    // there is none, and 1 is used.
    const double range = scan.dppPercent.empty() ? 1.0 : scan.dppPercent.back();
    // Starts inverted, so that lo > hi after the loop means that no valid point was found.
    double lo = 1e10, hi = -1e10;
    for (size_t i = 0; i < scan.values.size(); ++i) {
      if (!scan.valid[i]) continue;
      for (const int q : {m.pos, m.sec}) {
        // A negative index means that the mode has no second quantity.
        if (q < 0) continue;
        lo = std::min(lo, scan.values[i][static_cast<size_t>(q)]);
        hi = std::max(hi, scan.values[i][static_cast<size_t>(q)]);
      }
    }
    if (lo > hi) lo = 0.0, hi = 1.0;
    // A constant quantity would give an axis of zero height: 1.3 to 1.3 becomes 0.8 to 1.8.
    if (hi - lo < 1e-12) lo -= 0.5, hi += 0.5;
    AxesSetup axes;
    axes.xLabel = "dp/p [%]";
    axes.yLabel = std::string(m.name) + std::string(kMomentumQuantities[static_cast<size_t>(m.pos)].unit);
    axes.range = WorldRange{-range, range, lo, hi};
    plot.SetupAxes(axes);
    // Both quantities of a mode pass through here, symbols first and then the fit curve on top. If
    // no fit comes back, the symbols stand alone.
    for (const int q : {m.pos, m.sec}) {
      if (q < 0) continue;
      plot.SetSymbol(1, kSymbolDiamond, ColourOf(q));
      for (size_t i = 0; i < scan.values.size(); ++i) {
        if (scan.valid[i]) plot.Symbol(scan.dppPercent[i], scan.values[i][static_cast<size_t>(q)]);
      }
      const std::vector<double> fit = FitMomentumQuantity(scan, q, window_.FitOrder());
      if (fit.empty()) continue;
      std::vector<WorldPoint> curve;
      for (int i = 0; i <= 200; ++i) {
        // i = 0, 100 and 200 give -range, 0 and +range.
        const double x = range * (i - 100) / 100.0;
        double y = 0.0;
        // Horner's scheme from the highest power down, with fit[k] the coefficient of x to the
        // power k. For {1, 2, 3} at x = 2, y goes 3, 8, 17. The decrement inside the test lets the
        // unsigned k reach 0 without wrapping.
        for (size_t k = fit.size(); k-- > 0;) y = y * x + fit[k];
        curve.push_back({x, y});
      }
      plot.SetPenColour(kFitColour);
      plot.Polyline(curve);
    }
  }

 private:
  const Tmomentum& window_;
};

Tmomentum::Tmomentum(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("Tmomentum"));
  setWindowTitle(QStringLiteral("Variation of beam parameters with momentum"));
  BuildControls();
  resize(550, 400);
  // Queued, so ShowScan runs on a later pass of the event loop, after the call that stored the
  // result has returned.
  connect(this, &Tmomentum::ScanFinished, this, &Tmomentum::ShowScan, Qt::QueuedConnection);
}

// The worker is a std::jthread, whose destruction waits for the thread; raising the flag it was
// given first keeps that wait short.
Tmomentum::~Tmomentum() {
  stop_ = true;
}

void Tmomentum::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* fields = new QGridLayout;
  const auto edit = [&](const char* name, const char* caption, const QString& text, int row) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
    fields->addWidget(e, row, 1);
    return e;
  };
  range_ = edit("EdRange", "Range +/- dp/p [%]", QStringLiteral("3"), 0);
  steps_ = edit("EdSteps", "Steps", QStringLiteral("50"), 1);
  order_edit_ = edit("Ednford", "Order", QStringLiteral("2"), 2);
  left->addLayout(fields);
  periodic_ = new QCheckBox(QStringLiteral("periodic solution"), this);
  periodic_->setObjectName(QStringLiteral("chkper"));
  periodic_->setChecked(true);
  left->addWidget(periodic_);
  go_ = new QPushButton(QStringLiteral("Go"), this);
  go_->setObjectName(QStringLiteral("Butgo"));
  fit_ = new QPushButton(QStringLiteral("Fit"), this);
  fit_->setObjectName(QStringLiteral("butfit"));
  fit_->setEnabled(false);
  left->addWidget(go_);
  left->addWidget(fit_);
  auto* modes = new QGridLayout;
  for (int k = 0; k < kMomentumPlotModeCount; ++k) {
    auto* rb = new QRadioButton(QString::fromUtf8(kMomentumPlotModes[static_cast<size_t>(k)].name.data(),
                                                  static_cast<int>(kMomentumPlotModes[static_cast<size_t>(k)].name.size())),
                                this);
    rb->setObjectName(QStringLiteral("rbpm_%1").arg(k));
    modes->addWidget(rb, k / 2, k % 2);
    modes_[static_cast<size_t>(k)] = rb;
    connect(rb, &QRadioButton::toggled, this, [this, k](bool on) {
      // Switching modes toggles two buttons, one off and one on; only the one switched on counts.
      if (on) SetMode(k);
    });
  }
  // This already calls SetMode while the plot area and the table are still to be created, which is
  // why SetMode and FillFitTable test for null.
  modes_[0]->setChecked(true);
  left->addLayout(modes);
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  exit->setObjectName(QStringLiteral("butex"));
  left->addWidget(exit);
  left->addStretch();
  layout->addLayout(left);
  auto* right = new QVBoxLayout;
  area_ = new MomentumPlotArea(*this, this);
  right->addWidget(area_, 3);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("gfit"));
  table_->verticalHeader()->hide();
  right->addWidget(table_, 1);
  layout->addLayout(right, 1);

  connect(go_, &QPushButton::clicked, this, &Tmomentum::StartScan);
  connect(fit_, &QPushButton::clicked, this, [this] {
    // Text that is no integer reads as 0, a constant fit. The order is clamped and written back,
    // so the field shows the one in use.
    order_ = std::clamp(order_edit_->text().toInt(), 0, kMaxMomentumFitOrder);
    order_edit_->setText(QString::number(order_));
    FillFitTable();
    area_->update();
  });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

// One scan at a time. A worker that has delivered its result may still be joinable, so it is
// joined before a new one takes its place.
void Tmomentum::StartScan() {
  if (Scanning()) return;
  if (worker_.joinable()) worker_.join();
  MomentumScanOptions options;
  bool ok = false;
  // A decimal comma is accepted, so "2,5" reads as 2.5. Input that is no number or out of range
  // leaves the default of the options.
  const double range = range_->text().replace(',', '.').toDouble(&ok);
  if (ok && range > 0.0 && range <= 100.0) options.rangePercent = range;
  const int steps = steps_->text().toInt(&ok);
  if (ok && steps >= 0) options.steps = steps;
  options.periodic = periodic_->isChecked();
  finished_ = false;
  stop_ = false;
  go_->setEnabled(false);
  // The worker scans its own copy of the lattice.
  worker_ = std::jthread([this, options, model = workspace_.lattice]() mutable {
    MomentumScan scan = RunMomentumScan(model, options, &stop_);
    // The result is moved into a call that runs on the GUI thread. scan_ is thus written only
    // there, and painting needs no lock.
    QMetaObject::invokeMethod(this, [this, s = std::move(scan)]() mutable {
      scan_ = std::move(s);
      finished_ = true;
      emit ScanFinished();
    }, Qt::QueuedConnection);
  });
}

void Tmomentum::ShowScan() {
  go_->setEnabled(true);
  fit_->setEnabled(true);
  // Shows what the scan really used, which may differ from what was ticked.
  periodic_->setChecked(scan_.reference.periodic);
  // Must precede FillFitTable, which passes targets_ on to the fit.
  SetTargetOrigins(targets_, scan_);
  MarkTunes();
  FillFitTable();
  area_->update();
}

// The working point, then every valid point's ring tunes coloured by its dp/p over the range.
void Tmomentum::MarkTunes() {
  // Without a periodic solution there are no ring tunes to mark, and the diagram stays as it was.
  if (diagram_ == nullptr || !scan_.reference.periodic) return;
  diagram_->SetWorkingPoint(scan_.reference.qx0, scan_.reference.qy0);
  diagram_->ClearPoints();
  for (size_t i = 0; i < scan_.values.size(); ++i) {
    if (!scan_.valid[i]) continue;
    diagram_->AddTunePoint(false, scan_.options.rangePercent, scan_.dppPercent[i],
                           scan_.values[i][kMomQy], scan_.values[i][kMomQx]);
  }
}

// Also called during construction, before there is a table or a plot area.
void Tmomentum::SetMode(int mode) {
  mode_ = mode;
  FillFitTable();
  if (area_ != nullptr) area_->update();
}

void Tmomentum::FillFitTable() {
  if (table_ == nullptr || scan_.values.empty()) return;
  const auto rows = MomentumFitTable(scan_, targets_, mode_, order_, MomentumTableUnits::kLikePlot);
  table_->clear();
  // rows[0] holds the column headings, so the table has one row less and row r goes to line r - 1.
  table_->setRowCount(static_cast<int>(rows.size()) - 1);
  table_->setColumnCount(static_cast<int>(rows[0].size()));
  QStringList header;
  for (const std::string& h : rows[0]) header << QString::fromStdString(h);
  table_->setHorizontalHeaderLabels(header);
  for (size_t r = 1; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The table takes ownership of each item, and the next clear() deletes it.
      table_->setItem(static_cast<int>(r - 1), static_cast<int>(c),
                      new QTableWidgetItem(QString::fromStdString(rows[r][c])));
    }
  }
}

}  // namespace zan
