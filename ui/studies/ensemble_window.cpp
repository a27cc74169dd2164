/*
 * Collects the settings of an error study over many seeds, runs it on a worker thread and shows
 * the outcome as four charts and a table with one row per seed. Run turns the fields into a
 * description, copies the current lattice and starts the worker, which posts each finished record
 * back as text; on the GUI thread RecordArrived files it in results_ and ShowResults redraws
 * everything. Opening a result directory fills the same results_ from disk instead. Either way, a
 * table row can be turned back into a full lattice that replaces the one in the workspace. While
 * running_ is set, starting, opening and closing are refused.
 */
#include "ui/studies/ensemble_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <sstream>

#include "cli/jobs/ensemble_units.h"
#include "cli/jobs/optics_job.h"
#include "cli/zan_cli.h"
#include "core/files/document.h"
#include "core/text/format.h"
#include "optics/solution/periodic_at_zero.h"
#include "studies/ensemble/ensemble_seed_lattice.h"
#include "tracking/aperture/da_settings_keys.h"
#include "tracking/touschek/touschek_fields.h"
#include "ui/common/chart_view.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"
#include "ui/common/scrolling_column.h"
#include "ui/common/window_placement.h"
#include "ui/orbit/misalignment_fields.h"

namespace zan {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kDefaultSeeds = 10;
// Inclusive upper limit. ReadDescription tests against it before the cast to int, so the cast
// cannot overflow.
constexpr int kMaxSeeds = 100000;

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool checked) {
  auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(checked);
  return c;
}

// The formatter keeps its own copy of decimals because the field goes on using it after this
// function has returned.
NumericEdit* Edit(MessageBoxes& boxes, QWidget* parent, const char* name, int decimals, double value) {
  auto* e = new NumericEdit(boxes, [decimals](double v) { return FormatFixed(v, 10, decimals); }, parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaximumWidth(70);
  e->SetValue(value);
  return e;
}

// Holds a family name as typed; trimming and upper-casing wait until ReadDescription.
QLineEdit* NameEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaximumWidth(90);
  return e;
}

// Text that does not parse and values that are infinite or NaN both give nullopt. Callers rely on
// this: a NaN would slip through a test such as `*v < 0.0`, since every ordered comparison with
// NaN is false.
std::optional<double> FieldValue(const QLineEdit* field) {
  const std::optional<double> v = ParseNumber(ToStd(field->text()));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// A table cell: the number at `path` of a record in the given scale and decimals, "-" when absent.
QString Cell(const Json& record, std::initializer_list<const char*> path, double scale, int decimals) {
  // Descends one key at a time. With the path optics, beta_beat_x_rms, a stored 0.0123, scale 100
  // and 2 decimals the cell reads 1.23.
  const Json* node = &record;
  for (const char* key : path) {
    // A record need not hold every section, for instance when an analysis was not asked for. The
    // test has to come before the lookup, because operator[] on a const JSON object requires the
    // key to exist.
    if (!node->is_object() || !node->contains(key)) return QStringLiteral("-");
    node = &(*node)[key];
  }
  if (!node->is_number()) return QStringLiteral("-");
  return ToQt(FormatFixed(scale * node->get<double>(), 12, decimals));
}

// The table's columns: caption, path in the record, scale, decimals.
struct Column {
  const char* caption;
  // Only a view of the keys. The arrays behind it live as long as kColumns because they are bound
  // in its own initialiser; a copied Column still points at those arrays and does not own them.
  std::initializer_list<const char*> path;
  double scale;
  int decimals;
};
// The order here is the order on screen: entry c goes to table column c + 2, after "seed" and
// "ok". The captions and FillTable both loop over this array, so a new entry needs no change
// elsewhere in the table code.
const std::array<Column, 8> kColumns{{{"x rms before [mm]", {"before", "x_rms_mm"}, 1.0, 4},
                                      {"x rms after [mm]", {"after", "x_rms_mm"}, 1.0, 4},
                                      {"Q1", {"optics", "Q1"}, 1.0, 5},
                                      {"Q2", {"optics", "Q2"}, 1.0, 5},
                                      {"beat x [%]", {"optics", "beta_beat_x_rms"}, 100.0, 2},
                                      {"beat y [%]", {"optics", "beta_beat_y_rms"}, 100.0, 2},
                                      {"DA area [mm2]", {"da", "area"}, 1.0, 2},
                                      {"T dynamic [h]", {"touschek", "touschek_dynamic_h"}, 1.0, 3}}};

}  // namespace

TEnsemble::TEnsemble(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes), dialogs_(dialogs), confirm_(confirm) {
  setObjectName(QStringLiteral("TEnsemble"));
  setWindowTitle(QStringLiteral("Error ensemble"));
  // Without this the application could keep running, or end, depending on whether this was the
  // last window closed; with it, this window does not count.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  hide();
}

// The worker uses members through `this`, so it has to be joined before any of them is destroyed.
// Calls it has already queued are dropped by Qt along with the receiving object.
TEnsemble::~TEnsemble() { StopWorker(); }

// Creates misalignment_, so it has to run before anything takes a field from that object. The
// shared error grid is laid from row 0; the rows from 4 down are added here.
QWidget* TEnsemble::BuildErrorPanel() {
  auto* panel = new QGroupBox(QStringLiteral("errors (rms)"), this);
  panel->setObjectName(QStringLiteral("panerr"));
  auto* grid = new QGridLayout(panel);
  misalignment_ = std::make_unique<MisalignmentFields>(boxes_, panel);
  misalignment_->PlaceErrorGrid(*grid, 0);
  using Field = MisalignmentFields;
  grid->addWidget(new QLabel(QStringLiteral("El./Gird. [%]"), panel), 4, 0);
  grid->addWidget(misalignment_->Field(Field::kFactor), 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("cut"), panel), 4, 2);
  grid->addWidget(misalignment_->Field(Field::kCut), 4, 3);
  const char* names[3] = {"EdQuadDk", "EdBendDk", "EdSextDk"};
  const char* captions[3] = {"quad dK/K [%]", "bend dK/K [%]", "sext dm/m [%]"};
  for (int i = 0; i < 3; ++i) {
    // The index order quad, bend, sext is the order in which ReadDescription fills
    // d.strengthErrors. Values are entered in percent.
    strengthErrors_[static_cast<size_t>(i)] = Edit(boxes_, panel, names[i], 3, 0.0);
    grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), panel), 5 + i, 0, 1, 2);
    grid->addWidget(strengthErrors_[static_cast<size_t>(i)], 5 + i, 2);
  }
  return panel;
}

QWidget* TEnsemble::BuildCorrectionPanel() {
  auto* panel = new QGroupBox(QStringLiteral("corrections"), this);
  panel->setObjectName(QStringLiteral("pancor"));
  auto* grid = new QGridLayout(panel);
  orbitCorrection_ = Check(panel, "cbOrbit", "orbit (SVD), presses", true);
  iterations_ = Edit(boxes_, panel, "EdIter", 0, 1.0);
  grid->addWidget(orbitCorrection_, 0, 0);
  grid->addWidget(iterations_, 0, 1);
  tunes_ = Check(panel, "cbTunes", "tunes with", false);
  chroma_ = Check(panel, "cbChroma", "chromaticity with", false);
  // One list for both pairs: entries 0 and 1 name the tune fields, entries 2 and 3 the
  // chromaticity fields, hence the 2 + i below.
  const char* names[4] = {"EdTuneF1", "EdTuneF2", "EdChromF1", "EdChromF2"};
  for (int i = 0; i < 2; ++i) {
    tuneFamilies_[static_cast<size_t>(i)] = NameEdit(panel, names[i]);
    chromaFamilies_[static_cast<size_t>(i)] = NameEdit(panel, names[2 + i]);
  }
  grid->addWidget(tunes_, 1, 0);
  grid->addWidget(tuneFamilies_[0], 1, 1);
  grid->addWidget(tuneFamilies_[1], 1, 2);
  grid->addWidget(chroma_, 2, 0);
  grid->addWidget(chromaFamilies_[0], 2, 1);
  grid->addWidget(chromaFamilies_[1], 2, 2);
  return panel;
}

QWidget* TEnsemble::BuildAnalysisPanel() {
  auto* panel = new QGroupBox(QStringLiteral("analyses"), this);
  panel->setObjectName(QStringLiteral("panana"));
  auto* grid = new QGridLayout(panel);
  optics_ = Check(panel, "cbOptics", "optics and beta beating", true);
  aperture_ = Check(panel, "cbDa", "dynamic aperture, turns", true);
  // The 100 is only a starting value; Open replaces it with the number of turns from the settings.
  turns_ = Edit(boxes_, panel, "EdDaTurns", 0, 100.0);
  touschek_ = Check(panel, "cbTouschek", "Touschek lifetime (tracked)", false);
  grid->addWidget(optics_, 0, 0, 1, 2);
  grid->addWidget(aperture_, 1, 0);
  grid->addWidget(turns_, 1, 1);
  grid->addWidget(touschek_, 2, 0, 1, 2);
  auto* note = new QLabel(QStringLiteral("grid, plane and beam as set in the\nDynamic Aperture and Touschek windows"), panel);
  grid->addWidget(note, 3, 0, 1, 2);
  return panel;
}

void TEnsemble::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  // Has to come first among these steps: the seed row below takes its "first seed" field from
  // misalignment_, which BuildErrorPanel creates.
  left->addWidget(BuildErrorPanel());
  left->addWidget(BuildCorrectionPanel());
  left->addWidget(BuildAnalysisPanel());
  auto* seedsRow = new QHBoxLayout;
  seedsRow->addWidget(new QLabel(QStringLiteral("seeds"), this));
  seeds_ = Edit(boxes_, this, "EdSeeds", 0, kDefaultSeeds);
  seedsRow->addWidget(seeds_);
  seedsRow->addWidget(new QLabel(QStringLiteral("first seed"), this));
  // The orbit window's seed field gives the first seed: seed s draws what its seed s draws.
  NumericEdit* first = misalignment_->Field(MisalignmentFields::kSeed);
  first->setText(QStringLiteral("1"));
  seedsRow->addWidget(first);
  left->addLayout(seedsRow);
  controls_ = AddStudyControls(this, left, "butseed", "Open seed as lattice");
  left->addStretch();
  layout->addWidget(ScrollingColumn(left, this));

  auto* right = new QVBoxLayout;
  auto* charts = new QGridLayout;
  const char* chartNames[4] = {"chartda", "chartma", "chartlife", "chartbeat"};
  for (int i = 0; i < 4; ++i) {
    charts_[static_cast<size_t>(i)] = new ChartView(this);
    charts_[static_cast<size_t>(i)]->setObjectName(QString::fromLatin1(chartNames[i]));
    charts->addWidget(charts_[static_cast<size_t>(i)], i / 2, i % 2);
  }
  right->addLayout(charts, 3);
  // The three extra columns are seed and ok at the left and reason at the right, which makes 11
  // with the 8 entries of kColumns.
  table_ = new QTableWidget(0, static_cast<int>(kColumns.size()) + 3, this);
  table_->setObjectName(QStringLiteral("tabseeds"));
  QStringList captions{QStringLiteral("seed"), QStringLiteral("ok")};
  for (const Column& c : kColumns) captions << QString::fromLatin1(c.caption);
  captions << QStringLiteral("reason");
  table_->setHorizontalHeaderLabels(captions);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, because the button below passes just the current row on.
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  right->addWidget(table_, 2);
  layout->addLayout(right, 1);

  connect(controls_.run, &QPushButton::clicked, this, [this] { Run(); });
  connect(controls_.stop, &QPushButton::clicked, this, &TEnsemble::Break);
  connect(controls_.open, &QPushButton::clicked, this, &TEnsemble::ChooseResultDirectory);
  // With no current row Qt reports -1, which OpenSeedAsLattice turns down without a message.
  connect(controls_.action, &QPushButton::clicked, this, [this] { OpenSeedAsLattice(table_->currentRow()); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenSeedAsLattice(row); });
  connect(controls_.exit, &QPushButton::clicked, this, &QWidget::close);
  resize(1200, 800);
}

// Each opening takes the turns from the settings again, overwriting what was typed here earlier.
// During a run the field is left alone, so it keeps showing what that run was started with.
void TEnsemble::Open() {
  if (!running_) turns_->SetValue(DaSettingsFromSettings(workspace_.settings).turns);
  PlaceAtFirstOpening(*this, QPoint(0, 0));
  show();
  raise();
}

// Fills d from the fields and the workspace. On false, d may be partly filled and must not be
// used; Run drops it.
bool TEnsemble::ReadDescription(EnsembleDescription& d) {
  const LatticeModel& model = workspace_.lattice;
  // Plain string concatenation, so any separator has to come with the working directory.
  d.latticeFile = model.workingDirectory + model.latticeFileName;
  // A single blank as the active segment becomes an empty segment name in the description.
  d.segment = model.activeSegment == " " ? std::string() : model.activeSegment;
  if (!misalignment_->Read(d.errors)) return false;
  d.firstSeed = d.errors.seed;
  std::array<double, 3> strength{};
  for (size_t i = 0; i < strength.size(); ++i) {
    const std::optional<double> v = FieldValue(strengthErrors_[i]);
    // An rms error cannot be negative; zero is accepted and is what the fields start with.
    if (!v || *v < 0.0) {
      boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + strengthErrors_[i]->text());
      return false;
    }
    // Percent to fraction: 0.1 in the field becomes 0.001.
    strength[i] = *v / 100.0;
  }
  d.strengthErrors = {strength[0], strength[1], strength[2]};
  const std::optional<double> seeds = FieldValue(seeds_), iterations = FieldValue(iterations_),
                              turns = FieldValue(turns_);
  // The comparison with floor refuses fractions: 2.5 differs from 2. The range test comes before
  // the cast further down.
  if (!seeds || *seeds < 1 || *seeds > kMaxSeeds || *seeds != std::floor(*seeds)) {
    boxes_.Error(this, QStringLiteral("The number of seeds must be a whole number from 1 to %1").arg(kMaxSeeds));
    return false;
  }
  // Both fields are checked even when the orbit correction or the dynamic aperture is not ticked,
  // so an unused field must still hold a valid number.
  if (!iterations || *iterations < 1 || *iterations > 100 || !turns || *turns < 1) {
    boxes_.Error(this, QStringLiteral("Presses of the orbit correction from 1 to 100 and at least one turn, please"));
    return false;
  }
  d.seeds = static_cast<int>(*seeds);
  d.correction.enabled = orbitCorrection_->isChecked();
  d.correction.iterations = static_cast<int>(*iterations);
  // The names are stored whether or not the box is ticked; pair.enabled alone carries the tick. "
  // qf1 " is stored as "QF1".
  auto families = [](QCheckBox* box, const std::array<QLineEdit*, 2>& fields, FamilyPair& pair) {
    pair.enabled = box->isChecked();
    for (size_t i = 0; i < 2; ++i) pair.names[i] = ToStd(fields[i]->text().trimmed().toUpper());
  };
  families(tunes_, tuneFamilies_, d.tuneFamilies);
  families(chroma_, chromaFamilies_, d.chromaFamilies);
  d.optics = optics_->isChecked();
  d.dynamicAperture = aperture_->isChecked();
  // The settings supply everything but the turns. The next line must follow this one, or the
  // assignment would overwrite the turns from the field.
  d.da = DaSettingsFromSettings(workspace_.settings);
  d.da.turns = static_cast<int>(*turns);
  d.touschek = touschek_->isChecked();
  d.touschekInputs = TouschekInputsFromSettings(workspace_.settings, model.glob.energy);
  return true;
}

// Returns true once the worker has started, not when the study is done; RunFinished reports the
// end. Every refusal comes before the first change to the window's state, so the results on show
// survive a failed start.
bool TEnsemble::Run() {
  if (running_) return false;
  if (!workspace_.lattice.flags.periodicFound) {
    boxes_.Error(this, QStringLiteral("The lattice has no periodic solution: run the optics first"));
    return false;
  }
  EnsembleDescription d;
  if (!ReadDescription(d)) return false;
  if (const std::string problem = CheckEnsemble(workspace_.lattice, d); !problem.empty()) {
    boxes_.Error(this, ToQt(problem));
    return false;
  }
  // An earlier run may have finished while its thread is still unjoined. FinishRun is the last
  // call a worker queues and running_ stays set until it has run, so no record of an earlier run
  // can land in the results cleared below.
  StopWorker();
  // A copy of the lattice as it is now. OpenSeedAsLattice builds seeds from it, so they still
  // belong to this study after the workspace lattice has been edited or replaced.
  design_ = workspace_.lattice;
  directory_.clear();
  results_ = {};
  // Must be in place before the worker starts, because RecordArrived uses the description to tell
  // the design's record from a seed's.
  results_.description = d;
  ShowResults();
  // StopWorker has just set the flag, so it is cleared after that call and before the new thread
  // starts.
  stop_ = false;
  SetRunning(true);
  controls_.progress->setRange(0, d.seeds);
  controls_.progress->setValue(0);
  controls_.message->setText(QStringLiteral("computing %1 seeds").arg(d.seeds));
  // The description and the lattice are captured by value, so the worker reads neither design_ nor
  // the workspace while the GUI thread goes on using them. The captures are const inside the
  // lambda, hence the local copy `design`.
  worker_ = std::jthread([this, d, model = *design_] {
    LatticeModel design = model;
    const EnsembleDesign reference = ComputeEnsembleDesign(design, d);
    // Without a solved design there is nothing to compare the seeds with, so no unit is started
    // and the run ends with the failure text.
    if (!reference.solved) {
      QMetaObject::invokeMethod(
          this, [this] { FinishRun(false, "the design lattice has no periodic solution"); }, Qt::QueuedConnection);
      return;
    }
    // The design's own analyses first, so that they run beside the seeds rather than after them.
    std::vector<int> units{cli::EnsembleDesignUnit(d)};
    // Units count from 0 and are not seed numbers. With 3 seeds the list is the design unit
    // followed by 0, 1, 2.
    for (int unit = 0; unit < d.seeds; ++unit) units.push_back(unit);
    int seedsDone = 0;
    const UnitResultSink sink = [&](int unit, const std::string& text) {
      if (unit != cli::EnsembleDesignUnit(d)) ++seedsDone;
      // Widgets and results_ may only be touched on the GUI thread, so the record is queued there.
      // The text is captured by value because the call runs after the sink has returned.
      QMetaObject::invokeMethod(this, [this, unit, text] { RecordArrived(unit, text); }, Qt::QueuedConnection);
      // Called directly and not through the GUI queue, so the record just counted may not be in
      // results_ yet. The design's unit neither counts nor triggers it.
      if (seedHook_ && unit != cli::EnsembleDesignUnit(d)) seedHook_(seedsDone);
    };
    UnitRunOptions options;
    // The link to Break: the distributor gets the address of the flag that Break sets from the GUI
    // thread.
    options.stop = &stop_;
    ThreadDistributor distributor(0);
    const int delivered = distributor.Run(units, cli::EnsembleUnitCompute(design, reference, d), sink, options);
    // The design counts as a unit too, so 10 seeds are complete at 11 deliveries.
    const bool complete = delivered == static_cast<int>(units.size());
    QMetaObject::invokeMethod(this, [this, complete] { FinishRun(complete, {}); }, Qt::QueuedConnection);
  });
  return true;
}

void TEnsemble::RecordArrived(int unit, const std::string& text) {
  // Exceptions are switched off, so text that is not valid JSON gives a discarded value, which
  // fails the object test and is dropped.
  Json record = Json::parse(text, nullptr, false);
  if (!record.is_object()) return;
  if (unit == cli::EnsembleDesignUnit(results_.description)) {
    results_.design = std::move(record);
  } else if (record.contains("seed")) {
    // Read before the record is moved from on the next line.
    const std::int64_t seed = record["seed"].get<std::int64_t>();
    // Keyed by seed, so a second record for the same seed replaces the first and the progress bar
    // counts distinct seeds. The design's record is kept apart and does not advance it.
    results_.records[seed] = std::move(record);
    controls_.progress->setValue(static_cast<int>(results_.records.size()));
  }
  ShowResults();
}

// Runs on the GUI thread after all records of the run, since they were queued earlier. A failure
// text takes precedence over the counts; a stopped run reads, for example, "stopped: 4 of 10 seeds
// computed, 1 failed". The thread itself is joined later, by StopWorker.
void TEnsemble::FinishRun(bool complete, const std::string& failure) {
  SetRunning(false);
  int failed = 0;
  // A record without "ok" counts as failed, matching the "no" FillTable shows for it.
  for (const auto& [seed, r] : results_.records) failed += r.value("ok", false) ? 0 : 1;
  const int done = static_cast<int>(results_.records.size());
  if (!failure.empty()) {
    controls_.message->setText(ToQt(failure));
  } else if (complete) {
    controls_.message->setText(QStringLiteral("%1 seeds computed, %2 failed").arg(done).arg(failed));
  } else {
    controls_.message->setText(QStringLiteral("stopped: %1 of %2 seeds computed, %3 failed")
                          .arg(done)
                          .arg(results_.description.seeds)
                          .arg(failed));
  }
  emit RunFinished();
}

// Only raises the flag. The window stays in its running state until the worker has returned from
// the distributor and FinishRun arrives.
void TEnsemble::Break() { stop_ = true; }

void TEnsemble::SetRunning(bool running) {
  running_ = running;
  controls_.run->setEnabled(!running);
  controls_.open->setEnabled(!running);
  controls_.action->setEnabled(!running);
  controls_.exit->setEnabled(!running);
  controls_.stop->setEnabled(running);
  // Reaches the three settings panels without naming them; a group box added to this window later
  // is locked too. The seeds field sits outside the panels and needs its own line.
  for (QGroupBox* panel : findChildren<QGroupBox*>()) panel->setEnabled(!running);
  seeds_->setEnabled(!running);
}

// Redraws everything from results_, for each record that arrives as well as for a directory just
// read. A chart whose section occurs in no record gets an empty chart, which clears what an
// earlier study left there.
void TEnsemble::ShowResults() {
  const cli::EnsembleRecords& records = results_.records;
  const Json& design = results_.design;
  charts_[0]->SetChart(cli::AnyRecordHas(records, "da") ? cli::EnsembleDaChart(records, design, results_.description.da.plane)
                                                         : EnsembleChart{});
  // One section feeds two charts, momentum acceptance and lifetime, so they appear and vanish
  // together.
  const bool touschek = cli::AnyRecordHas(records, "touschek");
  charts_[1]->SetChart(touschek ? cli::EnsembleAcceptanceChart(records, design) : EnsembleChart{});
  charts_[2]->SetChart(touschek ? cli::EnsembleLifetimeChart(records, design) : EnsembleChart{});
  charts_[3]->SetChart(cli::AnyRecordHas(records, "optics") ? cli::EnsembleBetaBeatingChart(records) : EnsembleChart{});
  FillTable();
}

void TEnsemble::FillTable() {
  table_->setRowCount(static_cast<int>(results_.records.size()));
  int row = 0;
  // Rows follow the iteration order of the records. OpenSeedAsLattice finds a seed by counting
  // along the same order, so sorting or filtering the table would break that link.
  for (const auto& [seed, r] : results_.records) {
    // The table takes ownership of each new item and deletes the one it replaces. The row is
    // captured by value, so the lambda is made afresh for every record.
    auto set = [this, row](int column, const QString& text) { table_->setItem(row, column, new QTableWidgetItem(text)); };
    set(0, QString::number(seed));
    set(1, r.value("ok", false) ? QStringLiteral("yes") : QStringLiteral("no"));
    for (size_t c = 0; c < kColumns.size(); ++c) {
      set(static_cast<int>(c) + 2, Cell(r, kColumns[c].path, kColumns[c].scale, kColumns[c].decimals));
    }
    set(static_cast<int>(kColumns.size()) + 2, r.contains("error") && r["error"].is_string() ? ToQt(r["error"].get<std::string>()) : QString());
    ++row;
  }
}

void TEnsemble::ChooseResultDirectory() {
  FileDialogRequest request;
  request.title = QStringLiteral("the study.yaml of an ensemble result directory");
  request.directory = ToQt(workspace_.lattice.workingDirectory);
  request.filter = QStringLiteral("Ensemble study (study.yaml)|study.yaml");
  // A cancelled dialog gives no name and changes nothing. The chosen file only points at its
  // directory, which is what gets read.
  if (const std::optional<QString> name = dialogs_.OpenFileName(this, request)) {
    OpenResultDirectory(std::filesystem::path(ToStd(*name)).parent_path());
  }
}

bool TEnsemble::OpenResultDirectory(const std::filesystem::path& dir) {
  if (running_) return false;
  // Read into a local first, so a directory that cannot be read leaves the study on show
  // untouched.
  cli::EnsembleDirectory read = cli::ReadEnsembleDirectory(dir);
  if (!read.error.empty()) {
    boxes_.Error(this, ToQt(read.error));
    return false;
  }
  results_ = std::move(read);
  // With design_ empty, OpenSeedAsLattice takes the lattice from directory_ instead. Keeping the
  // old copy would build this study's seeds on another study's lattice.
  design_.reset();
  directory_ = dir;
  std::string text = std::to_string(results_.records.size()) + " of " + std::to_string(results_.description.seeds) +
                     " seeds in " + dir.string();
  for (const std::string& note : results_.notes) text += "\n" + note;
  controls_.message->setText(ToQt(text));
  // At least 1, because a range from 0 to 0 turns a QProgressBar into a busy indicator.
  controls_.progress->setRange(0, std::max(1, results_.description.seeds));
  controls_.progress->setValue(static_cast<int>(results_.records.size()));
  ShowResults();
  return true;
}

// Rebuilds the lattice of the seed in this row from the design and the description, since the
// records hold results and not lattices. The workspace lattice is replaced only at the end, after
// every step that can return false.
bool TEnsemble::OpenSeedAsLattice(int row) {
  if (running_ || row < 0 || row >= static_cast<int>(results_.records.size())) return false;
  auto it = results_.records.begin();
  // The row is a position, not a seed: with seeds 5, 6 and 8 on record, row 2 is seed 8.
  std::advance(it, row);
  const std::int64_t seed = it->first;
  std::optional<LatticeModel> design = design_;
  if (!design) {
    // A directory made elsewhere: its lattice file, read and expanded as the command did.
    const std::filesystem::path file = cli::EnsembleLatticeFile(directory_, results_.description);
    // A separate workspace, so that loading the study's lattice does not disturb the one being
    // worked on. Its messages go into a local stream and are not shown; the user gets the one
    // error box below.
    Workspace reader;
    std::ostringstream messages;
    if (file.empty() || !cli::LoadLattice(reader, file.string(), results_.description.segment, {messages, messages},
                                          &messages)) {
      boxes_.Error(this, ToQt("The study's lattice file " + results_.description.latticeFile + " cannot be read"));
      return false;
    }
    design = reader.lattice;
  }
  std::string error;
  std::optional<LatticeModel> lattice = EnsembleSeedLattice(*design, results_.description, seed, error);
  if (!lattice) {
    boxes_.Error(this, ToQt("Seed " + std::to_string(seed) + " has no lattice: " + error));
    return false;
  }
  // The other windows open on the seed's periodic solution, as on any lattice whose optics ran.
  SolvePeriodicAtZero(*lattice);
  // Asked only once the new lattice is ready, so the user is not questioned about pending changes
  // for a seed that cannot be opened. Cancel keeps the workspace from being replaced.
  if (CommitOrRevert(workspace_.lattice, confirm_) == Answer::kCancel) return false;
  // The seed keeps the working directory but gets a name of its own, so that Save writes a new
  // file and never replaces the design's.
  const std::string stem = FileNameStem(workspace_.lattice.latticeFileName.empty() ? "lattice"
                                                                                   : workspace_.lattice.latticeFileName);
  lattice->workingDirectory = workspace_.lattice.workingDirectory;
  // With an unnamed workspace lattice, seed 7 becomes lattice_seed7.zan.
  lattice->latticeFileName = stem + "_seed" + std::to_string(seed) + ".zan";
  // The directory and the name above are taken from the old lattice, so this has to come after
  // them. The signal follows last, when listeners already find the new lattice in place.
  workspace_.lattice = std::move(*lattice);
  workspace_.log.Log(kLogPlain, "seed " + std::to_string(seed) + " of the error ensemble is the lattice now");
  emit LatticeReplaced();
  return true;
}

// Blocks until the worker has returned, and does nothing more than set the flag when there is no
// thread. It leaves stop_ set, so a new run has to clear it.
void TEnsemble::StopWorker() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

// The window cannot be closed during a run; the user has to stop it first. Closing otherwise just
// hides it, so the results are still there at the next Open.
void TEnsemble::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace zan
