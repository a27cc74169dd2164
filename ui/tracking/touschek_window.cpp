/*
 * Shows the Touschek lifetime study of the lattice and tracks its momentum acceptance on a worker
 * thread. Open builds study_ from the settings and the lattice; until then painting, tracking and
 * exports do nothing. A committed input goes to the study through InputCommitted, and ShowResults
 * brings fields, messages, buttons and plot into line with it. StartTracking gives the worker its
 * own model, and the result comes back as a queued call to FinishTracking, which applies it to the
 * study. While tracking_ is set, the study is neither replaced nor given new inputs, so the result
 * meets the study it was started from.
 */
#include "ui/tracking/touschek_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/text/format.h"
#include "optics/output/optics_output.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/recording_canvas.h"
#include "tracking/touschek/touschek_files.h"
#include "ui/common/message_boxes.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {

// The picture file is the figure drawn at this multiple of its screen size.
constexpr int kMetafileFactor = 5;
// Lower limit for the stored window width, in pixels. The screen limit in Open is applied after it
// and wins on a narrower screen.
constexpr int kMinWidth = 800;

// The index is the plot choice itself: it goes to SetChoice, to the drawing and into the export's
// file name. The captions below must keep the same order.
constexpr std::array<const char*, kTouschekPlotCount> kChoiceNames{
    "rbbeta", "rbhcy", "rbsigma", "rbapr", "rbvol", "rbma", "rbzeta", "rbinvt", "rbinvtlog"};
// Qt takes a single ampersand in a caption as a shortcut mark, so the doubled one shows as "&".
constexpr std::array<const char*, kTouschekPlotCount> kChoiceCaptions{
    "Beta && Disp", "H-invariant", "Envelope", "Apertures", "Volume",
    "dp/p acceptance", "Zeta", "Loss rate", "Log loss rate"};

QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

// A lifetime without value (NaN) shows "-".
std::string HoursText(double hours) { return std::isfinite(hours) ? FormatFixed(hours, 15, 3) : "-"; }

}  // namespace

// The figure "fig": the study's picture at the window's plot choice and zoom.
class TouschekArea : public QWidget {
 public:
  explicit TouschekArea(TtrackT& owner) : QWidget(&owner), owner_(owner) {
    setObjectName(QStringLiteral("fig"));
    setMinimumSize(400, 300);
  }

  // Gathers what the plot needs from the window, for the screen as well as for ExportPlot, so that
  // a file shows the same choice and zoom. The study and the tests are passed by pointer: use the
  // picture at once and do not keep it across Open.
  TouschekPicture PictureOf() const {
    TouschekPicture picture;
    picture.study = owner_.study_.get();
    picture.choice = owner_.choice_;
    picture.zoom = owner_.zoom_;
    picture.tests = &owner_.tests_;
    return picture;
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    // A paint event can come before Open has made a study; the area then stays empty.
    if (owner_.study_ == nullptr) return;
    QPainter painter(this);
    QtCanvas canvas(painter);
    DrawTouschekPlot(canvas, width(), height(), 1, PictureOf());
  }

 private:
  TtrackT& owner_;
};

// Qt::Window gives it a frame of its own even with a parent. It starts hidden and is shown by
// Open.
TtrackT::TtrackT(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TtrackT"));
  setWindowTitle(QStringLiteral("Touschek tracking"));
  // Closing this window does not count when Qt decides whether the last window has gone and the
  // program should end.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  hide();
}

// The wait cursor belongs to the whole application, so it must be taken off here if the window is
// destroyed in the middle of a tracking. tracking_ is still set then, because the queued
// FinishTracking has not run.
TtrackT::~TtrackT() {
  StopWorker();
  if (tracking_) QApplication::restoreOverrideCursor();
}

void TtrackT::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  panin_ = new QGroupBox(this);
  panin_->setObjectName(QStringLiteral("panin"));
  auto* in = new QGridLayout(panin_);
  // Inputs are numbered from 1 in object names and study calls but stored from 0, hence k - 1 for
  // arrays and grid rows. The same holds for the outputs below.
  for (int k = 1; k <= kTouschekInputCount; ++k) {
    const TouschekFieldInfo& info = kTouschekInputs[static_cast<size_t>(k - 1)];
    auto* label = new QLabel(ToQt(info.label), panin_);
    label->setObjectName(QStringLiteral("labin_%1").arg(k));
    auto* edit = new NumericEdit(boxes_, [k](double v) { return TouschekInputText(k, v); }, panin_);
    edit->setObjectName(QStringLiteral("edin_%1").arg(k));
    edit->setFixedWidth(90);
    // k is captured by value, so each field reports its own number to the one handler.
    connect(edit, &NumericEdit::Committed, this, [this, k](double v) { InputCommitted(k, v); });
    in->addWidget(label, k - 1, 0);
    in->addWidget(edit, k - 1, 1);
    inputs_[static_cast<size_t>(k - 1)] = edit;
  }
  left->addWidget(panin_);
  panot_ = new QGroupBox(this);
  panot_->setObjectName(QStringLiteral("panot"));
  auto* out = new QGridLayout(panot_);
  for (int k = 1; k <= kTouschekOutputCount; ++k) {
    auto* label = new QLabel(ToQt(kTouschekOutputs[static_cast<size_t>(k - 1)].label), panot_);
    label->setObjectName(QStringLiteral("labot_%1").arg(k));
    const TouschekOutputInfo& info = kTouschekOutputs[static_cast<size_t>(k - 1)];
    auto* field = new NumericEdit(
        boxes_, [info](double v) { return FormatFixed(v, info.precision, info.decimals); }, panot_);
    field->setObjectName(QStringLiteral("edot_%1").arg(k));
    // The outputs use the same field type for its number format but are disabled, so they can only
    // be read.
    field->setEnabled(false);
    field->setFixedWidth(90);
    out->addWidget(label, k - 1, 0);
    out->addWidget(field, k - 1, 1);
    outputs_[static_cast<size_t>(k - 1)] = field;
  }
  labtlin_ = new QLabel(QStringLiteral("-"), panot_);
  labtlin_->setObjectName(QStringLiteral("labtlin"));
  labdyn_ = new QLabel(QStringLiteral("-"), panot_);
  labdyn_->setObjectName(QStringLiteral("labdyn"));
  // The output loop filled rows 0 to kTouschekOutputCount - 1, so the two lifetimes take the next
  // two rows.
  out->addWidget(new QLabel(QStringLiteral("T linear [h]"), panot_), kTouschekOutputCount, 0);
  out->addWidget(labtlin_, kTouschekOutputCount, 1);
  out->addWidget(new QLabel(QStringLiteral("T dynamic [h]"), panot_), kTouschekOutputCount + 1, 0);
  out->addWidget(labdyn_, kTouschekOutputCount + 1, 1);
  left->addWidget(panot_);
  // Why there are no results (no periodic solution, no RF bucket), or the formulas' limits.
  labmsg_ = new QLabel(this);
  labmsg_->setObjectName(QStringLiteral("labmsg"));
  labmsg_->setWordWrap(true);
  // Held to the panel's width, a long message wraps instead of pushing the column wider.
  labmsg_->setMaximumWidth(panot_->sizeHint().width());
  left->addWidget(labmsg_);
  left->addStretch();
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  // The area has to exist before the first radio button is checked below, since that calls
  // SetChoice, which updates it.
  area_ = new TouschekArea(*this);
  right->addWidget(area_, 1);
  auto* bottom = new QHBoxLayout;
  rgshow_ = new QGroupBox(QStringLiteral(" Plot "), this);
  rgshow_->setObjectName(QStringLiteral("rgshow"));
  auto* radios = new QGridLayout(rgshow_);
  for (int k = 0; k < kTouschekPlotCount; ++k) {
    auto* rb = new QRadioButton(QString::fromLatin1(kChoiceCaptions[static_cast<size_t>(k)]), rgshow_);
    rb->setObjectName(QString::fromLatin1(kChoiceNames[static_cast<size_t>(k)]));
    radios->addWidget(rb, k / 3, k % 3);
    choices_[static_cast<size_t>(k)] = rb;
    connect(rb, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) SetChoice(k);
    });
  }
  // Goes through toggled to SetChoice(0), so button and choice_ agree from the start.
  choices_[0]->setChecked(true);
  bottom->addWidget(rgshow_);
  auto* zoom = new QHBoxLayout;
  const std::array<std::pair<const char*, const char*>, 4> zooms{
      {{"butplotleft", "<"}, {"butplotzomin", "(+)"}, {"butplotzomot", "(-)"}, {"butplotright", ">"}}};
  // The position in zooms is the tag that ApplyZoom receives: 0 moves left, 1 zooms in, 2 zooms
  // out and 3 moves right.
  for (int tag = 0; tag < 4; ++tag) {
    QPushButton* b = MakeButton(this, zooms[static_cast<size_t>(tag)].first, zooms[static_cast<size_t>(tag)].second);
    b->setFixedWidth(40);
    zoom->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, tag] {
      if (study_ == nullptr) return;
      zoom_ = ApplyZoom(zoom_, tag, study_->Inputs()[kTouschekDs], study_->PeriodLength());
      area_->update();
    });
  }
  auto* buttons = new QGridLayout;
  buttons->addLayout(zoom, 0, 0, 1, 2);
  butt_ = MakeButton(this, "butt", "Track");
  buttS_ = MakeButton(this, "butt_S", "Track Sync");
  butbreak_ = MakeButton(this, "butbreak", "Break");
  butbreak_->setEnabled(false);
  QPushButton* meta = MakeButton(this, "butmeta", "Export Plot");
  QPushButton* file = MakeButton(this, "Butfile", "Exp.Data");
  QPushButton* zap = MakeButton(this, "butzap", "ZAPLAT");
  // The three exports are kept together because they are enabled and disabled as a group.
  exports_ = {meta, file, zap};
  butex_ = MakeButton(this, "butex", "Exit");
  const std::array<QPushButton*, 7> all{butt_, buttS_, butbreak_, meta, file, zap, butex_};
  // Two buttons per row below the zoom row: "Track" (i = 0) goes to row 1, column 0, and "Exit" (i
  // = 6) to row 4, column 0.
  for (size_t i = 0; i < all.size(); ++i) buttons->addWidget(all[i], 1 + static_cast<int>(i) / 2, static_cast<int>(i) % 2);
  bottom->addLayout(buttons);
  right->addLayout(bottom);
  layout->addLayout(right, 1);

  connect(butt_, &QPushButton::clicked, this, [this] { StartTracking(false); });
  connect(buttS_, &QPushButton::clicked, this, [this] { StartTracking(true); });
  connect(butbreak_, &QPushButton::clicked, this, &TtrackT::Break);
  connect(meta, &QPushButton::clicked, this, [this] { ExportPlot(); });
  connect(file, &QPushButton::clicked, this, [this] { ExportData(); });
  connect(zap, &QPushButton::clicked, this, [this] { ExportZaplat(); });
  connect(butex_, &QPushButton::clicked, this, &TtrackT::Exit);
}

void TtrackT::Open() {
  // A running tracking will hand its result to study_, so the study must not be replaced now.
  if (tracking_) return;
  const TouschekInputs inputs = TouschekInputsFromSettings(workspace_.settings, workspace_.lattice.glob.energy);
  study_ = std::make_unique<TouschekStudy>(workspace_.lattice, inputs);
  if (const std::string failure = study_->Failure(); !failure.empty()) workspace_.log.Log(kLogWarning, failure);
  // Tests and zoom belong to the previous study; the zoom starts again at the full period of the
  // new one.
  tests_.clear();
  zoom_ = FullZoom(study_->PeriodLength());
  for (int k = 1; k <= kTouschekInputCount; ++k) inputs_[static_cast<size_t>(k - 1)]->SetValue(study_->Inputs()[k]);
  // Must be reset by hand, because ShowResults leaves the last text of "T dynamic" in place while
  // there is no new value.
  labdyn_->setText(QStringLiteral("-"));
  ShowResults();
  const double wanted = workspace_.settings.GetSetting("trackt/wid");
  // A stored 300 becomes 800; a stored 1200 on a screen with 1024 available pixels becomes 1014.
  int width = std::max(static_cast<int>(wanted), kMinWidth);
  if (const QScreen* screen = QApplication::primaryScreen()) width = std::min(width, screen->availableGeometry().width() - 10);
  resize(width, std::max(height(), 700));
  show();
  raise();
}

void TtrackT::InputCommitted(int k, double value) {
  if (study_ == nullptr || tracking_) return;
  const bool ds = k == kTouschekDs;
  // SetInput's answer decides whether the results are shown again. The field is rewritten in
  // either case, so a value that was not taken does not stay on display.
  if (study_->SetInput(k, value)) {
    if (ds) {
      // The zoom steps are worked out from kTouschekDs, so a new value starts again from the full
      // view, and the tests of the last tracking are dropped.
      zoom_ = FullZoom(study_->PeriodLength());
      tests_.clear();
    }
    ShowResults();
  }
  // The field shows the value taken (clamped), and the bunches may have followed the harmonic number.
  inputs_[static_cast<size_t>(k - 1)]->SetValue(study_->Inputs()[k]);
  inputs_[kTouschekBunches - 1]->SetValue(study_->Inputs()[kTouschekBunches]);
}

// Needs a study. With a failure the outputs and both lifetimes show "-" and the reason stands in
// red; otherwise any warnings stand in orange, one to a line. A single output that is not finite
// shows "-" without affecting the others.
void TtrackT::ShowResults() {
  const std::string failure = study_->Failure();
  const auto values = study_->Outputs();
  for (size_t i = 0; i < values.size(); ++i) {
    if (failure.empty() && std::isfinite(values[i])) {
      outputs_[i]->SetValue(values[i]);
    } else {
      outputs_[i]->setText(QStringLiteral("-"));
    }
  }
  labtlin_->setText(failure.empty() ? ToQt(HoursText(study_->Lifetimes().totalLinearHours)) : QStringLiteral("-"));
  // "T dynamic" keeps its last text until a tracking gives a new one.
  if (study_->DynamicValid() && study_->Lifetimes().totalDynamicHours) {
    labdyn_->setText(ToQt(HoursText(*study_->Lifetimes().totalDynamicHours)));
  }
  if (!failure.empty()) {
    // Comes after the dynamic lifetime is set, so a failure also clears a text kept from an
    // earlier tracking.
    labdyn_->setText(QStringLiteral("-"));
    labmsg_->setStyleSheet(QStringLiteral("color: red"));
    labmsg_->setText(ToQt(failure));
  } else {
    std::string text;
    for (const std::string& w : study_->Warnings()) text += (text.empty() ? "" : "\n") + w;
    labmsg_->setStyleSheet(QStringLiteral("color: darkorange"));
    labmsg_->setText(ToQt(text));
  }
  // Tracking and exports need a study without failure and no run in progress, so callers must have
  // tracking_ up to date before they come here.
  for (QPushButton* b : {butt_, buttS_}) b->setEnabled(failure.empty() && !tracking_);
  for (QPushButton* b : exports_) b->setEnabled(failure.empty() && !tracking_);
  area_->update();
}

void TtrackT::SetChoice(int choice) {
  choice_ = choice;
  // Called from code, as by StartTracking, this checks the matching button, whose signal calls
  // SetChoice once more. The second call finds the button checked and goes no further.
  if (!choices_[static_cast<size_t>(choice)]->isChecked()) choices_[static_cast<size_t>(choice)]->setChecked(true);
  area_->update();
}

// Locks everything that could change the inputs or the plot choice during a run and leaves Break
// as the way out. Qt keeps override cursors on a stack, so a call with true needs a later one with
// false to bring the normal cursor back.
void TtrackT::SetTrackingControls(bool tracking) {
  for (QPushButton* b : {butt_, buttS_, butex_}) b->setEnabled(!tracking);
  for (QPushButton* b : exports_) b->setEnabled(!tracking);
  rgshow_->setEnabled(!tracking);
  panin_->setEnabled(!tracking);
  butbreak_->setEnabled(tracking);
  if (tracking) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TtrackT::StartTracking(bool synchronous) {
  if (study_ == nullptr || tracking_ || !study_->Failure().empty()) return;
  // Joins the thread of an earlier run. It also sets stop_, so the flag must be cleared after this
  // call, or the new tracking would stop at once.
  StopWorker();
  tracking_ = true;
  stop_ = false;
  tests_.clear();
  SetTrackingControls(true);
  // Turns to the acceptance plot, whose tests are about to be collected. The radio buttons are
  // already disabled, but that does not keep code from checking them.
  SetChoice(kTouschekPlotAcceptance);
  // The worker tracks on its own copy of the lattice.
  worker_ = std::jthread([this, model = study_->Model(), search = study_->Search(synchronous)] {
    ParallelOptions options;
    options.stop = &stop_;
    // Called off the window's thread, so the title change is queued. An update that arrives when
    // tracking_ is already cleared is dropped and cannot overwrite the plain title.
    options.progress = [this](int done, int total) {
      QMetaObject::invokeMethod(this, [this, done, total] {
        if (tracking_) setWindowTitle(QStringLiteral("Touschek tracking - %1 / %2 samples").arg(done).arg(total));
      }, Qt::QueuedConnection);
    };
    AcceptanceResult result = TrackMomentumAcceptance(model, search, options);
    // The result is moved into the queued call, so study_ and tests_ are changed on the window's
    // thread only.
    QMetaObject::invokeMethod(this, [this, r = std::move(result)]() mutable { FinishTracking(std::move(r)); },
                              Qt::QueuedConnection);
  });
}

// Also receives the result of a run ended by Break; whether there is a dynamic lifetime to show is
// then up to the study's DynamicValid. The result's lists of tests are joined into the one list
// that the plot draws.
void TtrackT::FinishTracking(AcceptanceResult result) {
  for (const std::vector<AcceptanceTest>& tests : result.tests) tests_.insert(tests_.end(), tests.begin(), tests.end());
  study_->ApplyAcceptance(result);
  // Cleared before ShowResults, which would otherwise leave the buttons disabled. ShowResults also
  // follows SetTrackingControls, because that enables the buttons without asking whether the study
  // failed.
  tracking_ = false;
  setWindowTitle(QStringLiteral("Touschek tracking"));
  SetTrackingControls(false);
  ShowResults();
  emit TrackingFinished();
}

// Only asks for the end and returns at once. The controls stay locked until FinishTracking has
// taken in the result.
void TtrackT::Break() { stop_ = true; }

// Blocks until the thread has ended; with none started it only sets the flag. The worker's calls
// are queued, so it never waits for this thread in turn.
void TtrackT::StopWorker() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void TtrackT::Exit() {
  // The button is disabled during a run, and this guards calls from elsewhere. Inputs and width
  // are stored before close, which leads on to closeEvent.
  if (tracking_) return;
  if (study_ != nullptr) StoreTouschekInputs(study_->Inputs(), workspace_.settings);
  workspace_.settings.SetSetting("trackt/wid", width());
  close();
}

void TtrackT::closeEvent(QCloseEvent* event) {
  // The window frame can close the window in the middle of a run, so the worker is stopped and
  // joined before the controls are released.
  Break();
  StopWorker();
  if (tracking_) {
    tracking_ = false;
    SetTrackingControls(false);
  }
  event->accept();
}

std::string TtrackT::BaseName() const { return OpticsOutputBase(workspace_.lattice, std::string()); }

bool TtrackT::WriteText(const std::string& path, const std::string& text) {
  // Binary mode writes the line ends just as the text has them.
  std::ofstream file(std::filesystem::path(path), std::ios::binary);
  file << text;
  // The stream buffers its output, so a full disk may show only at the flush. A file that could
  // not be opened fails here too, so one test covers both.
  if (!file.flush()) {
    workspace_.log.Log(kLogPlain, "could not write " + path);
    return false;
  }
  boxes_.Information(this, ToQt("Data saved to text file " + path));
  return true;
}

std::string TtrackT::ExportPlot() {
  if (study_ == nullptr) return {};
  const std::string path = BaseName() + "_touschek_" + std::to_string(choice_) + ".wmf";
  // The plot is recorded first and then written in the picture formats, with text measured by Qt
  // as there is no painter here.
  RecordingCanvas recording(QtTextMeasure());
  DrawTouschekPlot(recording, area_->width(), area_->height(), kMetafileFactor, area_->PictureOf());
  // The size must use the same factor as the drawing above: an area of 800 x 500 gives a picture
  // of 4000 x 2500.
  const ExportResult result = ExportMetafileSet(
      RecordedPicture{recording, area_->width() * kMetafileFactor, area_->height() * kMetafileFactor, kMetafileFactor},
      path);
  for (const std::string& failed : result.failed) workspace_.log.Log(kLogPlain, "could not write " + failed);
  if (result.ok()) workspace_.log.Log(kLogPlain, "Picture saved to Metafile " + path);
  // The path is returned only if the whole set was written; an empty string tells the caller that
  // it failed or that there is no study.
  return result.ok() ? path : std::string();
}

std::string TtrackT::ExportData() {
  if (study_ == nullptr) return {};
  const std::string path = BaseName() + "_touschek.txt";
  return WriteText(path, TouschekTableText(*study_)) ? path : std::string();
}

std::string TtrackT::ExportZaplat() {
  if (study_ == nullptr) return {};
  const std::string path = BaseName() + "_zaplat.dat";
  // Directory and name are joined as they stand, so workingDirectory has to end with its
  // separator.
  const std::string lattice = workspace_.lattice.workingDirectory + workspace_.lattice.latticeFileName;
  return WriteText(path, ZaplatText(*study_, lattice)) ? path : std::string();
}

}  // namespace zan
