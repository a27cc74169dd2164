/*
 * Runs a multi-objective search over magnet family strengths from a window and shows its front of
 * best compromises as charts and a table. The input fields are turned into command words, parsed
 * and checked on the UI thread, and a worker thread then runs the study. The worker leaves the
 * widgets alone: it posts records, finished generations and the end of the run as queued calls,
 * which fill the result fields on the UI thread. An opened result directory fills the same fields,
 * so one redraw serves both sources. A chosen table row puts its strengths into the workspace's
 * lattice, and leaving the window asks whether such changes are kept or reverted.
 */
#include "ui/studies/moga_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "cli/jobs/moga_charts.h"
#include "cli/jobs/moga_run.h"
#include "cli/jobs/moga_study.h"
#include "cli/jobs/touschek_inputs.h"
#include "core/text/format.h"
#include "studies/moga/family_strengths.h"
#include "studies/moga/nsga2_run.h"
#include "tracking/aperture/da_settings_keys.h"
#include "tracking/touschek/touschek_fields.h"
#include "ui/common/chart_view.h"
#include "ui/common/qt_text.h"
#include "ui/common/scrolling_column.h"
#include "ui/common/window_placement.h"

namespace zan {
namespace {

using Json = nlohmann::ordered_json;

// The parent owns the field, so callers keep plain pointers. The object name is what a lookup
// through Qt's object tree finds it by.
QLineEdit* Field(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Trimming makes a field holding only blanks count as empty, which the test for the chromaticity
// target in StudyWords relies on.
std::string Text(const QLineEdit* field) { return ToStd(field->text().trimmed()); }

// Nothing is returned only when the file cannot be opened; an empty file gives an empty string,
// which the JSON parse in OpenResultDirectory then rejects. Binary mode keeps the bytes as they
// are on disk.
std::optional<std::string> ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The objective values of a record in the order of `names`; nothing for a failed evaluation.
std::optional<std::vector<double>> ObjectiveValues(const Json& record, const std::vector<std::string>& names) {
  if (!record.value("ok", false) || !record.contains("objectives")) return std::nullopt;
  std::vector<double> values;
  for (const std::string& name : names) {
    const Json& v = record["objectives"].value(name, Json());
    // One missing or non-numeric value drops the whole record, so a returned vector has exactly
    // one entry per name and can be indexed by objective. JSON text has no NaN, so such a value
    // may come back from a file as null and ends here too.
    if (!v.is_number()) return std::nullopt;
    values.push_back(v.get<double>());
  }
  return values;
}

// Gives "name [unit]", or the bare name when the objective has no unit or is not a known one, as
// can happen with names read from a result directory.
std::string Label(const std::string& name) {
  const std::optional<MogaObjective> o = MogaObjectiveByName(name);
  const char* unit = o ? InfoOf(*o).unit : "";
  return name + (*unit ? std::string(" [") + unit + "]" : std::string());
}

// The families of a record's decision and correction, as they go into the lattice.
std::vector<FamilyStrength> StrengthsOf(const Json& record) {
  std::vector<FamilyStrength> strengths;
  // Both groups are needed: the decision alone would leave out the correcting families' strengths
  // that were recorded with it. A record without one of the groups just contributes nothing for
  // it, and non-numeric entries are skipped.
  for (const char* key : {"variables", "chroma"}) {
    if (!record.contains(key) || !record[key].is_object()) continue;
    for (auto it = record[key].begin(); it != record[key].end(); ++it) {
      if (it.value().is_number()) strengths.emplace_back(it.key(), it.value().get<double>());
    }
  }
  return strengths;
}

}  // namespace

TMoga::TMoga(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes), dialogs_(dialogs), confirm_(confirm) {
  setObjectName(QStringLiteral("TMoga"));
  setWindowTitle(QStringLiteral("Nonlinear optimisation"));
  // Closing this window must not count as closing the application's last window, which would end
  // the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  hide();
}

// The worker uses the stop flag and the hook and posts calls to this object, so it has to be
// joined before the members go away. The wait lasts until the run has noticed the stop flag.
TMoga::~TMoga() { StopWorker(); }

void TMoga::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* problem = new QGroupBox(QStringLiteral("problem"), this);
  problem->setObjectName(QStringLiteral("panprob"));
  auto* grid = new QGridLayout(problem);
  vary_ = Field(problem, "EdVary", QString());
  bounds_ = Field(problem, "EdBounds", QString());
  bounds_->setPlaceholderText(QStringLiteral("F=MIN:MAX ... (default +-50 %)"));
  chroma_ = Field(problem, "EdChroma", QString());
  target_ = Field(problem, "EdTarget", QStringLiteral("1,1"));
  const std::array<std::pair<const char*, QLineEdit*>, 4> rows{{{"families", vary_},
                                                                {"bounds", bounds_},
                                                                {"chromaticity by", chroma_},
                                                                {"chromaticity target", target_}}};
  for (size_t i = 0; i < rows.size(); ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(rows[i].first), problem), static_cast<int>(i), 0);
    grid->addWidget(rows[i].second, static_cast<int>(i), 1);
  }
  auto* objectives = new QGroupBox(QStringLiteral("objectives"), problem);
  objectives->setObjectName(QStringLiteral("panobj"));
  auto* boxes = new QVBoxLayout(objectives);
  for (const MogaObjectiveInfo& info : kMogaObjectives) {
    auto* box = new QCheckBox(ToQt(Label(info.name) + (info.maximised ? ", maximised" : ", minimised")), objectives);
    box->setObjectName(QStringLiteral("cbObj_") + QString::fromLatin1(info.name));
    box->setChecked(info.id == MogaObjective::kDa || info.id == MogaObjective::kLifetime);
    boxes->addWidget(box);
    // The boxes are stored in the order of kMogaObjectives; StudyWords pairs box i with entry i of
    // that table, so neither order may change alone.
    objectiveBoxes_.push_back(box);
  }
  grid->addWidget(objectives, static_cast<int>(rows.size()), 0, 1, 2);
  left->addWidget(problem);

  auto* run = new QGroupBox(QStringLiteral("run"), this);
  run->setObjectName(QStringLiteral("panrun"));
  auto* runGrid = new QGridLayout(run);
  population_ = Field(run, "EdPopulation", QStringLiteral("32"));
  generations_ = Field(run, "EdGenerations", QStringLiteral("10"));
  seed_ = Field(run, "EdSeed", QStringLiteral("1"));
  turns_ = Field(run, "EdTurns", QStringLiteral("100"));
  const std::array<std::pair<const char*, QLineEdit*>, 4> runRows{
      {{"population", population_}, {"generations", generations_}, {"seed", seed_}, {"turns", turns_}}};
  for (size_t i = 0; i < runRows.size(); ++i) {
    runGrid->addWidget(new QLabel(QString::fromLatin1(runRows[i].first), run), static_cast<int>(i), 0);
    runGrid->addWidget(runRows[i].second, static_cast<int>(i), 1);
  }
  left->addWidget(run);
  controls_ = AddStudyControls(this, left, "butapply", "Apply to lattice");
  left->addStretch();
  layout->addWidget(ScrollingColumn(left, this));

  auto* right = new QVBoxLayout;
  pair_ = new QComboBox(this);
  pair_->setObjectName(QStringLiteral("comboPair"));
  right->addWidget(pair_);
  auto* charts = new QHBoxLayout;
  frontChart_ = new ChartView(this);
  frontChart_->setObjectName(QStringLiteral("chartfront"));
  hypervolumeChart_ = new ChartView(this);
  hypervolumeChart_->setObjectName(QStringLiteral("charthv"));
  charts->addWidget(frontChart_, 2);
  charts->addWidget(hypervolumeChart_, 1);
  right->addLayout(charts, 3);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("tabfront"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(false);
  right->addWidget(table_, 2);
  layout->addLayout(right, 1);

  connect(controls_.run, &QPushButton::clicked, this, [this] { Run(); });
  connect(controls_.stop, &QPushButton::clicked, this, &TMoga::Break);
  connect(controls_.open, &QPushButton::clicked, this, &TMoga::ChooseResultDirectory);
  // Without a selected row currentRow() is -1, which ApplyFrontPoint turns down without a message.
  connect(controls_.action, &QPushButton::clicked, this, [this] { ApplyFrontPoint(table_->currentRow()); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ApplyFrontPoint(row); });
  connect(controls_.exit, &QPushButton::clicked, this, [this] { Exit(); });
  connect(pair_, &QComboBox::currentIndexChanged, this, [this] { ShowFront(); });
  resize(1100, 720);
}

// The family fields are filled in only while the list of varied families is empty, so a user's own
// choice survives closing and reopening. The turns, in contrast, are taken from the settings at
// each opening unless a run is going on.
void TMoga::Open() {
  if (vary_->text().isEmpty()) {
    // The lattice's sextupole families in lattice order: the first two correct the
    // chromaticity, the others vary (all of them when there are no others).
    std::vector<std::string> names;
    for (const Element& e : workspace_.lattice.latticeElements) {
      // A family usually appears many times in the lattice; the search keeps its first occurrence
      // only, which preserves lattice order where a sorted set would not.
      if (e.kind == kSextupole && std::find(names.begin(), names.end(), e.name) == names.end()) names.push_back(e.name);
    }
    std::string list;
    // With families A, B, C, D the loop starts at 2 and gives "C,D", and the next step sets the
    // correctors to "A,B". With a single family it starts at 0, and the corrector field is left as
    // it is.
    for (size_t i = names.size() > 2 ? 2 : 0; i < names.size(); ++i) list += (list.empty() ? "" : ",") + names[i];
    vary_->setText(ToQt(list));
    if (names.size() >= 2) chroma_->setText(ToQt(names[0] + "," + names[1]));
  }
  if (!running_) turns_->setText(QString::number(DaSettingsFromSettings(workspace_.settings).turns));
  PlaceAtFirstOpening(*this, QPoint(0, 0));
  show();
  raise();
}

// Expresses the fields as the words of a command line, so that Run can use the command's own
// parser and checks instead of a second set of rules. Nothing is validated here: bad numbers or
// empty lists pass through as text and are reported by Run.
std::vector<std::string> TMoga::StudyWords() const {
  const LatticeModel& model = workspace_.lattice;
  std::vector<std::string> words{model.workingDirectory + model.latticeFileName, "--vary", Text(vary_),
                                 "--correct-chroma", Text(chroma_)};
  std::istringstream bounds(Text(bounds_));
  // Blanks separate the bounds and each gets an option word of its own: "A=1:2 B=3:4" becomes
  // --bounds A=1:2 --bounds B=3:4. An empty field adds no words.
  for (std::string b; bounds >> b;) {
    words.push_back("--bounds");
    words.push_back(b);
  }
  if (!Text(target_).empty()) {
    words.push_back("--target");
    words.push_back(Text(target_));
  }
  std::string objectives;
  for (size_t i = 0; i < objectiveBoxes_.size(); ++i) {
    if (objectiveBoxes_[i]->isChecked()) objectives += (objectives.empty() ? "" : ",") + std::string(kMogaObjectives[i].name);
  }
  const DaSettings da = DaSettingsFromSettings(workspace_.settings);
  const std::vector<std::string> run{"--objectives",  objectives,
                                     "--population",  Text(population_),
                                     "--generations", Text(generations_),
                                     "--seed",        Text(seed_),
                                     "--turns",       Text(turns_),
                                     "--grid",        std::to_string(da.exponentX) + "," + std::to_string(da.exponentY)};
  words.insert(words.end(), run.begin(), run.end());
  // A single blank as the active segment means that none is chosen, so the option is left out.
  if (model.activeSegment != " ") {
    words.push_back("--segment");
    words.push_back(model.activeSegment);
  }
  // The beam and RF of the Touschek window; its turns are the field's.
  const TouschekInputs touschek = TouschekInputsFromSettings(workspace_.settings, model.glob.energy);
  for (const cli::TouschekInputOption& o : cli::kTouschekInputOptions) {
    // The turns were already given above from the window's field; passing the Touschek setting as
    // well would name a second, possibly different number.
    if (o.input == kTouschekTurns) continue;
    words.push_back(o.name);
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged, so the study computes with the very values of the settings.
    words.push_back(FormatGeneral(touschek[o.input], 17));
  }
  return words;
}

// True means that the worker has started, not that the study is done; RunFinished is emitted at
// the end. Each check that fails leaves its text in err or error, and these meet in one message
// box at the bottom. The shown results are cleared only after the checks have passed, so a refused
// run leaves them in place.
bool TMoga::Run() {
  if (running_) return false;
  if (!workspace_.lattice.flags.periodicFound) {
    boxes_.Error(this, QStringLiteral("The lattice has no periodic solution: run the optics first"));
    return false;
  }
  std::string error;
  const std::optional<cli::ParsedArgs> args = cli::ParseArgs(StudyWords(), cli::MogaStudyOptions(), error);
  cli::MogaDescription d;
  std::ostringstream err;
  if (!args) {
    err << error;
  } else if (const std::string missing = Nsga2ModuleError(); !missing.empty()) {
    err << missing;
  } else if (cli::ReadMogaDescription(*args, workspace_.lattice, d, err)) {
    std::optional<MogaProblem> problem = MogaProblem::Make(workspace_.lattice, d.spec, error);
    if (problem) {
      // The previous run has already posted its FinishRun, since running_ is false, so this join
      // is short and no late records of that run can mix with the new ones. It also sets the stop
      // flag, which is why the flag is cleared further down, after this call and before the new
      // thread starts.
      StopWorker();
      objectives_.clear();
      maximised_.clear();
      for (const MogaObjective o : d.spec.objectives) {
        objectives_.push_back(InfoOf(o).name);
        maximised_.push_back(InfoOf(o).maximised);
      }
      families_.clear();
      for (const MogaVariable& v : d.spec.variables) families_.push_back(v.family);
      evaluations_.clear();
      front_.clear();
      hypervolume_.clear();
      generationsDone_ = 0;
      stop_ = false;
      SetRunning(true);
      // The starting population is evaluated too, hence the one added to the generations: a
      // population of 32 over 10 generations gives 32 * 11 = 352 evaluations.
      controls_.progress->setRange(0, d.population * (d.generations + 1));
      controls_.progress->setValue(0);
      controls_.message->setText(QStringLiteral("population %1, %2 generations").arg(d.population).arg(d.generations));
      ShowFront();
      // The description is copied and the problem moved into the thread's function, because both
      // are locals of Run, which returns while the thread is still working.
      worker_ = std::jthread([this, d, p = std::move(*problem)] {
        ThreadDistributor distributor(0);
        int evaluated = 0;
        // The run of `zan moga`: the same records, fronts and hypervolumes, kept in the window.
        cli::MogaRunHooks hooks;
        hooks.recorded = [&](const Json& record) {
          // The record is copied into the queued call, as the reference belongs to the run and the
          // UI thread reads it later. The hook below is called directly, not queued, so it may run
          // before the window has taken in the record.
          QMetaObject::invokeMethod(this, [this, record] { EvaluationArrived(record); }, Qt::QueuedConnection);
          if (evaluationHook_) evaluationHook_(++evaluated);
        };
        hooks.generationDone = [&](const Nsga2Generation& g, const std::vector<double>& hypervolume) {
          std::vector<std::vector<double>> f, front;
          for (const Nsga2Individual& i : g.population) f.push_back(i.f);
          // The objective vectors were collected in population order, so the indices of the
          // non-dominated ones also select the individuals. Only their decision vectors are sent;
          // GenerationArrived finds the matching records.
          for (const size_t i : NonDominated(f)) front.push_back(g.population[i].x);
          QMetaObject::invokeMethod(
              this, [this, n = g.generation, front, hypervolume] { GenerationArrived(n, front, hypervolume); },
              Qt::QueuedConnection);
        };
        const cli::MogaRun run = cli::RunMogaStudy(p, cli::Nsga2Of(p), d, distributor, &stop_, hooks);
        // Queued calls to one object arrive in the order they were posted, so the window sees this
        // one after the run's records and generations.
        QMetaObject::invokeMethod(this, [this, complete = run.complete] { FinishRun(complete); },
                                  Qt::QueuedConnection);
      });
      return true;
    }
    err << error;
  }
  std::string text = err.str();
  // The messages are worded for the command line; "zan moga: bad value" is shown as "bad value",
  // without the trailing line ends.
  if (const std::string prefix = "zan moga: "; text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  boxes_.Error(this, ToQt(text));
  return false;
}

void TMoga::EvaluationArrived(Json record) {
  evaluations_.push_back(std::move(record));
  // The bar counts records received, so it needs no counter of its own and agrees with the numbers
  // in the messages.
  controls_.progress->setValue(static_cast<int>(evaluations_.size()));
}

// The front of a complete generation: the records of its non-dominated decision vectors, each
// evaluation once (a population may hold an individual twice), the latest record of equal ones.
void TMoga::GenerationArrived(int generation, std::vector<std::vector<double>> frontVariables,
                              std::vector<double> hypervolume) {
  // Generations count from 0, so after generation 3 has arrived four are done.
  generationsDone_ = generation + 1;
  hypervolume_ = std::move(hypervolume);
  front_.clear();
  std::set<long> listed;
  for (const std::vector<double>& x : frontVariables) {
    // Searching from the end finds the latest of equal records first. The comparison of the
    // variables is exact, without a tolerance, and a vector that matches no record is left out of
    // the front.
    for (auto r = evaluations_.rbegin(); r != evaluations_.rend(); ++r) {
      bool same = true;
      for (size_t k = 0; k < families_.size() && same; ++k) same = (*r)["variables"][families_[k]].get<double>() == x[k];
      if (!same) continue;
      // The insertion reports whether the index is new, so an individual that occurs twice in the
      // population gives one row. The break stands outside the condition: a repeated one must not
      // go on to match an older record.
      if (listed.insert((*r)["index"].get<long>()).second) front_.push_back(*r);
      break;
    }
  }
  controls_.message->setText(QStringLiteral("generation %1: %2 evaluations, %3 on the front")
                        .arg(generation)
                        .arg(evaluations_.size())
                        .arg(front_.size()));
  ShowFront();
}

// Releases the controls for both endings. After a complete run the message of the last generation
// stays; after a break the text names the last complete one, so with four generations done it says
// 3. The front shown is that of this generation, though later evaluations may have arrived.
void TMoga::FinishRun(bool complete) {
  SetRunning(false);
  if (!complete) {
    controls_.message->setText(QStringLiteral("stopped after %1 evaluations; generations up to %2 are complete")
                          .arg(evaluations_.size())
                          .arg(generationsDone_ - 1));
  }
  emit RunFinished();
}

// Only asks for the stop and returns at once. The window stays in its running state until the
// worker's FinishRun arrives, so a new run cannot start in between.
void TMoga::Break() { stop_ = true; }

void TMoga::SetRunning(bool running) {
  running_ = running;
  for (QPushButton* b : {controls_.run, controls_.open, controls_.action, controls_.exit}) b->setEnabled(!running);
  controls_.stop->setEnabled(running);
  // The search also finds nested group boxes. With the panels locked, the fields on show keep
  // describing the run in progress.
  for (QGroupBox* panel : findChildren<QGroupBox*>()) panel->setEnabled(!running);
}

// Rebuilds the pair list, both charts and the table from the result fields, with no memory of
// earlier calls. It can therefore be called with everything empty, as at the start of a run, and
// whoever changes those fields has to call it afterwards.
void TMoga::ShowFront() {
  // The pairs of objectives, kept when the objectives are the same.
  QStringList pairs;
  for (size_t a = 0; a < objectives_.size(); ++a) {
    for (size_t b = a + 1; b < objectives_.size(); ++b) pairs << ToQt(objectives_[a] + " - " + objectives_[b]);
  }
  QStringList shown;
  for (int i = 0; i < pair_->count(); ++i) shown << pair_->itemText(i);
  if (shown != pairs) {
    // Clearing and refilling the list would emit currentIndexChanged, which is connected to this
    // very method and would enter it again halfway through.
    const QSignalBlocker block(pair_);
    pair_->clear();
    pair_->addItems(pairs);
  }
  cli::MogaPictureData data;
  for (const std::string& name : objectives_) data.objectives.push_back(Label(name));
  for (const Json& r : evaluations_) {
    if (const auto v = ObjectiveValues(r, objectives_)) data.evaluated.push_back(*v);
    // The evaluation with index 0 is the starting point, marked apart from the others. The default
    // of -1 keeps a record without an index from being taken for it.
    if (r.value("index", -1L) == 0) data.start = ObjectiveValues(r, objectives_);
  }
  for (const Json& r : front_) {
    if (const auto v = ObjectiveValues(r, objectives_)) data.front.push_back(*v);
  }
  data.hypervolume = hypervolume_;
  // The chosen pair's indices, in the order of the list.
  size_t a = 0, b = 1;
  // Repeats the nested loops that built the list. With three objectives the pairs are 0-1, 0-2 and
  // 1-2: for the third entry, b goes to 2, then reaches 3, so a becomes 1 and b becomes 2. An
  // empty list has the index -1, which is raised to 0.
  for (int k = 0, chosen = std::max(0, pair_->currentIndex()); k < chosen; ++k) {
    if (++b >= objectives_.size()) b = ++a + 1;
  }
  frontChart_->SetChart(objectives_.size() >= 2 ? cli::MogaFrontChart(data, a, b) : EnsembleChart{});
  // The hypervolume per generation, of the run so far or of an opened directory's front.json.
  hypervolumeChart_->SetChart(hypervolume_.empty() ? EnsembleChart{} : cli::MogaHypervolumeChart(data));
  hypervolumeChart_->setVisible(!hypervolume_.empty());

  QStringList captions{QStringLiteral("index")};
  for (const std::string& name : objectives_) captions << ToQt(Label(name));
  for (const std::string& family : families_) captions << ToQt(family);
  table_->clear();
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);
  table_->setRowCount(static_cast<int>(front_.size()));
  for (size_t row = 0; row < front_.size(); ++row) {
    const Json& r = front_[row];
    int column = 0;
    auto set = [&](const QString& text) {
      // The table takes ownership of the item. Each call moves on one column, so the calls for a
      // row must follow the order of the captions, and a missing value needs its "-" to keep later
      // ones in place.
      table_->setItem(static_cast<int>(row), column++, new QTableWidgetItem(text));
    };
    set(QString::number(r.value("index", -1L)));
    for (const std::string& name : objectives_) {
      const Json& v = r.contains("objectives") ? r["objectives"].value(name, Json()) : Json();
      set(v.is_number() ? ToQt(FormatGeneral(v.get<double>(), 6)) : QStringLiteral("-"));
    }
    for (const std::string& family : families_) {
      const Json& v = r.contains("variables") ? r["variables"].value(family, Json()) : Json();
      set(v.is_number() ? ToQt(FormatGeneral(v.get<double>(), 8)) : QStringLiteral("-"));
    }
  }
}

void TMoga::ChooseResultDirectory() {
  FileDialogRequest request;
  request.title = QStringLiteral("the front.json of an optimisation result directory");
  request.directory = ToQt(workspace_.lattice.workingDirectory);
  request.filter = QStringLiteral("Optimisation front (front.json)|front.json");
  if (const std::optional<QString> name = dialogs_.OpenFileName(this, request)) {
    OpenResultDirectory(std::filesystem::path(ToStd(*name)).parent_path());
  }
}

// Loads a finished study in place of the shown results. The file is checked before any field is
// changed, so a failure leaves the window as it was.
bool TMoga::OpenResultDirectory(const std::filesystem::path& dir) {
  if (running_) return false;
  const std::optional<std::string> text = ReadText(dir / "front.json");
  // With exceptions switched off, malformed text gives a discarded value and a missing file gives
  // null; neither is an object, so both end in the same message.
  const Json front = text ? Json::parse(*text, nullptr, false) : Json();
  if (!front.is_object() || !front.contains("objectives") || !front.contains("front") || !front["front"].is_array()) {
    boxes_.Error(this, ToQt((dir / "front.json").string() + " cannot be read: not a finished optimisation directory"));
    return false;
  }
  objectives_.clear();
  for (const Json& name : front["objectives"]) objectives_.push_back(name.is_string() ? name.get<std::string>() : "");
  front_.assign(front["front"].begin(), front["front"].end());
  families_.clear();
  if (front.contains("start") && front["start"].contains("variables")) {
    // The varied families are taken from the keys of the starting point's variables. They become
    // the table's last columns; without a starting point the table shows objectives only.
    for (auto it = front["start"]["variables"].begin(); it != front["start"]["variables"].end(); ++it) {
      families_.push_back(it.key());
    }
  }
  evaluations_ = cli::ReadEvaluations((dir / "evaluations.jsonl").string());
  hypervolume_.clear();
  if (front.contains("hypervolume") && front["hypervolume"].is_array()) {
    // An unusable entry becomes 0 instead of being skipped, as the position in the list is the
    // generation number.
    for (const Json& v : front["hypervolume"]) hypervolume_.push_back(v.is_number() ? v.get<double>() : 0.0);
  }
  generationsDone_ = static_cast<int>(hypervolume_.size());
  controls_.message->setText(QStringLiteral("%1 evaluations, %2 on the front, from %3")
                        .arg(evaluations_.size())
                        .arg(front_.size())
                        .arg(ToQt(dir.string())));
  ShowFront();
  return true;
}

// Changes the workspace's lattice directly, but neither commits nor reverts: that question is put
// by Exit. Several points can thus be tried one after another before deciding. False means that
// the row is invalid, a run is going on, or a message has been shown.
bool TMoga::ApplyFrontPoint(int row) {
  if (running_ || row < 0 || row >= static_cast<int>(front_.size())) return false;
  const Json& record = front_[static_cast<size_t>(row)];
  if (!record.value("ok", false)) {
    boxes_.Error(this, QStringLiteral("This individual failed; it has no lattice to apply"));
    return false;
  }
  // The returned text is the error, and an empty one means success; only then are the log entry
  // and the signal sent.
  if (const std::string error = ApplyFamilyStrengths(workspace_.lattice, StrengthsOf(record)); !error.empty()) {
    boxes_.Error(this, ToQt(error));
    return false;
  }
  workspace_.log.Log(kLogPlain, "strengths of individual " + std::to_string(record.value("index", -1L)) +
                                    " applied to the lattice");
  emit StrengthsApplied();
  return true;
}

bool TMoga::Exit() {
  if (running_) return false;
  if (CommitOrRevert(workspace_.lattice, confirm_) == Answer::kCancel) return false;
  // Sent even when no point was applied: a revert may just have changed the strengths back, and
  // listeners have to follow that as well.
  emit StrengthsApplied();
  hide();
  return true;
}

// Joining on the UI thread works because the worker's calls to the window are queued and do not
// wait for it; a blocking call would leave both threads waiting for each other. Before the first
// run the thread is not joinable and only the flag is set.
void TMoga::StopWorker() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

// The title bar's close button follows the same path as the Exit button, so it cannot skip the
// question about changes. Ignoring the event keeps the window open during a run or after a cancel.
void TMoga::closeEvent(QCloseEvent* event) {
  if (running_ || !Exit()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace zan
