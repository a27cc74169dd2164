/*
 * Connects the widgets of the sextupole window to desk_, which holds the design. A user action
 * calls the desk, mostly with the workspace lattice, and then ShowAll, which reads everything
 * back, so the widgets show what the desk accepted. An optimisation works on copies in a worker
 * thread and reaches the window only through queued calls to ShowProgress and FinishRun. While
 * running_ is set the editing controls are off, and only FinishRun brings the strengths back into
 * the desk. Setting a check box from code needs a signal blocker, or its handler would call the
 * desk again.
 */
#include "ui/sextupoles/chroma_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "core/text/format.h"
#include "nonlinear/smatrix_file.h"
#include "optics/view/strength_import.h"
#include "ui/sextupoles/chroma_ham_line.h"
#include "ui/sextupoles/chroma_sex_line.h"
#include "ui/sextupoles/chroma_vector_plot.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/numeric_label.h"
#include "ui/common/qt_text.h"
#include "ui/common/strength_file_dialog.h"
#include "ui/common/window_placement.h"

namespace zan {

namespace {

constexpr std::uint32_t kOrange = 0xFFCC00;
constexpr std::uint32_t kHighlight = 0x00CCFF;
constexpr std::uint32_t kOctupoleTint = 0xC4AA80;  // brown mixed half with white
constexpr std::uint32_t kOctupoleLine = 0x885500;
constexpr std::uint32_t kDecapoleLine = 0x008855;
constexpr std::uint32_t kBlack = 0x000000, kGreen = 0x008000, kRed = 0xFF0000;
constexpr std::uint32_t kMagenta = 0xFF00FF, kBlue = 0x0000FF;
constexpr int kOctupoleTermBoxes = 13;  // terms 10..22
// Minimum time between two progress reports, so that a fast optimiser does not flood the event
// queue of the window.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// The order is a contract with the values array in Open, which is filled by position. A new field
// needs its entry at the same place there.
enum Field { kRangeS, kStepS, kRangeO, kStepO, kRangeD, kStepD, k2Jx, k2Jy, kDpp, kRfac, kMinAmp, kPeriods, kFieldCount };

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// The copies an optimiser run works on, so that the window stays responsive meanwhile.
struct OptimizerRun {
  ChromModel chrom;
  LatticeModel model;
  OctupoleSvd octupoles;
  SextupoleDesign design;
  double kmax = 0.0;
  int periods = 1;  // of the working point
  TermScaleSettings scaling;
  // Written by the worker as its last step and read by FinishRun, which joins the worker first.
  OptimizerResult result;
};

TChroma::TChroma(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
                 TuneDiagramInput* diagram, std::function<void()> closeDiagram, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      boxes_(boxes),
      dialogs_(dialogs),
      confirm_(confirm),
      diagram_(diagram),
      closeDiagram_(std::move(closeDiagram)) {
  setObjectName(QStringLiteral("TChroma"));
  setWindowTitle(QStringLiteral("Chroma"));
  BuildControls();
  vectorPlot_ = new TSVectorPlot(desk_, this);
  resize(1000, 700);  // shrunk to the screen when it opens
}

// The worker is a jthread and joins when it is destroyed, so the abort flag is raised first to
// shorten that wait.
TChroma::~TChroma() { Break(); }

// The flag is cleared only when a run is started here, so a Break is kept whenever it comes:
// before the worker has begun, during a line search, or at the very end.
void TChroma::Break() { control_.aborted = true; }

void TChroma::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  header_ = new QWidget(this);
  auto* head = new QGridLayout(header_);
  head->setContentsMargins(0, 0, 0, 0);
  // Creates a header field and registers it under its Field index. Whichever field is committed,
  // ReadFields reads all of them again.
  const auto field = [&](Field f, const char* name, auto format) {
    auto* e = new NumericEdit(boxes_, format, header_);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(80);
    fields_[f] = e;
    connect(e, &NumericEdit::Committed, this, [this] { ReadFields(); });
    return e;
  };
  const auto integer = [](double v) { return FormatFixed(v, 6, 0); };
  head->addWidget(new QLabel(QString::fromUtf8("Scaling [mm mrad, %\u00a8] :  "), header_), 0, 0);
  head->addWidget(new QLabel(QStringLiteral("2Jx"), header_), 0, 1);
  head->addWidget(field(k2Jx, "Ed2Jx", integer), 0, 2);
  head->addWidget(new QLabel(QStringLiteral("2Jy"), header_), 0, 3);
  head->addWidget(field(k2Jy, "Ed2Jy", integer), 0, 4);
  head->addWidget(new QLabel(QStringLiteral("dp/p"), header_), 0, 5);
  head->addWidget(field(kDpp, "Eddpp", integer), 0, 6);
  head->addWidget(new QLabel(QStringLiteral("[Res] x10^"), header_), 0, 7);
  head->addWidget(field(kRfac, "edfac", integer), 0, 8);
  head->addWidget(new QLabel(QStringLiteral("periods"), header_), 0, 9);
  head->addWidget(field(kPeriods, "edper", integer), 0, 10);
  head->addWidget(new QLabel(QStringLiteral("Minimizer ini.step"), header_), 0, 11);
  head->addWidget(field(kMinAmp, "EdMinAmp", [](double v) { return FormatFixed(v, 5, 3); }), 0, 12);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Penalty"), header_));
  penalty_ = new NumericLabel([](double v) { return FormatExponent(v, 3, 2); }, header_);
  penalty_->setObjectName(QStringLiteral("LabPen"));
  penalty_->setMinimumWidth(90);
  row->addWidget(penalty_);
  start_ = Button(header_, "ButMin", "Start");
  select_ = Button(header_, "butselect", "select");
  phase_ = Button(header_, "butphase", "vec");
  smatrix_ = Button(header_, "butsmat", "Smatrix");
  load_ = Button(header_, "ButLoad", "load ");
  for (QPushButton* b : {start_, select_, phase_, smatrix_, load_}) row->addWidget(b);
  constexpr const char* kOptionNames[4] = {"Check2Q", "CheckQxx", "CheckCr2", "CheckOct"};
  constexpr const char* kOptionCaptions[4] = {"2Q", "Qxx", "Cr2", "Oct"};
  for (size_t i = 0; i < 4; ++i) {
    options_[i] = new QCheckBox(QString::fromLatin1(kOptionCaptions[i]), header_);
    options_[i]->setObjectName(QString::fromLatin1(kOptionNames[i]));
    row->addWidget(options_[i]);
    connect(options_[i], &QCheckBox::toggled, this, [this] {
      // All four options are passed at each toggle, so the boxes must agree with the desk before a
      // user can click one; Open sees to that.
      desk_.SetOptions(workspace_.lattice, options_[0]->isChecked(), options_[1]->isChecked(),
                       options_[2]->isChecked(), options_[3]->isChecked());
      ShowAll();
    });
  }
  row->addStretch();
  exit_ = Button(header_, "ButEx", "Exit");
  row->addWidget(exit_);
  head->addLayout(row, 1, 0, 1, 13);
  layout->addWidget(header_);

  auto* body = new QHBoxLayout;
  termPanel_ = new QWidget(this);
  auto* termLayout = new QVBoxLayout(termPanel_);
  termLayout->setContentsMargins(0, 0, 0, 0);
  termLayout->setSpacing(0);
  for (int t = 0; t < kChromTermCount; ++t) {
    auto* line = new TCHam(boxes_, t, termPanel_);
    terms_[static_cast<size_t>(t)] = line;
    termLayout->addWidget(line);
    // The refresh follows unconditionally, so the line ends up with the weight the desk holds, not
    // with what was typed.
    connect(line, &TCHam::WeightRequested, this, [this, t](double w) {
      desk_.SetWeight(workspace_.lattice, t, w);
      ShowAll();
    });
    connect(line, &TCHam::TargetRequested, this, [this, t](double target) {
      // When SetTarget returns false nothing is redrawn.
      if (desk_.SetTarget(workspace_.lattice, t, target)) ShowAll();
    });
  }
  termLayout->addStretch();
  body->addWidget(termPanel_, 6);

  auto* right = new QVBoxLayout;
  auto* limits = new QGridLayout;
  const auto limit = [&](Field f, const char* name, const char* caption, int r, int c, int decimals) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    // The label is named after its field, "lab" plus "EdRangeO" for example. BuildMagnetLines
    // finds both by these names to hide them, so a renamed field must be renamed there too.
    label->setObjectName(QStringLiteral("lab") + QString::fromLatin1(name));
    auto* e = new NumericEdit(boxes_, [decimals](double v) { return FormatFixed(v, 5, decimals); }, this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(70);
    fields_[f] = e;
    connect(e, &NumericEdit::Committed, this, [this] { ReadFields(); });
    limits->addWidget(label, r, c);
    limits->addWidget(e, r, c + 1);
  };
  limit(kRangeS, "EdRangeS", "max | B3L |", 0, 0, 1);
  limit(kStepS, "EdStepS", "step B3L", 0, 2, 3);
  limit(kRangeO, "EdRangeO", "max | B4L |", 1, 0, 0);
  limit(kStepO, "EdStepO", "step B4L", 1, 2, 2);
  limit(kRangeD, "EdRangeD", "max | B5L |", 2, 0, 0);
  limit(kStepD, "EdStepD", "step B5L", 2, 2, 0);
  right->addLayout(limits);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  magnetPanel_ = new QWidget(scroll);
  magnetLayout_ = new QVBoxLayout(magnetPanel_);
  magnetLayout_->setContentsMargins(0, 0, 0, 0);
  magnetLayout_->setSpacing(1);
  // This stretch stays the last item of the layout; magnet rows are inserted in front of it.
  magnetLayout_->addStretch();
  scroll->setWidget(magnetPanel_);
  right->addWidget(scroll, 1);

  octupolePanel_ = new QWidget(this);
  octupolePanel_->setObjectName(QStringLiteral("panOsvd"));
  auto* osvd = new QGridLayout(octupolePanel_);
  osvd->addWidget(Label(octupolePanel_, "LabO", "O"), 0, 0);
  for (int b = 0; b < kOctupoleTermBoxes; ++b) {
    auto* box = new QCheckBox(QString::number(kTermChrom2X + b), octupolePanel_);
    box->setObjectName(QStringLiteral("cocham_%1").arg(b));
    octupoleBoxes_.push_back(box);
    // Seven boxes per row: b = 0 to 6 fill grid row 1 and b = 7 to 12 row 2, which leaves row 3 to
    // the buttons. Box b = 9 carries term 19 and sits in row 2, column 2.
    osvd->addWidget(box, 1 + b / 7, b % 7);
    connect(box, &QCheckBox::toggled, this, &TChroma::OctupoleTermsTicked);
  }
  condition_ = Label(octupolePanel_, "labOsvdCon", "  Condition  ");
  condition_->setMinimumWidth(95);
  kept_ = Label(octupolePanel_, "labOsvdNw", "Nweight");
  svd_ = Button(octupolePanel_, "butOsvdDo", "SVD");
  fewer_ = Button(octupolePanel_, "butOsvdNm", "-");
  more_ = Button(octupolePanel_, "ButOsvdNp", "+");
  automatic_ = new QCheckBox(QStringLiteral("auto"), octupolePanel_);
  automatic_->setObjectName(QStringLiteral("chkOsvdAuto"));
  undo_ = Button(octupolePanel_, "ButOsvdUndo", "undo");
  auto* osvdRow = new QHBoxLayout;
  for (QPushButton* b : {svd_, fewer_, more_, undo_}) b->setMaximumWidth(b == svd_ || b == undo_ ? 50 : 28);
  for (QWidget* w : std::initializer_list<QWidget*>{condition_, kept_, svd_, fewer_, more_, automatic_, undo_}) {
    osvdRow->addWidget(w);
  }
  osvd->addLayout(osvdRow, 3, 0, 1, 7);
  right->addWidget(octupolePanel_);

  auto* path = new QHBoxLayout;
  path->addWidget(Label(this, "labpath", "Path [m]"));
  constexpr const char* kPathNames[3] = {"laba1L", "laba2L", "laba3l"};
  constexpr const char* kPathCaptions[3] = {"a1L=", "a2L=", "a3L="};
  for (size_t i = 0; i < 3; ++i) {
    path->addWidget(new QLabel(QString::fromLatin1(kPathCaptions[i]), this));
    path_[i] = new NumericLabel([](double v) { return FormatExponent(v, 3, 2); }, this);
    path_[i]->setObjectName(QString::fromLatin1(kPathNames[i]));
    path->addWidget(path_[i]);
  }
  right->addLayout(path);
  body->addLayout(right, 4);
  layout->addLayout(body, 1);

  connect(start_, &QPushButton::clicked, this, &TChroma::StartClick);
  connect(select_, &QPushButton::clicked, this, &TChroma::SelectClick);
  connect(phase_, &QPushButton::clicked, this, [this] {
    // The mode is read from the desk and flipped, and the caption then names the mode now in
    // force, not the one the next click would bring.
    const bool vector = !desk_.Chrom().options.vectorSum;
    desk_.SetVectorSum(vector);
    phase_->setText(vector ? QStringLiteral("vec") : QStringLiteral("abs"));
    ShowAll();
  });
  connect(smatrix_, &QPushButton::clicked, this, &TChroma::SmatrixClick);
  connect(load_, &QPushButton::clicked, this, &TChroma::LoadClick);
  connect(exit_, &QPushButton::clicked, this, &TChroma::ExitClick);
  connect(svd_, &QPushButton::clicked, this, [this] {
    desk_.CorrectOctupoles(workspace_.lattice);
    ShowAll();
  });
  connect(undo_, &QPushButton::clicked, this, [this] {
    desk_.UndoOctupoles(workspace_.lattice);
    ShowAll();
  });
  connect(fewer_, &QPushButton::clicked, this, [this] {
    // The argument counts values to drop, so "-" passes 1 and "+" passes -1 to take one back.
    desk_.DropSingularValues(1);
    ShowOctupolePanel();
  });
  connect(more_, &QPushButton::clicked, this, [this] {
    desk_.DropSingularValues(-1);
    ShowOctupolePanel();
  });
  connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
    desk_.SetAutomatic(workspace_.lattice, on);
    ShowAll();
  });
}

void TChroma::Open() {
  // Opening again would reload the desk under a run whose result FinishRun still has to store
  // there, so the window is only brought to the front.
  if (Optimizing()) {
    raise();
    return;
  }
  LatticeModel& model = workspace_.lattice;
  // The load button appears only if the directory for strength files exists at the time of
  // opening.
  load_->setVisible(std::filesystem::is_directory(StrengthImportDirectory(model)));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  desk_.Open(model, workspace_.settings, workspace_.log, &workspace_.diag);
  QApplication::restoreOverrideCursor();
  const ChromOptions& o = desk_.Chrom().options;
  // Same order as options_: 2Q, Qxx, Cr2, Oct.
  const bool on[4] = {o.inc2q, o.incqxx, o.inccr2, o.incoct};
  for (size_t i = 0; i < 4; ++i) {
    // Unblocked, the first setChecked would send SetOptions the new state of one box together with
    // the old states of the others.
    const QSignalBlocker block(options_[i]);
    options_[i]->setChecked(on[i]);
  }
  const DeskLimits& l = desk_.Limits();
  const TermScaleSettings& s = desk_.Scaling();
  // Listed in the order of enum Field; kPeriods, the last one, comes from the chromatic model and
  // not from the limits or the scaling.
  const double values[kFieldCount] = {l.kmax, l.kstp, l.omax, l.ostp, l.dmax, l.dstp, s.twoJx,
                                      s.twoJy, s.dpp,  s.rfac, l.mamp, static_cast<double>(desk_.Chrom().periods)};
  for (int f = 0; f < kFieldCount; ++f) fields_[f]->SetValue(values[f]);
  for (int t = 0; t < kChromTermCount; ++t) {
    terms_[static_cast<size_t>(t)]->ShowTarget(o.targets[static_cast<size_t>(t)]);
  }
  selection_ = 0;
  BuildMagnetLines();
  BuildOctupolePanel();
  // The desk and the caption are set together, since the "vec" button later flips whatever the
  // desk holds.
  desk_.SetVectorSum(true);
  phase_->setText(QStringLiteral("vec"));
  if (diagram_ != nullptr) {
    // The working point is the unperturbed tune of the footprint; ShowAll then adds the curve and
    // points around it.
    const TuneFootprint f = desk_.Footprint();
    diagram_->SetWorkingPoint(f.qx, f.qy);
  }
  ShowAll();
  PlaceAtFirstOpening(*this, QPoint(0, 0));
  show();
  raise();
}

// Rebuilds one row per entry of desk_.Lines(). Afterwards magnets_, clipped_ and the desk's lines
// share one index, which the handlers below rely on. Must run after desk_.Open and before ShowAll.
void TChroma::BuildMagnetLines() {
  // The parent is the row widget, so deleting it removes the check box, the line and the layout
  // entry at once. The pointers in chromaBoxes_ dangle from here until the clear below.
  for (TCSex* line : magnets_) delete line->parentWidget();
  magnets_.clear();
  chromaBoxes_.clear();
  const ChromModel& chrom = desk_.Chrom();
  const LatticeModel& model = workspace_.lattice;
  const std::vector<MagnetLine>& lines = desk_.Lines();
  bool octupoles = false, decapoles = false;
  for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
    const MagnetLine& m = lines[static_cast<size_t>(l)];
    // l numbers the lines over all kinds, whereas m.index counts within the list of its own kind;
    // the two must not be mixed.
    const size_t i = static_cast<size_t>(m.index);
    int element = 0;
    std::uint32_t colour = 0;
    switch (m.kind) {
      case MagnetKind::kSextupole:
        element = chrom.families[i].element;
        colour = chrom.families[i].rgb;
        break;
      case MagnetKind::kOctupole:
        element = chrom.octupoles[i].element;
        colour = kOctupoleLine;
        octupoles = true;
        break;
      case MagnetKind::kDecapole:
        element = chrom.decapoles[i].element;
        colour = kDecapoleLine;
        decapoles = true;
        break;
    }
    auto* row = new QWidget(magnetPanel_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(row);
    box->setFixedWidth(20);
    if (m.kind == MagnetKind::kSextupole) {
      box->setObjectName(QStringLiteral("csel_%1").arg(m.index));
      box->setToolTip(QStringLiteral("chromaticity correction"));
      // ShowMagnetLines takes the position in chromaBoxes_ as the family index, so sextupole lines
      // have to come in family order without gaps.
      chromaBoxes_.push_back(box);
      connect(box, &QCheckBox::toggled, this, [this, f = m.index](bool ticked) { ChromaTicked(f, ticked); });
    } else {
      box->setEnabled(false);
      box->setVisible(false);
      QSizePolicy keep = box->sizePolicy();
      // The unused box keeps its width, so octupole and decapole lines start at the same x as the
      // sextupole lines.
      keep.setRetainSizeWhenHidden(true);
      box->setSizePolicy(keep);
    }
    rowLayout->addWidget(box);
    // The kind is passed as a number and sets the decimals of the line: three for a sextupole, one
    // for a decapole.
    auto* line = new TCSex(boxes_, static_cast<int>(m.kind), ToQt(model.latticeElements[static_cast<size_t>(element)].name),
                           colour, row);
    line->setObjectName(QStringLiteral("cs_%1").arg(l));
    line->SetStep(desk_.Step(l));
    line->SetReference(desk_.Reference(l));
    rowLayout->addWidget(line, 1);
    // count() - 1 is the place just before the closing stretch, so the rows keep the order of the
    // desk's lines.
    magnetLayout_->insertWidget(magnetLayout_->count() - 1, row);
    magnets_.push_back(line);
    // l is captured by value and stays valid as long as the row, because a new set of lines also
    // means new rows.
    connect(line, &TCSex::ValueRequested, this, [this, l](double v) { MagnetValueRequested(l, v); });
    connect(line, &TCSex::LockToggled, this, [this, l](bool locked) { MagnetLockToggled(l, locked); });
  }
  clipped_.assign(lines.size(), false);
  // Limits of a magnet kind that the lattice lacks are hidden along with their labels. The fields
  // still exist, and ReadFields still reads them.
  for (const char* name : {"EdRangeO", "EdStepO", "labEdRangeO", "labEdStepO"}) {
    findChild<QWidget*>(QString::fromLatin1(name))->setVisible(octupoles);
  }
  for (const char* name : {"EdRangeD", "EdStepD", "labEdRangeD", "labEdStepD"}) {
    findChild<QWidget*>(QString::fromLatin1(name))->setVisible(decapoles);
  }
  octupolePanel_->setVisible(octupoles);
}

// Clears the term ticks and "auto" silently. Otherwise each box would send a shrinking list of
// terms to the desk through OctupoleTermsTicked.
void TChroma::BuildOctupolePanel() {
  for (QCheckBox* box : octupoleBoxes_) {
    const QSignalBlocker block(box);
    box->setChecked(false);
  }
  const QSignalBlocker block(automatic_);
  automatic_->setChecked(false);
  ShowOctupolePanel();
}

void TChroma::ReadFields() {
  // Text that is not a number counts as 0.
  const auto value = [this](Field f) { return ParseNumber(ToStd(fields_[f]->text())).value_or(0.0); };
  // Starts from a copy of the current limits, so members without a field of their own keep their
  // values.
  DeskLimits l = desk_.Limits();
  l.kmax = value(kRangeS);
  l.kstp = value(kStepS);
  l.omax = value(kRangeO);
  l.ostp = value(kStepO);
  l.dmax = value(kRangeD);
  l.dstp = value(kStepD);
  l.mamp = value(kMinAmp);
  desk_.SetLimits(l);
  // The lines hold their own copy of the step, so a changed step must be handed to each of them.
  for (int m = 0; m < static_cast<int>(magnets_.size()); ++m) magnets_[static_cast<size_t>(m)]->SetStep(desk_.Step(m));
  const TermScaleSettings s{value(k2Jx), value(k2Jy), value(kDpp), value(kRfac)};
  const TermScaleSettings& old = desk_.Scaling();
  // The scaling is passed on only if one of its four values differs, since this function also runs
  // when an unrelated field is committed.
  if (s.twoJx != old.twoJx || s.twoJy != old.twoJy || s.dpp != old.dpp || s.rfac != old.rfac) {
    desk_.SetScaling(workspace_.lattice, s);
  }
  // A fraction is cut off and a negative number becomes 0: 2.7 gives 2 and -3 gives 0. The field
  // is rewritten so that it shows the number in use.
  const int periods = std::max(0, static_cast<int>(value(kPeriods)));
  fields_[kPeriods]->SetValue(periods);
  if (periods != desk_.Chrom().periods) {
    desk_.SetPeriods(periods);
    for (int t = 0; t < kChromTermCount; ++t) {
      // A change of the period number may alter the targets held by the desk, so they are shown
      // anew; ShowAll does not cover the target fields.
      terms_[static_cast<size_t>(t)]->ShowTarget(desk_.Chrom().options.targets[static_cast<size_t>(t)]);
    }
  }
  ShowAll();
}

void TChroma::MagnetValueRequested(int line, double value) {
  const SetOutcome outcome = desk_.SetValue(workspace_.lattice, line, value);
  // The flag keeps the value red through later refreshes, until another value is set on this line,
  // strengths are loaded or the lines are rebuilt.
  clipped_[static_cast<size_t>(line)] = outcome == SetOutcome::kClipped;
  ShowAll();
}

void TChroma::MagnetLockToggled(int line, bool locked) {
  desk_.SetLocked(line, locked);
  // The line has already switched its own controls when it emitted the signal, so only the
  // octupole panel is refreshed.
  ShowOctupolePanel();
}

void TChroma::ChromaTicked(int family, bool on) {
  if (const std::optional<std::string> warning = desk_.TickChromaFamily(workspace_.lattice, family, on)) {
    boxes_.Warning(this, ToQt(*warning));
  }
  // Runs after a warning as well: ShowMagnetLines sets the ticks from the desk's two correction
  // families, so a tick that the desk did not take disappears again.
  ShowAll();
}

// Sends the complete list after each tick. Boxes 0 and 12 ticked give the terms 10 and 22, and no
// tick gives an empty list.
void TChroma::OctupoleTermsTicked() {
  std::vector<int> selected;
  for (int b = 0; b < kOctupoleTermBoxes; ++b) {
    if (octupoleBoxes_[static_cast<size_t>(b)]->isChecked()) selected.push_back(kTermChrom2X + b);
  }
  desk_.SelectOctupoleTerms(selected);
  ShowAll();
}

// One button serves both ways. During a run a click only raises the abort flag; running_ and the
// controls change later, when FinishRun arrives.
void TChroma::StartClick() {
  if (running_) {
    Break();
    return;
  }
  if (worker_.joinable()) worker_.join();
  const std::vector<SextFamily>& families = desk_.Chrom().families;
  // Also true for a lattice without any sextupole family, so that case ends here with the same
  // message.
  if (std::none_of(families.begin(), families.end(), [](const SextFamily& f) { return !f.locked && !f.off; })) {
    boxes_.Information(this, QStringLiteral("Every sextupole family is locked or off: there is nothing to optimise. "
                                            "Unlock at least one family."));
    return;
  }
  // Shared by the worker and by the queued call of FinishRun, so the copies live until the later
  // of the two is done with them.
  auto run = std::make_shared<OptimizerRun>();
  // The copies are taken here, in the window's thread and before the worker starts, so the worker
  // never reads desk_ or the workspace.
  run->chrom = desk_.Chrom();
  run->model = workspace_.lattice;
  run->design = desk_.DesignFor(run->octupoles);
  run->kmax = desk_.Limits().kmax;
  run->periods = desk_.StartPeriods();
  run->scaling = desk_.Scaling();
  control_.step = desk_.Limits().mamp;
  control_.aborted = false;
  control_.busy = true;
  running_ = true;
  SetRunning(true);
  worker_ = std::jthread([this, run] {
    // Set back by one interval so that the first evaluation is reported at once.
    auto last = std::chrono::steady_clock::now() - kProgressInterval;
    bool improvedSince = false;
    // Called from inside OptimizeSextupoles and thus in the worker thread. The captured references
    // are locals of this lambda and outlive the call.
    const OptimizerObserver observer = [&](const OptimizerProgress& p) {
      if (evaluationHook_) evaluationHook_(p.evaluation);
      // Collects improvements that fall between two reports. If the evaluation at 10 ms improves
      // and those at 20 and 50 ms do not, the report at 50 ms still counts as improved, and the
      // lines are redrawn.
      improvedSince = improvedSince || p.improved;
      const auto now = std::chrono::steady_clock::now();
      if (now - last < kProgressInterval) return;
      last = now;
      const bool improved = std::exchange(improvedSince, false);
      PenaltyResult terms = Penalty(run->chrom, run->design.weights, run->design.scale);
      std::vector<double> values;
      // Families first, then octupoles: ShowProgress assigns the values to the magnet lines by
      // position, so this order must match desk_.Lines(). Decapoles are not included.
      for (const SextFamily& f : run->chrom.families) values.push_back(f.totalStrength);
      for (const OctFamily& o : run->chrom.octupoles) values.push_back(o.strength);
      const TuneFootprint footprint = DesignFootprint(run->chrom, run->periods, run->scaling);
      // Widgets may be touched only in the window's thread, hence the queued call. It captures
      // copies, because the worker goes on changing run->chrom meanwhile.
      QMetaObject::invokeMethod(
          this,
          [this, penalty = p.penalty, improved, terms, values, footprint] {
            ShowProgress(penalty, improved, terms, values, footprint);
          },
          Qt::QueuedConnection);
    };
    run->result = OptimizeSextupoles(run->chrom, run->model, run->design, run->kmax, control_, observer);
    // Posted last from the same thread to the same object, so Qt delivers it after all progress
    // reports of this run.
    QMetaObject::invokeMethod(this, [this, run] { FinishRun(run); }, Qt::QueuedConnection);
  });
}

void TChroma::ShowProgress(double penalty, bool improved, const PenaltyResult& terms, const std::vector<double>& values,
                           const TuneFootprint& footprint) {
  if (!running_) return;
  ShowPenalty(penalty, improved ? kGreen : kRed);
  // Without an improvement only the penalty changes, in red; lines and tune diagram keep the state
  // of the last improved report.
  if (!improved) return;
  ShowTermLines(terms);
  // The shorter list ends the loop, so lines beyond the reported values, the decapoles, stay as
  // they are.
  for (size_t l = 0; l < magnets_.size() && l < values.size(); ++l) magnets_[l]->ShowValue(values[l], false);
  ShowFootprint(footprint);
}

void TChroma::FinishRun(const std::shared_ptr<OptimizerRun>& run) {
  // The worker posted this call as its last action, so the wait is short. Only after the join is
  // the run read.
  if (worker_.joinable()) worker_.join();
  lastRun_ = run->result;
  // The result carries its own strength limit; desk and field take it over before the strengths
  // themselves follow.
  desk_.SetKmax(run->result.kmax);
  fields_[kRangeS]->SetValue(run->result.kmax);
  // There is no test for an abort: a run stopped with Break hands over the strengths it holds as
  // well.
  desk_.TakeStrengths(workspace_.lattice, run->chrom);
  running_ = false;
  SetRunning(false);
  ShowAll();
  // Must follow ShowAll, which writes the penalty in black. Magenta marks an aborted run, blue one
  // that ended by itself.
  ShowPenalty(run->result.penalty, run->result.aborted ? kMagenta : kBlue);
  emit OptimizationFinished();
}

// The start button is left enabled on purpose, since it is the Break button during a run. For that
// reason the header's controls are switched one by one and not through header_.
void TChroma::SetRunning(bool running) {
  start_->setText(running ? QStringLiteral("Break") : QStringLiteral("Start"));
  for (QWidget* w : std::initializer_list<QWidget*>{termPanel_, magnetPanel_, octupolePanel_, select_, phase_, smatrix_,
                                                    load_, exit_}) {
    w->setEnabled(!running);
  }
  for (QCheckBox* box : options_) box->setEnabled(!running);
  for (NumericEdit* e : fields_) {
    if (e != nullptr) e->setEnabled(!running);
  }
}

// Steps through 0 (no plot), 1 (sums of all first-order terms), then each single term from 2 on,
// and back to 0. With a last term of 9, the tenth click hides the plot again.
void TChroma::SelectClick() {
  ++selection_;
  if (selection_ > desk_.LastFirstOrderTerm()) selection_ = 0;
  ShowAll();
}

void TChroma::LoadClick() {
  const std::optional<std::vector<std::string>> lines =
      AskStrengthFileLines(this, dialogs_, boxes_, workspace_.lattice, QStringLiteral("load sextupole strengths"));
  // An empty optional means there is nothing to load, and the design stays untouched.
  if (!lines) return;
desk_.LoadStrengths(workspace_.lattice, *lines);
  // The red marks belong to the values just replaced.
  std::fill(clipped_.begin(), clipped_.end(), false);
  for (QCheckBox* box : chromaBoxes_) {
    // Unticking would otherwise call ChromaTicked for each ticked family.
    const QSignalBlocker block(box);
    box->setChecked(false);
  }
  const QSignalBlocker block(automatic_);
  automatic_->setChecked(false);
  ShowAll();
}

void TChroma::SmatrixClick() {
  if (!WriteSMatrix(desk_.Chrom(), workspace_.lattice, "", workspace_.log)) {
    boxes_.Error(this, QStringLiteral("could not write the sextupole matrix file"));
  }
}

void TChroma::ExitClick() {
  std::vector<std::string> notes;
  const Answer answer = CommitOrRevert(workspace_.lattice, confirm_, &notes);
  // The notes are logged before the answer is examined, so they appear after Cancel too.
  for (const std::string& note : notes) workspace_.log.Log(kLogPlain, note);
  if (answer == Answer::kCancel) return;
  if (answer == Answer::kYes) {
    // Results are stored and announced only on Yes; the settings below are kept whatever the
    // answer, except after Cancel.
    results_ = desk_.Results();
    emit ResultsStored();
  }
  desk_.StoreSettings(workspace_.settings);
  // Read before Leave hides the plot. A hidden plot leaves the stored size as it was.
  if (vectorPlot_->isVisible()) workspace_.settings.SetSetting("svect/size", vectorPlot_->width());
  Leave();
}

void TChroma::Leave() {
  // The callback may be empty, and calling an empty std::function would throw.
  if (closeDiagram_) closeDiagram_();
  selection_ = 0;
  vectorPlot_->ShowSelection(0, 0);
  hide();
}

void TChroma::closeEvent(QCloseEvent* event) {
  // Closing during a run only asks it to stop, and the window stays open so that FinishRun can
  // store the result. A second attempt after that closes it.
  if (running_) {
    Break();
    event->ignore();
    return;
  }
  Leave();
  event->accept();
}

void TChroma::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int available = height() - header_->height() - 16;
  // The term lines share the height below the header equally, within 8 to 30 pixels each.
  const int rowHeight = std::clamp(available / kChromTermCount, 8, 30);
  const int width = termPanel_->width();
  // The smaller font wins if either height or width is short: a row of 22 pixels in a panel 400
  // wide gets 10 points, and the same row in a panel 240 wide gets 8.
  const int points = (rowHeight < 20 || width < 250) ? 8 : (rowHeight < 24 || width < 350) ? 10 : 12;
  for (TCHam* line : terms_) {
    line->setFixedHeight(rowHeight);
    QFont font = line->font();
    font.setPointSize(points);
    line->setFont(font);
  }
}

// Redraws everything that depends on the design without changing it. The handlers call it after
// the desk has been updated; the target fields and the header fields are not part of it.
void TChroma::ShowAll() {
  ShowMagnetLines();
  ShowTermLines(desk_.Result());
  ShowPenalty(desk_.Result().penalty, kBlack);
  ShowOctupolePanel();
  const ChromModel& chrom = desk_.Chrom();
  for (size_t i = 0; i < 3; ++i) {
    if (chrom.fit.valid) {
      // The fitted coefficients hold for one period and are multiplied by the number of periods:
      // 2E-4 with 12 periods shows 2.4E-3. Entry 0 of the fit is not shown.
      path_[i]->SetValue(chrom.periods * chrom.fit.pathLength[i + 1]);
    } else {
      path_[i]->SetPlaceholder(QString());
    }
  }
  // Called at each refresh even if the selection is the same, because the plot keeps its own copy
  // of the vectors.
  vectorPlot_->ShowSelection(selection_, static_cast<int>(workspace_.settings.GetSetting("svect/size")));
  ShowFootprint(desk_.Footprint());
}

void TChroma::ShowMagnetLines() {
  const int first = desk_.ChromaFirst(), second = desk_.ChromaSecond();
  const bool active = desk_.ChromaActive();
  for (int l = 0; l < static_cast<int>(magnets_.size()); ++l) {
    TCSex* line = magnets_[static_cast<size_t>(l)];
    const MagnetLine& m = desk_.Lines()[static_cast<size_t>(l)];
    line->ShowValue(desk_.Value(l), clipped_[static_cast<size_t>(l)]);
    // A sextupole family in use for the chromaticity correction turns orange and its lock box is
    // disabled, so the lock cannot change while the correction works with it.
    const bool corrector = active && m.kind == MagnetKind::kSextupole && (m.index == first || m.index == second);
    std::uint32_t colour = m.kind == MagnetKind::kOctupole   ? kOctupoleLine
                           : m.kind == MagnetKind::kDecapole ? kDecapoleLine
                                                             : desk_.Chrom().families[static_cast<size_t>(m.index)].rgb;
    if (corrector) colour = kOrange;
    line->SetColour(colour);
    // The lock box of a decapole line is disabled at all times, though its state is still shown.
    line->SetLock(desk_.Locked(l), !corrector && m.kind != MagnetKind::kDecapole);
  }
  for (size_t f = 0; f < chromaBoxes_.size(); ++f) {
    // These ticks repeat the desk's choice and must not reach ChromaTicked as if the user had made
    // them.
    const QSignalBlocker block(chromaBoxes_[f]);
    chromaBoxes_[f]->setChecked(static_cast<int>(f) == first || static_cast<int>(f) == second);
  }
}

// Takes the result as an argument because two callers differ: ShowAll passes the desk's own
// result, ShowProgress one computed from the copies of a running optimisation. Weights, enabling
// and tints come from the desk in both cases.
void TChroma::ShowTermLines(const PenaltyResult& result) {
  const OctupoleSvd& osvd = desk_.Octupoles();
  for (int t = 0; t < kChromTermCount; ++t) {
    TCHam* line = terms_[static_cast<size_t>(t)];
    const size_t i = static_cast<size_t>(t);
    line->Show(result.shown[i], result.weighted[i], result.largest, desk_.Weights().exponent[i]);
    line->SetActive(desk_.TermEnabled(t));
    std::uint32_t tint = 0;
    // The tints are tested from weakest to strongest, and a later match replaces an earlier one. A
    // chromaticity term under correction is therefore orange even when it would have another tint.
    if (osvd.automatic && std::find(osvd.terms.begin(), osvd.terms.end(), t) != osvd.terms.end()) tint = kOctupoleTint;
    if (selection_ == 1 && t >= kTermH21000 && t <= desk_.LastFirstOrderTerm()) tint = TermVectorColour(t);
    if (selection_ >= 2 && t == selection_) tint = kHighlight;
    if (desk_.ChromaActive() && (t == kTermChromX || t == kTermChromY)) tint = kOrange;
    line->SetTint(tint);
  }
}

void TChroma::ShowPenalty(double value, std::uint32_t rgb) {
  penalty_->SetValue(value);
  // Six padded digits keep leading zeros, so 0x0000FF becomes "#0000ff".
  penalty_->setStyleSheet(QStringLiteral("color: #%1").arg(rgb, 6, 16, QLatin1Char('0')));
}

void TChroma::ShowOctupolePanel() {
  const OctupoleSvd& s = desk_.Octupoles();
  // Without a valid decomposition there is no condition number to show, so the captions return to
  // their initial text and all buttons of the panel go off.
  if (s.valid) {
    const SvdCondition c = OctupoleCondition(s);
    condition_->setText(QStringLiteral("Con = ") + ToQt(FormatExponent(c.condition, 3, 1)));
    kept_->setText(QStringLiteral("Nw = %1").arg(c.kept));
  } else {
    condition_->setText(QStringLiteral("  Condition  "));
    kept_->setText(QStringLiteral("Nweight"));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{svd_, fewer_, more_, automatic_}) w->setEnabled(s.valid);
  // Undo also needs stored strengths to go back to.
  undo_->setEnabled(s.valid && !s.undo.empty());
  // Unblocked, a changed tick would run SetAutomatic and then ShowAll, which calls this function
  // again.
  const QSignalBlocker block(automatic_);
  automatic_->setChecked(s.automatic);
}

void TChroma::ShowFootprint(const TuneFootprint& f) {
  // The window also works without a tune diagram.
  if (diagram_ == nullptr) return;
  // Old points are removed first, since the points below are added to those already there.
  diagram_->ClearPoints();
  diagram_->SetChromaticCurve(f.dpp, f.c1x, f.c1y, f.c2x, f.c2y, f.c3x, f.c3y);
  // Without amplitude data only the momentum curve is drawn.
  if (!f.amplitude) return;
  for (size_t i = 0; i < 2; ++i) diagram_->AddTunePoint(true, 1.0, 0.0, f.ay[i], f.ax[i]);
}

}  // namespace zan
