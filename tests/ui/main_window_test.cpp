// The main window's components, menus, enabling rule, "Last Used" list and exit steps.
#include "tests/ui/main_window_fixture.h"

#include <QTest>
#include <algorithm>
#include <vector>

namespace zan::test {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The log already holds lines when the test body starts, so nothing is triggered here. Only the
// first two lines and the last are pinned; whatever start-up logs between them may change freely.
TEST_F(MainWindowTest, StartUpLogBeginsWithTheHeldWelcomeAndEndsWithCompletion) {
  const QStringList lines = LogLines();
  // Stops the test on a short log, because front(), index 1 and back() below need lines to exist.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines.front(), "Welcome to ZAN");
  EXPECT_EQ(lines[1], QString::fromStdString("   ZAN home directory is " + home));
  EXPECT_EQ(lines.back(), "Initialization complete");
  EXPECT_TRUE(workspace.log.HeldLines().empty());
}

TEST_F(MainWindowTest, WindowCaptionAndComponents) {
  EXPECT_EQ(window->objectName(), "TMenu");
  EXPECT_EQ(window->windowTitle(), "  ZAN 3.91d");
  // Pairs the object name used for the lookup with the text the user sees. The lookup goes by
  // object name, so renaming a widget breaks the test even when its caption stays the same.
  struct Case {
    const char* objectName;
    const char* caption;
  };
  for (const Case& c : {Case{"LabFi0", "active File"}, Case{"LabFileName", "New"},
                        Case{"LabSg0", "active Segment"}}) {
    EXPECT_EQ(Find<QLabel>(c.objectName)->text(), c.caption);
  }
  for (const Case& c : {Case{"ButEdit", "Editor"}, Case{"ButOp", "Optics Design"},
                        Case{"ButSx", "Sextupoles"}, Case{"ButTr", "Phase Space"},
                        Case{"butlatsh", "Show Lattice"}}) {
    EXPECT_EQ(Find<QPushButton>(c.objectName)->text(), c.caption);
  }
  // A placeholder is drawn while no item is selected and is not itself an item, which is why
  // "none" shows although the count is 0.
  EXPECT_EQ(Find<QComboBox>("comboSeg")->placeholderText(), "none");
  EXPECT_EQ(Find<QComboBox>("comboSeg")->count(), 0);
  EXPECT_TRUE(Find<QPlainTextEdit>("errlog")->isReadOnly());
  EXPECT_EQ(Find<QPlainTextEdit>("errlog")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  for (const char* name : {"ButOp", "ButSx", "ButTr"}) EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(MainWindowTest, MenusHoldEveryEntryInOrder) {
  // One menu with its entries as pairs of object name and caption, in the order they must appear.
  // Separators are left out of the lists.
  struct MenuCase {
    const char* menu;
    const char* title;
    std::vector<std::pair<const char*, const char*>> entries;
  };
  const std::vector<MenuCase> menus = {
      {"File1", "File",
       {{"New1", "New"}, {"Open1", "Open..."}, {"Import1", "Import..."}, {"L1", "Last Used"}, {"Save1", "Save"},
        {"Saveas1", "Save as..."}, {"tm_tracy", "Export to Tracy-2..."},
        {"tm_ele", "Export to elegant..."}, {"tm_mad", "Export to MAD-X..."},
        {"tm_bmad", "Export to BMAD..."}, {"Exit1", "Exit"}}},
      {"Edit1", "Edit", {{"TextEdit1", "Text Editor"}, {"ZANEdit1", "ZAN Editor"}, {"LGBEditor1", "LGB Editor"}}},
      {"Design1", "Design",
       {{"Optics1", "Optics"}, {"Sextupoles1", "Sextupoles"}, {"NonlinearOpt1", "Nonlinear optimisation"}}},
      {"Track1", "Track",
       {{"PhaseSpace1", "Phase Space"}, {"Chromaticity1", "Off-momentum"},
        {"DynamicAperture1", "Dynamic Aperture"}, {"TouschekLifetime1", "Touschek Lifetime"}}},
      {"Extra1", "Extra",
       {{"tm_orb", "Orbit"}, {"tm_inj", "Injection"}, {"tm_geo", "Geometry"}, {"tm_cur", "Currents"},
        {"tm_ens", "Error ensemble"}, {"tm_test", "(Test)"}}},
  };
  for (const MenuCase& m : menus) {
    QMenu* menu = Find<QMenu>(m.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), m.title);
    std::vector<std::pair<QString, QString>> actual;
    // QMenu::actions() returns separators as well; skipping them leaves their places unchecked,
    // while the entries are compared strictly.
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) actual.emplace_back(action->objectName(), action->text());
    }
    std::vector<std::pair<QString, QString>> expected;
    for (const auto& [name, caption] : m.entries) expected.emplace_back(name, caption);
    // Comparing whole vectors checks number, order, object names and captions at once, so an
    // extra, missing or swapped entry fails here.
    EXPECT_EQ(actual, expected) << m.menu;
  }
  // "L1" names both a QMenu and a QAction, and the type given to Find picks one. The action is the
  // entry in the File menu, so its visibility decides whether the user sees the list.
  EXPECT_FALSE(Find<QAction>("L1")->isVisible()) << "Last Used is hidden while the list is empty";
}

// Entries whose tool window is not built stay disabled whatever the lattice, and say why.
TEST_F(MainWindowTest, EntriesWithoutWindowAreDisabledWithATip) {
  // All these flags are raised so that the lattice cannot be the reason for a disabled entry; what
  // remains is the lack of a tool window.
  workspace.lattice.flags = LatticeFlags{.latticeValid = true, .hasMonitors = true, .hasKickers = true,
                                         .periodicFound = true, .currentsAvailable = true};
  window->UpdateMainControls();
  for (const char* name : {"ButEdit", "ButOp", "Optics1", "TextEdit1", "tm_orb", "tm_test"}) {
    EXPECT_FALSE(Enabled(name)) << name;
  }
  EXPECT_EQ(Find<QAction>("Optics1")->toolTip(), kNotAvailableTip);
  EXPECT_EQ(Find<QPushButton>("ButOp")->toolTip(), kNotAvailableTip);
  for (const char* name : {"New1", "Open1", "Save1", "Saveas1", "tm_tracy", "tm_mad", "Exit1"}) {
    EXPECT_TRUE(Enabled(name)) << name;
  }

  bool opened = false;
  // Registering an opener must enable the button and replace the tip by itself: UpdateMainControls
  // is not called again before the checks. The click then shows that the button runs this very
  // callback; a disabled button would ignore it.
  window->SetToolWindowOpener(ToolWindow::kOptics, [&opened] { opened = true; });
  EXPECT_TRUE(Enabled("ButOp"));
  EXPECT_NE(Find<QAction>("Optics1")->toolTip(), kNotAvailableTip);
  QTest::mouseClick(Find<QPushButton>("ButOp"), Qt::LeftButton);
  EXPECT_TRUE(opened);
}

// The enabling rule with every window available, over the flag combinations that matter.
TEST_F(MainWindowTest, UpdateMainControlsFollowsTheLatticeFlags) {
  // With an opener for each tool window, the flags alone decide what is enabled below.
  RegisterEveryToolWindow();
  // These need only latticeValid. The second group needs periodicFound as well, as the "valid
  // lattice" and "periodic" rows show.
  const std::vector<const char*> validOnly = {"ButOp", "Optics1", "Chromaticity1", "tm_geo"};
  const std::vector<const char*> periodic = {"ButSx", "ButTr", "Sextupoles1", "PhaseSpace1",
                                             "DynamicAperture1", "TouschekLifetime1"};
  // Flags to set and the expected state of five groups: the two lists above, then tm_orb, tm_inj
  // and tm_cur.
  struct Case {
    const char* what;
    LatticeFlags flags;
    bool valid, periodic, orbit, injection, currents;
  };
  // Flags not named in a row keep their defaults. The failed expansion row has monitors and
  // kickers but no valid lattice, so tm_orb and tm_inj must stay off: either flag counts only
  // together with latticeValid. The last row shows that tm_cur follows currentsAvailable even
  // without a valid lattice.
  const std::vector<Case> cases = {
      {"empty", {}, false, false, false, false, false},
      {"valid lattice", {.latticeValid = true}, true, false, false, false, false},
      {"with monitors", {.latticeValid = true, .hasMonitors = true}, true, false, true, false, false},
      {"with kickers", {.latticeValid = true, .hasKickers = true}, true, false, false, true, false},
      {"monitors of a failed expansion", {.hasMonitors = true, .hasKickers = true}, false, false, false, false, false},
      {"periodic", {.latticeValid = true, .periodicFound = true}, true, true, false, false, false},
      {"currents", {.currentsAvailable = true}, false, false, false, false, true},
  };
  // One window goes through the rows without being rebuilt, so entries must also switch off again:
  // ButSx comes on in the "periodic" row and has to be off in the "currents" row after it.
  for (const Case& c : cases) {
    workspace.lattice.flags = c.flags;
    window->UpdateMainControls();
    for (const char* name : validOnly) EXPECT_EQ(Enabled(name), c.valid) << c.what << " " << name;
    for (const char* name : periodic) EXPECT_EQ(Enabled(name), c.periodic) << c.what << " " << name;
    EXPECT_EQ(Enabled("tm_orb"), c.orbit) << c.what;
    EXPECT_EQ(Enabled("tm_inj"), c.injection) << c.what;
    EXPECT_EQ(Enabled("tm_cur"), c.currents) << c.what;
    for (const char* name : {"New1", "Open1", "Save1", "Saveas1", "tm_tracy", "tm_mad", "TextEdit1", "ZANEdit1"}) {
      EXPECT_TRUE(Enabled(name)) << c.what << " " << name;
    }
  }
}

TEST_F(MainWindowTest, OpenDialogStartsInTheWorkingDirectory) {
  // An answer without a file name, so nothing is chosen and only the recorded request is of
  // interest.
  dialogs.answers.push_back(std::nullopt);
  Find<QAction>("Open1")->trigger();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const FileDialogRequest& request = dialogs.requests[0];
  EXPECT_EQ(request.title, "select lattice file");
  EXPECT_EQ(request.directory, QString::fromStdString(home));
  EXPECT_TRUE(request.fileName.isEmpty());
  // Description and pattern alternate, separated by "|": six parts make three filters.
  // QtNameFilters, tested at the end, turns this form into Qt's.
  EXPECT_EQ(request.filter,
            "ZAN File (*.zan)|*.zan|TRACY Lattice File (*.lat)|*.lat|MAD Input File (*.mad)|*.mad");
}

// At most five files, most recent first; a sixth pushes the oldest out, and choosing an entry
// reopens it and moves it to the top without changing the length. An entry whose file was
// deleted since only logs the error.
TEST_F(MainWindowTest, LastUsedKeepsFiveFilesMostRecentFirst) {
  // Indices start at 0 while file numbers start at 1: names[0] is lattice1.zan and names[5] is
  // lattice6.zan.
  std::vector<QString> names;
  for (int i = 1; i <= 6; ++i) {
    const fs::path file = tmp / ("lattice" + std::to_string(i) + ".zan");
    WriteText(file, "D: DRIFT, L=1; RING: D;");
    names.push_back(QString::fromStdString(file.string()));
    OpenThroughDialog(file.string());
    EXPECT_TRUE(Find<QAction>("L1")->isVisible());
    // The length grows from 1 to 5 with the first five files and stays at 5 for the sixth, which
    // drops names[0].
    EXPECT_EQ(LastUsedCaptions().size(), std::min(i, 5));
  }
  EXPECT_EQ(LastUsedCaptions(), (QStringList{names[5], names[4], names[3], names[2], names[1]}));

  // Index 2 is the third entry, names[3]. It moves to the top, names[5] and names[4] slide down
  // one place, and names[2] and names[1] stay where they were.
  Find<QMenu>("L1")->actions()[2]->trigger();
  EXPECT_EQ(workspace.lattice.latticeFileName, names[3].toStdString());
  const QStringList reordered{names[3], names[5], names[4], names[2], names[1]};
  EXPECT_EQ(LastUsedCaptions(), reordered);

  Find<QMenu>("L1")->actions()[0]->trigger();
  EXPECT_EQ(LastUsedCaptions(), reordered) << "the top entry reopened stays on top";

  // In the reordered list index 2 is now names[4], the file just deleted. Choosing it must leave
  // both the order and the current lattice, still names[3], as they are.
  fs::remove(names[4].toStdString());
  Find<QMenu>("L1")->actions()[2]->trigger();
  EXPECT_EQ(LogLines().back(), " ERROR file " + names[4] + " does not exist !");
  EXPECT_EQ(LastUsedCaptions(), reordered);
  EXPECT_EQ(workspace.lattice.latticeFileName, names[3].toStdString());
}

// A "&" in a file name is shown as such and the entry opens the file of that name.
TEST_F(MainWindowTest, LastUsedEntryWithAnAmpersand) {
  const fs::path file = tmp / "r&d.zan";
  WriteText(file, "D: DRIFT, L=1; RING: D;");
  OpenThroughDialog(file.string());
  // A failed open must not enter the list; otherwise index 0 below would be the missing file.
  OpenThroughDialog((tmp / "missing.zan").string());
  QAction* entry = Find<QMenu>("L1")->actions().at(0);
  // Qt reads a single "&" in an action's text as the mark of a shortcut key and "&&" as a plain
  // "&". The caption therefore differs from the path, and using it unchanged as a file name would
  // look for r&&d.zan.
  EXPECT_EQ(entry->text(), QString::fromStdString((tmp / "r&&d.zan").string()));
  // Cleared so that the name checked below can only come from triggering the entry.
  workspace.lattice.latticeFileName.clear();
  entry->trigger();
  EXPECT_EQ(workspace.lattice.latticeFileName, file.string());
}

// Works without the fixture because the path file has to be in the directory before StartWorkspace
// runs.
TEST(MainWindowStart, PathFileEntriesAppearUnderLastUsed) {
  TempDir tmp;
  const std::string kept = (tmp / "kept.zan").string();
  // An empty file is enough: the entry is listed because the file exists, not because it holds a
  // lattice.
  WriteText(kept, "");
  // deleted.zan is never created, so of the two lines only the second may become an entry.
  WriteText(tmp / "zan3_path.ini", (tmp / "deleted.zan").string() + "\n" + kept + "\n");
  Workspace workspace;
  StartWorkspace(workspace, tmp.path());
  FakeFileDialogs dialogs;
  // Built after StartWorkspace, so that the list is there to be shown. Being declared last, the
  // window is also destroyed before the workspace and the dialogs it was given.
  TMenu window(workspace, dialogs);
  auto* lastUsed = window.findChild<QMenu*>("L1");
  ASSERT_NE(lastUsed, nullptr);
  ASSERT_EQ(lastUsed->actions().size(), 1);
  EXPECT_EQ(lastUsed->actions()[0]->text(), QString::fromStdString(kept));
  // A submenu appears in its parent through its menuAction(), so that is where its visibility is
  // read.
  EXPECT_TRUE(lastUsed->menuAction()->isVisible());
}

TEST_F(MainWindowTest, ExitStoresSettingsAndRecentFilesThenCloses) {
  const fs::path file = tmp / "ring.zan";
  WriteText(file, "D: DRIFT, L=1; RING: D;");
  OpenThroughDialog(file.string());
  // Shown first, since a window that was never shown would pass the isVisible() check below
  // without having been closed.
  window->show();
  Find<QAction>("Exit1")->trigger();
  EXPECT_FALSE(window->isVisible());
  // The whole file is compared: one path per line, each ended by a newline, here just the one file
  // opened.
  EXPECT_EQ(ReadText(tmp / "zan3_path.ini"), file.string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(tmp / "zan3_set.ini"));
  EXPECT_FALSE(workspace.diag.IsOpen());
}

// Closing the window any other way leaves without the exit steps.
TEST_F(MainWindowTest, ClosingTheWindowWritesNothing) {
  window->show();
  // Goes straight to QWidget::close() and not through Exit1. The missing files also prove that
  // start-up does not write them.
  window->close();
  EXPECT_FALSE(fs::exists(tmp / "zan3_path.ini"));
  EXPECT_FALSE(fs::exists(tmp / "zan3_set.ini"));
}

TEST(FileDialogFilters, DescriptionsBecomeQtNameFilters) {
  // Each pair gives one filter, its description. The separate pattern can be dropped because Qt
  // takes the pattern from the parentheses, as in "ZAN File (*.zan)".
  EXPECT_EQ(QtNameFilters("ZAN File (*.zan)|*.zan|MAD Input File (*.mad)|*.mad"),
            (QStringList{"ZAN File (*.zan)", "MAD Input File (*.mad)"}));
  EXPECT_EQ(QtNameFilters("BMAD lattice file (*.bmad)|*.bmad"), QStringList{"BMAD lattice file (*.bmad)"});
}

}  // namespace
}  // namespace zan::test
