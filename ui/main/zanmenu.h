// TMenu, the main window: the active lattice file and segment, the message log, the File menu
// and the entries that open the tool windows. The window only wires: the document steps are
// in core/document.h, the enabling rule in ui/main_controls.h.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/export_dialect.h"
#include "core/workspace.h"
#include "ui/common/file_dialogs.h"
#include "ui/main/log_window.h"
#include "ui/main/main_controls.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace zan {

class Ttuneplot;

class TMenu : public QMainWindow {
  Q_OBJECT

 public:
  // Takes over the workspace's log (the held lines first) and logs "Initialization complete".
  TMenu(Workspace& workspace, FileDialogs& dialogs, QWidget* parent = nullptr);
  ~TMenu() override;

  // A tool window makes its entries live by registering how it is opened.
  void SetToolWindowOpener(ToolWindow window, std::function<void()> open);

  // The program's tune diagram, which stores its settings when the program exits.
  void SetTuneDiagram(Ttuneplot* tunePlot) { tunePlot_ = tunePlot; }

  // Opens a lattice file and shows it: file name, segments, enabled controls.
  void OpenLatticeFile(const QString& name);

 public slots:
  // Enables buttons and menu entries by the lattice flags (after open, new, a segment change,
  // and when the optics window reports a result).
  void UpdateMainControls();
  // A tool window replaced the lattice: its file name, segments and the enabled controls.
  void ShowReplacedLattice();

 private:
  void BuildControls();
  void BuildMenus();
  QAction* AddEntry(QMenu* menu, const char* objectName, const char* caption);
  void ConnectToolWindows();
  void OpenToolWindow(ToolWindow window);
  void SetControlState(const char* objectName, bool enabled, bool available);

  void New1Click();
  void Import1Click();
  void Open1Click();
  void Save1Click();
  void Saveas1Click();
  void ExportClick(LatticeFormat format);
  void Exit1Click();
  void comboSegChange(int index);
  void butlatshClick();
  // The save dialog of a format, pre-filled with the name proposed for it.
  std::optional<QString> AskSaveFileName(LatticeFormat format);
  void ShowFileName();
  void RefillSegments();
  void ShowRecentFiles();

  Workspace& workspace_;
  FileDialogs& dialogs_;
  std::map<ToolWindow, std::function<void()>> openers_;

  QLabel* labFileName_ = nullptr;
  QComboBox* comboSeg_ = nullptr;
  QPlainTextEdit* errlog_ = nullptr;
  QMenu* lastUsed_ = nullptr;
  std::unique_ptr<LogWindowSink> logSink_;
  Ttuneplot* tunePlot_ = nullptr;
};

}  // namespace zan
