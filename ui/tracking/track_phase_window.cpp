/*
 * Builds the tracking window and moves data between its fields, a worker thread and the plots.
 * Single runs and the amplitude scan share worker_, and a joinable worker_ counts as busy, so one
 * job runs at a time. The worker hands its results back as queued calls that execute in the
 * window's thread; the last of them, RunFinished or AdtsFinished, joins the thread and gives the
 * buttons back. setup_ and run_ are used by the worker too, so handlers that change them test
 * Busy() first. A new momentum, track point or aperture goes through SetTrackMomentum, and
 * RedrawFrames then draws the frames from the new values.
 */
#include "ui/tracking/track_phase_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/files/atomic_file.h"
#include "core/text/format.h"
#include "optics/output/optics_output.h"
#include "plot/qt/figure.h"
#include "ui/common/message_boxes.h"
#include "ui/common/numeric_edit.h"
#include "ui/tracking/track_phase_plots.h"

namespace zan {
namespace {

NumericEdit* Edit(MessageBoxes& boxes, const char* name, NumericEdit::Format format, QWidget* parent) {
  auto* e = new NumericEdit(boxes, std::move(format), parent);
  e->setObjectName(name);
  return e;
}
NumericEdit::Format Fixed(int decimals) {
  return [decimals](double v) { return FormatFixed(v, 12, decimals); };
}
NumericEdit::Format Exponent() {
  return [](double v) { return FormatFixed(v, -3, 2); };
}
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}
TFigure* Figure(MessageLog& log, const char* name, QWidget* parent) {
  auto* f = new TFigure(log, parent);
  f->setObjectName(name);
  f->setMinimumSize(320, 260);
  return f;
}
// Text that does not parse counts as 0.0 without a message, so callers apply their own lower
// limits where zero is not acceptable.
double Value(const NumericEdit* e) { return ParseNumber(e->text().toStdString()).value_or(0.0); }

// The number in a start-coordinate field (a "," taken as "."), or nothing.
std::optional<double> FieldNumber(const NumericEdit* e) {
  // text() returns a copy, so the replacement leaves the field as typed: "1,5" is read as 1.5
  // while the user still sees the comma. Infinities and NaN are turned into "nothing" by the next
  // line.
  const std::optional<double> v = ParseNumber(e->text().replace(',', '.').toStdString());
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// Indexed by adtsMode_, so the order here must match the modes that DrawAdts draws.
constexpr const char* kModeCaptions[3] = {"   Amplitude   ", " Pinger [mrad] ", " Position [mm] "};

}  // namespace

// The order matters: the controls must exist before values are put into them, and setup_ must
// exist before ResetMomentum uses it. The FFT values and apertures are kept in members as well as
// in the fields.
Ttrackp::Ttrackp(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes) {
  setObjectName("Ttrackp");
  setWindowTitle("Phase space tracking");
  BuildControls();
  const SettingsStore& s = workspace_.settings;
  // The box has eight entries, so a stored index outside 0 to 7 is pulled back into range. The
  // default 3 gives 1 << (4 + 3) = 128 turns.
  comTurns_->setCurrentIndex(std::clamp(s.GetSettingInt("trackp/texp").value_or(3), 0, 7));
  // The values are positional: tune range, tolerance, threshold, relative filter. Exit writes them
  // back under the same keys.
  fft_ = {s.GetSetting("trackp/delq"), s.GetSetting("trackp/pid"), s.GetSetting("trackp/dthr"),
          s.GetSetting("trackp/relf")};
  aperx_ = s.GetSetting("trackp/aperx");
  apery_ = s.GetSetting("trackp/apery");
  ediSteps_->SetValue(s.GetSettingInt("trackp/ntush").value_or(50));
  edixaper_->SetValue(aperx_);
  ediyaper_->SetValue(apery_);
  editune_->SetValue(fft_.tuneRange);
  edipident_->SetValue(fft_.tolerance);
  edidisplay_->SetValue(fft_.threshold);
  edirelf_->SetValue(fft_.relativeFilter);
  edistartpos_->SetValue(0.0);
  edidpp_->SetValue(0.0);
  for (NumericEdit* e : {edixini_, edipxini_, ediyini_, edipyini_}) e->SetValue(0.0);
  setup_ = std::make_unique<TrackingSetup>(workspace_.lattice);
  ResetMomentum();
  tsplotbut_->setText(kModeCaptions[0]);
}

void Ttrackp::SetTuneDiagramHook(TuneDiagramHook hook) {
  tuneDiagram_ = std::move(hook);
  if (tuneDiagram_.workingPoint) tuneDiagram_.workingPoint(setup_->TuneX(), setup_->TuneY());
}

// The thread must be joined before the members go, because it uses setup_, run_ and break_, and
// destroying a joinable std::thread terminates the program.
Ttrackp::~Ttrackp() {
  break_ = true;
  JoinWorker();
}

void Ttrackp::BuildControls() {
  auto* top = new QHBoxLayout(this);
  auto* figures = new QGridLayout;
  figX_ = Figure(workspace_.log, "figX", this);
  figY_ = Figure(workspace_.log, "figY", this);
  specX_ = Figure(workspace_.log, "specX", this);
  specY_ = Figure(workspace_.log, "specY", this);
  figures->addWidget(figX_, 0, 0);
  figures->addWidget(figY_, 0, 1);
  figures->addWidget(specX_, 1, 0);
  figures->addWidget(specY_, 1, 1);
  top->addLayout(figures, 1);

  auto* side = new QVBoxLayout;
  top->addLayout(side);
  auto* form = new QGridLayout;
  side->addLayout(form);
  int row = 0;
  // row is captured by reference and advances once per call, after the label and its field have
  // been placed in the same row. The check box below bypasses this helper, having its own caption,
  // and so advances row itself.
  const auto add = [&](const char* label, QWidget* w) {
    form->addWidget(new QLabel(label, this), row, 0);
    form->addWidget(w, row++, 1);
  };
  comTurns_ = new QComboBox(this);
  comTurns_->setObjectName("comTurns");
  // Offers 16 to 2048 turns in powers of two. Turns() computes the number from the index, so the
  // two must change together.
  for (int k = 4; k <= 11; ++k) comTurns_->addItem(QString::number(1 << k));
  add("Turns", comTurns_);
  add("Ax [mm]", edixaper_ = Edit(boxes_, "edixaper", Fixed(2), this));
  add("Ay [mm]", ediyaper_ = Edit(boxes_, "ediyaper", Fixed(2), this));
  cbxElaper_ = new QCheckBox("Element\nApertures", this);
  cbxElaper_->setObjectName("cbxElaper");
  form->addWidget(cbxElaper_, row++, 1);
  add("Trackpoint [m]", edistartpos_ = Edit(boxes_, "edistartpos", Fixed(3), this));
  add("X [mm] ", edixini_ = Edit(boxes_, "edixini", Fixed(3), this));
  add("Px [mrad]", edipxini_ = Edit(boxes_, "edipxini", Fixed(3), this));
  add("Y [mm]", ediyini_ = Edit(boxes_, "ediyini", Fixed(3), this));
  add("Py [mrad]", edipyini_ = Edit(boxes_, "edipyini", Fixed(3), this));
  add("dp/p [%]", edidpp_ = Edit(boxes_, "edidpp", Fixed(3), this));
  counter_ = new QLabel("0", this);
  counter_->setObjectName("counter");
  add("Turn", counter_);

  auto* buttons = new QHBoxLayout;
  side->addLayout(buttons);
  // Elements of a braced list are evaluated from left to right, so this both sets the members and
  // fixes the order of the buttons on screen.
  for (QPushButton* b : {butrun_ = Button("butrun", "run", this), butmore_ = Button("butmore", "more", this),
                         butclear_ = Button("butclear", "clear", this), butParam_ = Button("butParam", "param", this),
                         butexit_ = Button("butexit", "exit", this)}) {
    buttons->addWidget(b);
  }

  paramPanel_ = new QGroupBox("FFT", this);
  auto* param = new QGridLayout(paramPanel_);
  param->addWidget(new QLabel("Fundamental tune range", paramPanel_), 0, 0);
  param->addWidget(editune_ = Edit(boxes_, "editune", Fixed(4), paramPanel_), 0, 1);
  param->addWidget(new QLabel("Peak identification tolerance", paramPanel_), 1, 0);
  param->addWidget(edipident_ = Edit(boxes_, "edipident", Fixed(4), paramPanel_), 1, 1);
  param->addWidget(new QLabel("Display threshold", paramPanel_), 2, 0);
  param->addWidget(edidisplay_ = Edit(boxes_, "edidisplay", Exponent(), paramPanel_), 2, 1);
  param->addWidget(new QLabel("Rel. Filter for Peaks", paramPanel_), 3, 0);
  param->addWidget(edirelf_ = Edit(boxes_, "edirelf", Exponent(), paramPanel_), 3, 1);
  param->addWidget(butFFTclose_ = Button("butFFTclose", "update", paramPanel_), 4, 1);
  paramPanel_->hide();
  side->addWidget(paramPanel_);

  resultPanel_ = new QWidget(this);
  auto* result = new QVBoxLayout(resultPanel_);
  resgrid_ = new QTableWidget(0, 4, resultPanel_);
  resgrid_->setObjectName("resgrid");
  resgrid_->setHorizontalHeaderLabels({"", "Guess", "Tune", "Amp."});
  resgrid_->verticalHeader()->hide();
  resgrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  result->addWidget(resgrid_);
  side->addWidget(resultPanel_, 1);

  auto* adts = new QGroupBox("ADTS", this);
  auto* adtsLayout = new QGridLayout(adts);
  adtsLayout->addWidget(new QLabel("Steps", adts), 0, 0);
  adtsLayout->addWidget(ediSteps_ = Edit(boxes_, "ediSteps", Fixed(0), adts), 0, 1);
  adtsLayout->addWidget(butTush_ = Button("butTush", "Start", adts), 1, 0);
  adtsLayout->addWidget(butBreak_ = Button("butBreak", "Break", adts), 1, 1);
  adtsLayout->addWidget(butexport_ = Button("butexport", "->WMF", adts), 2, 0);
  adtsLayout->addWidget(buttxt_ = Button("buttxt", "->TXT", adts), 2, 1);
  adtsLayout->addWidget(tsplotbut_ = Button("tsplotbut", kModeCaptions[0], adts), 3, 0, 1, 2);
  progress_ = new QLabel(adts);
  progress_->setObjectName("progress");
  adtsLayout->addWidget(progress_, 4, 0, 1, 2);
  side->addWidget(adts);
  // There is nothing to export until a scan has ended; AdtsFinished enables both buttons.
  butexport_->setEnabled(false);
  buttxt_->setEnabled(false);

  connect(butrun_, &QPushButton::clicked, this, [this] { Run(false); });
  connect(butmore_, &QPushButton::clicked, this, [this] { Run(true); });
  connect(butclear_, &QPushButton::clicked, this, [this] {
    RedrawFrames();
    if (tuneDiagram_.clearPoints) tuneDiagram_.clearPoints();
  });
  connect(butParam_, &QPushButton::clicked, paramPanel_, &QWidget::show);
  connect(butFFTclose_, &QPushButton::clicked, this, &Ttrackp::UpdateFft);
  connect(butexit_, &QPushButton::clicked, this, &Ttrackp::Exit);
  connect(butTush_, &QPushButton::clicked, this, &Ttrackp::StartAdts);
  // Just raises the flag and returns. The worker then ends by itself and its final queued call
  // does the joining, so the window does not block here.
  connect(butBreak_, &QPushButton::clicked, this, [this] { break_ = true; });
  connect(buttxt_, &QPushButton::clicked, this, &Ttrackp::WriteAdtsText);
  connect(butexport_, &QPushButton::clicked, this, &Ttrackp::WriteAdtsPictures);
  // Steps through the modes 0, 1, 2 and back to 0. The caption changes even without a finished
  // scan, and the chosen mode is then used for the next plot.
  connect(tsplotbut_, &QPushButton::clicked, this, [this] {
    adtsMode_ = (adtsMode_ + 1) % 3;
    tsplotbut_->setText(kModeCaptions[adtsMode_]);
    if (adts_.complete) DrawAdts(*figX_, *figY_, adts_, adtsMode_);
  });
  // With element apertures on, the two overall aperture fields are locked, and the acceptances are
  // computed again for the new choice.
  connect(cbxElaper_, &QCheckBox::toggled, this, [this](bool on) {
    edixaper_->setEnabled(!on);
    ediyaper_->setEnabled(!on);
    ResetMomentum();
  });
  connect(edixaper_, &NumericEdit::Committed, this, [this](double v) { aperx_ = v; ResetMomentum(); });
  connect(ediyaper_, &NumericEdit::Committed, this, [this](double v) { apery_ = v; ResetMomentum(); });
  connect(edistartpos_, &NumericEdit::Committed, this, [this](double v) {
    if (Busy()) return;
    // The point is kept within one period, from 0 to PeriodLength(), and the limited value is
    // shown in the field: an entry of -1 becomes 0.
    trackPoint_ = std::clamp(v, 0.0, setup_->PeriodLength());
    edistartpos_->SetValue(trackPoint_);
    ResetMomentum();
  });
  connect(edidpp_, &NumericEdit::Committed, this, [this](double v) {
    if (Busy()) return;
    // The field is in percent and dpp_ is a fraction, so 1.5 becomes 0.015.
    dpp_ = v / 100.0;
    // Calls SetTrackMomentum directly instead of ResetMomentum because the failure has to be
    // reported here. The frames are redrawn in either case, so the user can still track with the
    // entered momentum.
    const bool failed = setup_->SetTrackMomentum(dpp_, cbxElaper_->isChecked(), trackPoint_, aperx_, apery_).failed;
    if (failed) {
      boxes_.Warning(this, QString::fromStdString(
                               "Closed orbit or periodic solution not found.Momentum deviation of dp/p =" +
                               FormatFixed(v, 12, 2) + " % is too large.  " +
                               "Try another value or track anyway using dp/p=0 acceptances."));
    }
    RedrawFrames();
  });
}

int Ttrackp::Turns() const { return 1 << (4 + comTurns_->currentIndex()); }

// Returns while a worker runs, since the worker reads *setup_ and must not see it change in the
// middle of a run.
void Ttrackp::ResetMomentum() {
  if (Busy()) return;
  setup_->SetTrackMomentum(dpp_, cbxElaper_->isChecked(), trackPoint_, aperx_, apery_);
  RedrawFrames();
}

void Ttrackp::RedrawFrames() {
  DrawPhaseFrame(*figX_, 0, setup_->TrackPoint(), setup_->Acceptance().ax);
  DrawPhaseFrame(*figY_, 1, setup_->TrackPoint(), setup_->Acceptance().ay);
  // The points of the last run leave the figures here, so continuing it is barred until a new run
  // completes.
  butmore_->setEnabled(false);
  resultPanel_->show();
}

// Blocks until the thread function returns and does nothing if there is no thread. Afterwards
// worker_ is no longer joinable, which is what makes Busy() false.
void Ttrackp::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

// A new run reads and checks the start coordinates, draws the reference ellipses and calls
// run_.Start. With more set, all of that is skipped, so run_ goes on from the state it holds. Both
// cases then start the worker in the same way.
void Ttrackp::Run(bool more) {
  if (Busy()) return;
  const int n = Turns();
  const int previous = more ? run_.TotalTurns() : 0;
  if (!more) {
    double c[4];
    int k = 0;
    // Fields are in mm and mrad, and the tracker gets m and rad. The first bad field ends the call
    // before a plot, run_ or a button has changed.
    for (NumericEdit* e : {edixini_, edipxini_, ediyini_, edipyini_}) {
      const std::optional<double> v = FieldNumber(e);
      if (!v) {
        boxes_.Error(this, "Invalid numeric format: " + e->text());
        e->setFocus();
        return;
      }
      c[k++] = *v / 1000.0;
    }
    const Vector5 start{{c[0], c[1], c[2], c[3], dpp_}};
    const TrackPointValues& tp = setup_->TrackPoint();
    // The Courant-Snyder invariant gamma u^2 + 2 alpha u u' + beta u'^2 with gamma = (1 + alpha^2)
    // / beta, taken relative to the closed orbit. For alpha = 0, beta = 4 m, u = 0.002 m and u' =
    // 0 it gives 4e-6 / 4 = 1e-6 m rad.
    const auto w = [](double beta, double alpha, double u, double up) {
      return (1.0 + alpha * alpha) / beta * u * u + 2.0 * alpha * u * up + beta * up * up;
    };
    const double wx = w(tp.betax, tp.alphax, start[0] - tp.orbit[0], start[1] - tp.orbit[1]);
    const double wy = w(tp.betay, tp.alphay, start[2] - tp.orbit[2], start[3] - tp.orbit[3]);
    // The vertical share of the total invariant: wx = 3e-6 and wy = 1e-6 give f = 0.25, so the
    // ellipses below get 0.75 b and 0.25 b. A particle exactly on the orbit would give 0/0 and
    // takes f = 0.
    const double f = wx + wy > 0.0 ? wy / (wx + wy) : 0.0;
    const double b = setup_->CoupledAcceptance(cbxElaper_->isChecked(), f, aperx_, apery_);
    DrawInvariantEllipse(figX_->Plot(), 0, tp, (1.0 - f) * b, kGrey);
    DrawInvariantEllipse(figY_->Plot(), 1, tp, f * b, kGrey);
    specX_->Plot().Clear(colours::kWhite);
    specY_->Plot().Clear(colours::kWhite);
    figX_->Plot().SetSymbol(4, kSymbolDiamond, kRedColour);
    figX_->Plot().Symbol(start[0] * 1000.0, start[1] * 1000.0);
    DrawTurnPoint(*figY_, 1, start);
    run_.Start(start);
  }
  counter_->setStyleSheet("color: green");
  butrun_->setEnabled(false);
  butmore_->setEnabled(false);
  butTush_->setEnabled(false);
  // The flag may still be set from an earlier Break or close, and would stop the new job at once.
  // It has to be cleared before the thread starts, so that a later Break is not lost.
  break_ = false;
  // The turn count and the previous total are captured by value because widgets may be used in the
  // window's thread only. Each particle is copied into its queued call for the same reason: the
  // call runs later than the callback.
  worker_ = std::thread([this, n, previous] {
    const TurnsRun r = run_.Track(*setup_, n, &break_, [this](int i, const Vector5& p) {
      QMetaObject::invokeMethod(this, [this, i, p] { TurnDone(i, p); }, Qt::QueuedConnection);
    });
    // Posted after Track has returned. Qt delivers queued calls from one thread to one object in
    // order, so the turns are drawn before the run is closed.
    QMetaObject::invokeMethod(this, [this, r, previous] { RunFinished(r, previous); }, Qt::QueuedConnection);
  });
}

void Ttrackp::TurnDone(int i, Vector5 particle) {
  DrawTurnPoint(*figX_, 0, particle);
  DrawTurnPoint(*figY_, 1, particle);
  counter_->setText(QString::number(run_.TotalTurns() + i));
}

// Joining comes first, because Busy() stays true until then. The wait is short, as posting this
// call was the worker's last action. A lost particle puts the earlier total in red on the counter,
// and neither a lost nor a stopped run is analysed or can be continued with "more".
void Ttrackp::RunFinished(TurnsRun r, int previousTotal) {
  JoinWorker();
  butrun_->setEnabled(true);
  butTush_->setEnabled(true);
  if (r.lost) {
    counter_->setStyleSheet("color: red");
    counter_->setText(QString::number(previousTotal));
    return;
  }
  counter_->setText(QString::number(run_.TotalTurns()));
  if (r.stopped) return;
  butmore_->setEnabled(true);
  analysed_ = run_.Analyse(Turns(), fft_, setup_->TuneX(), setup_->TuneY(), setup_->Periods(), lines_);
  ShowResults();
  // Each plane without an identified tune gets its own warning in the log.
  for (const int plane : {kPlaneX, kPlaneY}) {
    if (!(plane == kPlaneX ? lines_.tuneX : lines_.tuneY)) workspace_.log.Log(kLogWarning, NoTuneMessage(plane));
  }
  if (tuneDiagram_.addPoint && lines_.found) tuneDiagram_.addPoint(-1, *lines_.tuneX, *lines_.tuneY);
}

void Ttrackp::ShowResults() {
  if (!analysed_) return;
  const TuneSpectrum& s = run_.Spectrum();
  // Rows point at the peaks rather than copying them, so they are valid only while the spectrum
  // stays unchanged, which holds within this method.
  struct Row {
    const SpectrumPeak* peak;
    int plane;
  };
  std::vector<Row> rows;
  for (int plane : {kPlaneX, kPlaneY}) {
    for (const SpectrumPeak& p : s.Peaks(plane)) rows.push_back({&p, plane});
  }
  // A stable sort keeps peaks of equal amplitude in their collected order, with the X plane before
  // the Y plane.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.peak->amplitude > b.peak->amplitude; });
  resgrid_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const SpectrumPeak& p = *rows[static_cast<size_t>(i)].peak;
    const QStringList cells = {QString(QChar(p.marker)), QString::fromStdString(p.label),
                               QString::fromStdString(FormatFixed(p.frequency, 12, 4)),
                               QString::fromStdString(FormatFixed(p.amplitude, 12, 3))};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      QFont font = item->font();
      // Style 0 is bold, 1 bold italic, 3 italic, and other values stay plain.
      font.setBold(p.style == 0 || p.style == 1);
      font.setItalic(p.style == 1 || p.style == 3);
      item->setFont(font);
      if (c == 0) item->setForeground(rows[static_cast<size_t>(i)].plane == kPlaneX ? Qt::blue : Qt::red);
      // The table takes ownership of the item and deletes the one it replaces, so nothing has to
      // be freed here.
      resgrid_->setItem(i, c, item);
    }
  }
  DrawSpectrum(*specX_, kPlaneX, s, Turns(), fft_.threshold, fft_.relativeFilter, setup_->TuneX());
  DrawSpectrum(*specY_, kPlaneY, s, Turns(), fft_.threshold, fft_.relativeFilter, setup_->TuneY());
}

// Takes over the FFT fields, then filters the existing run again without tracking. During a job
// the new values are stored but the refilter is skipped, because run_ may be in use by the worker.
void Ttrackp::UpdateFft() {
  fft_.tuneRange = Value(editune_);
  fft_.tolerance = Value(edipident_);
  // Keeps the threshold above zero: an entry of 0, a negative one or unreadable text becomes
  // 1e-20, which is then shown in the field.
  fft_.threshold = std::max(Value(edidisplay_), 1e-20);
  edidisplay_->SetValue(fft_.threshold);
  fft_.relativeFilter = Value(edirelf_);
  paramPanel_->hide();
  if (analysed_ && !Busy()) {
    run_.Refilter(Turns(), fft_, setup_->TuneX(), setup_->TuneY(), setup_->Periods(), lines_);
    ShowResults();
  }
}

// Collects the inputs in an options object that the thread holds as its own copy, so edits made
// during the scan do not reach it. RedrawFrames also disables "more", which is why that button is
// not listed below.
void Ttrackp::StartAdts() {
  if (Busy()) return;
  AdtsOptions options;
  // Rounded to the nearest whole number and at least 1: 49.6 gives 50, while 0 or unreadable text
  // gives 1.
  options.steps = std::max(1, static_cast<int>(std::lround(Value(ediSteps_))));
  options.turns = Turns();
  options.fft = fft_;
  options.elementApertures = cbxElaper_->isChecked();
  options.aperxMm = aperx_;
  options.aperyMm = apery_;
  options.analytic = analytic_;
  RedrawFrames();
  break_ = false;
  butrun_->setEnabled(false);
  butTush_->setEnabled(false);
  worker_ = std::thread([this, options] {
    AdtsResult result = RunAdtsScan(
        *setup_, options, &break_,
        [this](const AdtsStep& step) {
          // The text and start are copied out because the queued call runs after this callback has
          // returned. The start coordinates go into the entry fields in mm and mrad, so a later
          // "run" begins from the last step shown unless they are edited.
          const QString text = QString::fromStdString(AdtsProgressText(step));
          const Vector5 start = step.start;
          QMetaObject::invokeMethod(this, [this, text, start] {
            progress_->setText(text);
            edixini_->SetValue(start[0] * 1000.0);
            edipxini_->SetValue(start[1] * 1000.0);
            ediyini_->SetValue(start[2] * 1000.0);
            edipyini_->SetValue(start[3] * 1000.0);
          }, Qt::QueuedConnection);
        },
        [this](const AdtsStep& step) {
          // Lost steps are not sent to the tune diagram.
          if (step.lost || !tuneDiagram_.addPoint) return;
          QMetaObject::invokeMethod(this, [this, step] { tuneDiagram_.addPoint(step.series, step.tuneX, step.tuneY); },
                                    Qt::QueuedConnection);
        });
    // mutable lets the captured result be moved into adts_; in a const lambda the std::move would
    // fall back to a copy. adts_ is thus written in the window's thread alone.
    QMetaObject::invokeMethod(this, [this, result = std::move(result)]() mutable {
      adts_ = std::move(result);
      AdtsFinished();
    }, Qt::QueuedConnection);
  });
}

void Ttrackp::AdtsFinished() {
  JoinWorker();
  if (adts_.complete) DrawAdts(*figX_, *figY_, adts_, adtsMode_);
  progress_->clear();
  butrun_->setEnabled(true);
  butTush_->setEnabled(true);
  butexport_->setEnabled(true);
  buttxt_->setEnabled(true);
}

// A failed write is reported in the log and ends the call, so the message box appears only after
// success.
void Ttrackp::WriteAdtsText() {
  const std::string path = OpticsOutputBase(workspace_.lattice, "") + "_adts.txt";
  if (!WriteFileAtomically(path, AdtsText(adts_))) {
    workspace_.log.Log(0, "could not write " + path);
    return;
  }
  boxes_.Information(this, QString::fromStdString("Data saved to text file " + path));
}

// Both figures are opened as metafiles before the shared DrawAdts call, since that draws into the
// two together. The plot is drawn once more after both files are closed.
void Ttrackp::WriteAdtsPictures() {
  const std::string base = OpticsOutputBase(workspace_.lattice, "");
  figX_->BeginMetafile(3);
  figY_->BeginMetafile(3);
  DrawAdts(*figX_, *figY_, adts_, adtsMode_);
  figX_->EndMetafile(base + "_adts_x.wmf");
  figY_->EndMetafile(base + "_adts_y.wmf");
  DrawAdts(*figX_, *figY_, adts_, adtsMode_);
}

// Stores the settings the constructor reads, then closes. Closing the window in another way passes
// through closeEvent alone and leaves the stored settings as they were.
void Ttrackp::Exit() {
  SettingsStore& s = workspace_.settings;
  s.SetSetting("trackp/texp", comTurns_->currentIndex());
  s.SetSetting("trackp/delq", fft_.tuneRange);
  s.SetSetting("trackp/pid", fft_.tolerance);
  s.SetSetting("trackp/dthr", fft_.threshold);
  s.SetSetting("trackp/relf", fft_.relativeFilter);
  s.SetSetting("trackp/ntush", Value(ediSteps_));
  s.SetSetting("trackp/aperx", aperx_);
  s.SetSetting("trackp/apery", apery_);
  close();
}

// Skipped during a job, because new frames would wipe the turns already drawn.
void Ttrackp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!Busy()) RedrawFrames();
}

// Waits in the window's thread until the worker has seen the flag. This cannot deadlock, because
// the worker's calls are queued and do not wait for an answer. The final queued call may still
// arrive afterwards; its JoinWorker then finds nothing to join.
void Ttrackp::closeEvent(QCloseEvent* event) {
  break_ = true;
  JoinWorker();
  QWidget::closeEvent(event);
}

}  // namespace zan
