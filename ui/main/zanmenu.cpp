/*
 * Builds the main window and passes its clicks on to the workspace functions, then brings the
 * widgets back in line with the workspace. The lattice, its flags and the recent names live in the
 * workspace; the window holds only widgets, the log sink and the registered openers. After a step
 * that may change the lattice, the handlers refresh the file name or segments as needed and end
 * with UpdateMainControls. Tool windows are reached through the control table, whose object names
 * must match those given to the widgets here.
 */
#include "ui/main/zanmenu.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "core/files/document.h"
#include "core/files/export_files.h"
#include "core/expansion/lattice_listing.h"
#include "ui/common/qt_text.h"
#include "ui/main/segment_box.h"
#include "ui/optics/tune_plot.h"

namespace zan {
namespace {

// The object name is what findChild looks up later, so it must equal the name in the control table
// for the button to be wired and enabled.
QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

}  // namespace

// The order matters: ConnectToolWindows and UpdateMainControls find the widgets by object name, so
// the controls and menus must exist first, and the sink needs errlog_, which BuildControls
// creates. The sink is set before the final message so that the message appears in the window.
TMenu::TMenu(Workspace& workspace, FileDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TMenu"));
  setWindowTitle(QStringLiteral("  ZAN 3.91d"));
  BuildControls();
  BuildMenus();
  ConnectToolWindows();
  UpdateMainControls();
  logSink_ = std::make_unique<LogWindowSink>(errlog_);
  workspace_.log.SetSink(logSink_.get());
  workspace_.log.Log(kLogBare, "Initialization complete");
}

// The log holds a plain pointer to the sink, and logSink_ is destroyed right after this body.
// Resetting the pointer first keeps later messages from reaching a dead object, as the workspace
// is only referenced here and can outlive the window.
TMenu::~TMenu() {
  workspace_.log.SetSink(nullptr);
}

void TMenu::BuildControls() {
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);

  grid->addWidget(MakeLabel(central, "LabFi0", QStringLiteral("active File")), 0, 0);
  labFileName_ = MakeLabel(central, "LabFileName", QStringLiteral("New"));
  labFileName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(labFileName_, 0, 1, 1, 3);

  grid->addWidget(MakeLabel(central, "LabSg0", QStringLiteral("active Segment")), 1, 0);
  comboSeg_ = new QComboBox(central);
  comboSeg_->setObjectName(QStringLiteral("comboSeg"));
  comboSeg_->setPlaceholderText(QStringLiteral("none"));
  comboSeg_->setMinimumContentsLength(16);
  // Only a choice by the user changes the segment, not the refill after an open.
  connect(comboSeg_, &QComboBox::activated, this, &TMenu::comboSegChange);
  grid->addWidget(comboSeg_, 1, 1, 1, 2);
  QPushButton* showLattice = MakeButton(central, "butlatsh", "Show Lattice");
  connect(showLattice, &QPushButton::clicked, this, &TMenu::butlatshClick);
  grid->addWidget(showLattice, 1, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(MakeButton(central, "ButEdit", "Editor"));
  buttons->addWidget(MakeButton(central, "ButOp", "Optics Design"));
  buttons->addWidget(MakeButton(central, "ButSx", "Sextupoles"));
  buttons->addWidget(MakeButton(central, "ButTr", "Phase Space"));
  grid->addLayout(buttons, 2, 0, 1, 4);

  errlog_ = new QPlainTextEdit(central);
  errlog_->setObjectName(QStringLiteral("errlog"));
  errlog_->setReadOnly(true);
  errlog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  errlog_->setLineWrapMode(QPlainTextEdit::NoWrap);
  errlog_->setFont(QFont(QStringLiteral("Monospace")));
  grid->addWidget(errlog_, 3, 0, 1, 4);
  // Row 3, the message log, takes the extra height when the window grows; the rows above keep
  // theirs.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);

  setCentralWidget(central);
  resize(720, 480);
}

QAction* TMenu::AddEntry(QMenu* menu, const char* objectName, const char* caption) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

void TMenu::BuildMenus() {
  auto addMenu = [this](const char* objectName, const char* title) {
    QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title));
    menu->setObjectName(QString::fromLatin1(objectName));
    // QMenu does not show the tool tips of its entries by default; without this the tip on
    // unavailable entries would never appear.
    menu->setToolTipsVisible(true);
    return menu;
  };

  QMenu* file = addMenu("File1", "File");
  connect(AddEntry(file, "New1", "New"), &QAction::triggered, this, &TMenu::New1Click);
  connect(AddEntry(file, "Open1", "Open..."), &QAction::triggered, this, &TMenu::Open1Click);
  connect(AddEntry(file, "Import1", "Import..."), &QAction::triggered, this, &TMenu::Import1Click);
  lastUsed_ = file->addMenu(QStringLiteral("Last Used"));
  lastUsed_->setObjectName(QStringLiteral("L1"));
  lastUsed_->menuAction()->setObjectName(QStringLiteral("L1"));
  // Fills the submenu at once, or hides it while there are no recent names; lastUsed_ must be set
  // before this call.
  ShowRecentFiles();
  connect(AddEntry(file, "Save1", "Save"), &QAction::triggered, this, &TMenu::Save1Click);
  connect(AddEntry(file, "Saveas1", "Save as..."), &QAction::triggered, this, &TMenu::Saveas1Click);
  file->addSeparator();
  struct ExportEntry {
    const char* objectName;
    const char* caption;
    LatticeFormat format;
  };
  for (const ExportEntry& entry : {ExportEntry{"tm_tracy", "Export to Tracy-2...", LatticeFormat::kTracy2},
                                   ExportEntry{"tm_ele", "Export to elegant...", LatticeFormat::kElegant},
                                   ExportEntry{"tm_mad", "Export to MAD-X...", LatticeFormat::kMadX},
                                   ExportEntry{"tm_bmad", "Export to BMAD...", LatticeFormat::kBmad}}) {
    // The lambda needs its own copy, because `entry` refers to an element of a temporary list that
    // is gone by the time the user clicks.
    const LatticeFormat format = entry.format;
    connect(AddEntry(file, entry.objectName, entry.caption), &QAction::triggered, this,
            [this, format] { ExportClick(format); });
  }
  file->addSeparator();
  connect(AddEntry(file, "Exit1", "Exit"), &QAction::triggered, this, &TMenu::Exit1Click);

  // The entries from here on get no slot of their own; ConnectToolWindows connects them through
  // the control table.
  QMenu* edit = addMenu("Edit1", "Edit");
  AddEntry(edit, "TextEdit1", "Text Editor");
  AddEntry(edit, "ZANEdit1", "ZAN Editor");
  AddEntry(edit, "LGBEditor1", "LGB Editor");

  QMenu* design = addMenu("Design1", "Design");
  AddEntry(design, "Optics1", "Optics");
  AddEntry(design, "Sextupoles1", "Sextupoles");
  AddEntry(design, "NonlinearOpt1", "Nonlinear optimisation");

  QMenu* track = addMenu("Track1", "Track");
  AddEntry(track, "PhaseSpace1", "Phase Space");
  AddEntry(track, "Chromaticity1", "Off-momentum");
  AddEntry(track, "DynamicAperture1", "Dynamic Aperture");
  AddEntry(track, "TouschekLifetime1", "Touschek Lifetime");

  QMenu* extra = addMenu("Extra1", "Extra");
  AddEntry(extra, "tm_orb", "Orbit");
  AddEntry(extra, "tm_inj", "Injection");
  AddEntry(extra, "tm_geo", "Geometry");
  AddEntry(extra, "tm_cur", "Currents");
  AddEntry(extra, "tm_ens", "Error ensemble");
  AddEntry(extra, "tm_test", "(Test)");
}

// Looks for a menu entry first and then for a button; a name that matches neither is passed over.
// The lambda stores only the window's identifier, so an opener registered later is still found
// when the click comes.
void TMenu::ConnectToolWindows() {
  for (const MainControl& control : MainControls()) {
    // Rows without a window, such as New1 or Save1, already have their slots from BuildMenus; the
    // table only governs whether they are enabled.
    if (control.window == ToolWindow::kNone) continue;
    const QString name = QString::fromLatin1(control.objectName);
    const ToolWindow window = control.window;
    if (auto* action = findChild<QAction*>(name)) {
      connect(action, &QAction::triggered, this, [this, window] { OpenToolWindow(window); });
    } else if (auto* button = findChild<QPushButton*>(name)) {
      connect(button, &QPushButton::clicked, this, [this, window] { OpenToolWindow(window); });
    }
  }
}

// Registering the same window again replaces its opener. The function must not be empty, since
// OpenToolWindow calls it unchecked and an empty std::function throws. The refresh is needed
// because the entries were disabled as long as no opener existed.
void TMenu::SetToolWindowOpener(ToolWindow window, std::function<void()> open) {
  openers_[window] = std::move(open);
  UpdateMainControls();
}

void TMenu::OpenToolWindow(ToolWindow window) {
  const auto found = openers_.find(window);
  // Without a registered opener the click has no effect.
  if (found != openers_.end()) found->second();
}

// `available` decides only the tool tip, `enabled` only the state, so a control disabled by its
// rule alone carries no "not available" tip.
void TMenu::SetControlState(const char* objectName, bool enabled, bool available) {
  const QString name = QString::fromLatin1(objectName);
  const QString tip = available ? QString() : QString::fromLatin1(kNotAvailableTip);
  if (auto* action = findChild<QAction*>(name)) {
    action->setEnabled(enabled);
    // A menu entry falls back to its own caption as the tip, while a button gets an empty one and
    // so shows none.
    action->setToolTip(tip.isEmpty() ? action->text() : tip);
  } else if (auto* widget = findChild<QWidget*>(name)) {
    widget->setEnabled(enabled);
    widget->setToolTip(tip);
  }
}

// A control is live when its window has an opener and its rule holds. With a valid lattice but no
// optics opener, Optics1 is disabled and carries the tip; with the opener but no valid lattice, it
// is disabled without the tip.
void TMenu::UpdateMainControls() {
  const LatticeFlags& flags = workspace_.lattice.flags;
  for (const MainControl& control : MainControls()) {
    const bool available = control.window == ToolWindow::kNone || openers_.contains(control.window);
    SetControlState(control.objectName, available && RuleHolds(control.rule, flags), available);
  }
}

void TMenu::New1Click() {
  NewLattice(workspace_);
  labFileName_->setText(QStringLiteral("New"));
  // Clearing the box does not emit activated, so comboSegChange does not run for the old entries.
  comboSeg_->clear();
  comboSeg_->setPlaceholderText(QStringLiteral("select!"));
  UpdateMainControls();
}

void TMenu::Open1Click() {
  FileDialogRequest request;
  request.title = QStringLiteral("select lattice file");
  request.directory = ToQt(workspace_.lattice.workingDirectory);
  request.filter = QStringLiteral(
      "ZAN File (*.zan)|*.zan|TRACY Lattice File (*.lat)|*.lat|MAD Input File (*.mad)|*.mad");
  // Without a name from the dialog the current lattice stays as it is.
  if (const std::optional<QString> name = dialogs_.OpenFileName(this, request)) OpenLatticeFile(*name);
}

// A MAD-X or elegant lattice becomes the current lattice; Save writes it as NAME.zan.
void TMenu::Import1Click() {
  FileDialogRequest request;
  request.title = QStringLiteral("select MAD-X or elegant lattice file");
  request.directory = ToQt(workspace_.lattice.workingDirectory);
  request.filter = QStringLiteral("MAD-X File (*.madx *.seq *.seqx *.mad)|*.madx;*.seq;*.seqx;*.mad|"
                                  "elegant File (*.lte)|*.lte");
  const std::optional<QString> name = dialogs_.OpenFileName(this, request);
  if (!name) return;
  // The name and segments are refreshed only on success, whereas the controls are updated in
  // either case.
  if (zan::ImportLatticeIntoWorkspace(workspace_, name->toStdString())) {
    ShowFileName();
    RefillSegments();
  }
  UpdateMainControls();
}

void TMenu::OpenLatticeFile(const QString& name) {
  // The zan:: prefix is required: inside the class the plain name finds the member function, which
  // would hide the free function taking the workspace.
  if (zan::OpenLatticeFile(workspace_, name.toStdString())) {
    ShowFileName();
    RefillSegments();
    ShowRecentFiles();
  }
  UpdateMainControls();
}

// Returns no value when the dialog gives no name, and the callers then write nothing. The
// directory, filter and default suffix come from the lattice and the format, so Save as and the
// exports share this one path.
std::optional<QString> TMenu::AskSaveFileName(LatticeFormat format) {
  const LatticeFileType& type = FileTypeOf(format);
  const LatticeModel& model = workspace_.lattice;
  FileDialogRequest request;
  request.directory = ToQt(model.workingDirectory);
  // Without a lattice file name Save as proposes nothing rather than a bare ".zan".
  if (!FileNameStem(model.latticeFileName).empty() || !type.nameSuffix.empty()) {
    // Reached also without a lattice file name if the format has a name suffix, because the
    // proposal is then more than a bare extension.
    request.fileName = ToQt(ProposedFileName(model, format).string());
  }
  request.filter = ToQt(type.dialogFilter);
  request.defaultSuffix = ToQt(type.extension);
  return dialogs_.SaveFileName(this, request);
}

void TMenu::Save1Click() {
  WriteLatticeFile(workspace_, LatticeFormat::kZan, workspace_.lattice.latticeFileName);
  ShowRecentFiles();
}

void TMenu::Saveas1Click() {
  const std::optional<QString> name = AskSaveFileName(LatticeFormat::kZan);
  if (!name) return;
  // The chosen name becomes the lattice's own, so a later Save goes to the same file.
  workspace_.lattice.latticeFileName = name->toStdString();
  WriteLatticeFile(workspace_, LatticeFormat::kZan, workspace_.lattice.latticeFileName);
  ShowFileName();
  ShowRecentFiles();
}

// Unlike Save as, an export leaves latticeFileName untouched, so Save keeps writing to the
// lattice's own file.
void TMenu::ExportClick(LatticeFormat format) {
  if (const std::optional<QString> name = AskSaveFileName(format)) {
    WriteLatticeFile(workspace_, format, name->toStdString());
  }
}

void TMenu::comboSegChange(int index) {
  // The segment is chosen by its name, not by its position in the box.
  ChooseActiveSegment(workspace_, comboSeg_->itemText(index).toStdString());
  UpdateMainControls();
}

void TMenu::butlatshClick() {
  // Emptying the box first leaves the listing alone in it, since ListLattice writes through the
  // log that feeds this same sink.
  logSink_->Clear();
  ListLattice(workspace_.lattice, workspace_.log);
}

// The same refresh as after a successful open, except that the recent files are not touched.
void TMenu::ShowReplacedLattice() {
  ShowFileName();
  RefillSegments();
  UpdateMainControls();
}

void TMenu::ShowFileName() { labFileName_->setText(ToQt(ShownFileName(workspace_.lattice.latticeFileName))); }

// One "Last Used" entry per recently used file, captioned with its full name; the submenu
// only grows, and is shown once it has an entry.
void TMenu::ShowRecentFiles() {
  const std::vector<std::string>& names = workspace_.recent.Names();
  QList<QAction*> entries = lastUsed_->actions();
  while (static_cast<size_t>(entries.size()) < names.size()) {
    QAction* entry = lastUsed_->addAction(QString());
    // The file name is read from the entry at the moment of the click, so an entry reused for
    // another file opens the file it currently shows. toString() yields a separate string, which
    // stays valid while OpenLatticeFile rewrites the entries.
    connect(entry, &QAction::triggered, this,
            [this, entry] { OpenLatticeFile(entry->data().toString()); });
    entries.append(entry);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const QString name = ToQt(names[i]);
    QString caption = name;
    // Qt takes a single & in a caption as a shortcut mark, so it is doubled: "a&b.zan" is set as
    // "a&&b.zan" and shown as "a&b.zan". replace() changes the string in place, hence the copy;
    // the data keeps the real name.
    entries[static_cast<qsizetype>(i)]->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    entries[static_cast<qsizetype>(i)]->setData(name);
  }
  lastUsed_->menuAction()->setVisible(!names.empty());
}

void TMenu::Exit1Click() {
  // The tune diagram is optional and stays null until SetTuneDiagram is called.
  if (tunePlot_ != nullptr) tunePlot_->StoreSettings();
  ExitWorkspace(workspace_);
  close();
}

// "select!" as the box's text, the segment names in file order, the last one (the segment the
// reader expanded) selected.
void TMenu::RefillSegments() { FillSegmentBox(comboSeg_, workspace_.lattice, true); }

}  // namespace zan
