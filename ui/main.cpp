// zan-gui: the desktop program. Initialises the workspace, shows the main window, opens the
// lattice named on the command line, and runs the event loop. With --screenshot FILE it saves
// a picture of the main window once it is shown and leaves (used by scripts/screenshot-gui.sh).
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "core/files/document.h"
#include "core/workspace.h"
#include "ui/file_dialogs.h"
#include "ui/lattice_editors.h"
#include "ui/message_boxes.h"
#include "ui/momentum_window.h"
#include "ui/tune_plot.h"
#include "ui/zanmenu.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZAN"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("ZAN lattice design"));
  parser.addHelpOption();
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save a picture of the main window to <file> and quit."),
                                      QStringLiteral("file"));
  parser.addOption(screenshot);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Lattice file to open."));
  parser.process(app);

  zan::Workspace workspace;
  zan::StartWorkspace(workspace, std::filesystem::current_path());

  zan::QtFileDialogs dialogs;
  zan::TMenu window(workspace, dialogs);
  zan::Ttuneplot tunePlot(workspace);
  window.SetTuneDiagram(&tunePlot);
  zan::QtMessageBoxes boxes;
  zan::LatticeEditors editors(workspace, boxes, window.findChild<QComboBox*>(QStringLiteral("comboSeg")));
  editors.Install(window);
  std::unique_ptr<zan::Tmomentum> momentum;
  window.SetToolWindowOpener(zan::ToolWindow::kOffMomentum, [&workspace, &momentum, &tunePlot] {
    momentum = std::make_unique<zan::Tmomentum>(workspace);
    momentum->SetTuneDiagram(&tunePlot);
    momentum->show();
    momentum->StartScan();
  });
  window.show();

  if (!parser.positionalArguments().isEmpty()) {
    window.OpenLatticeFile(QFileInfo(parser.positionalArguments().front()).absoluteFilePath());
  }

  if (parser.isSet(screenshot)) {
    const QString target = parser.value(screenshot);
    QTimer::singleShot(500, &window, [&window, target] {
      const bool saved = window.grab().save(target);
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return QApplication::exec();
}
