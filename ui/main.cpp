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
#include <optional>

#include "core/files/document.h"
#include "core/workspace.h"
#include "nonlinear/sextupole_desk.h"
#include "optics/momentum/momentum_plot_data.h"
#include "ui/common/file_dialogs.h"
#include "ui/editors/lattice_editors.h"
#include "ui/common/confirm_box.h"
#include "ui/main/coupling_test.h"
#include "ui/editors/element_setup_dialog.h"
#include "ui/sextupoles/chroma_window.h"
#include "ui/lgb/lgb_edit.h"
#include "ui/common/message_boxes.h"
#include "ui/optics/optic_view.h"
#include "ui/currents/currents_window.h"
#include "ui/geometry/geometry_window.h"
#include "ui/tracking/momentum_window.h"
#include "ui/orbit/orbit_window.h"
#include "ui/studies/ensemble_window.h"
#include "ui/studies/moga_window.h"
#include "ui/optics/tune_plot.h"
#include "ui/tracking/track_da_window.h"
#include "ui/tracking/touschek_window.h"
#include "ui/tracking/track_phase_window.h"
#include "ui/main/zanmenu.h"
#include "ui/common/zan_application.h"

namespace {

// The ring chromaticities (linear, quadratic, cubic) of the sextupole window's last results.
zan::MomentumChromaticities MomentumChromaticitiesOf(const std::optional<zan::SextupoleResults>& results) {
  zan::MomentumChromaticities c;
  if (!results || !results->available) return c;
  c.available = true;
  for (size_t i = 0; i < c.x.size(); ++i) {
    c.x[i] = results->chromX[i];
    c.y[i] = results->chromY[i];
  }
  return c;
}

// The tune shifts with amplitude per 2J (terms 12..14) of the sextupole window's last results,
// when it computed them.
std::optional<zan::AdtsCoefficients> AdtsCoefficientsOf(const std::optional<zan::SextupoleResults>& results) {
  if (!results || !results->available || !results->incqxx) return std::nullopt;
  return zan::AdtsCoefficients{results->qxx, results->qxy, results->qyy};
}

}  // namespace

int main(int argc, char** argv) {
  zan::ZanApplication app(argc, argv);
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
  zan::TGeometry geometry(workspace, dialogs);
  window.SetToolWindowOpener(zan::ToolWindow::kGeometry, [&geometry] { geometry.Open(); });
  zan::TCurrents currents(workspace);
  window.SetToolWindowOpener(zan::ToolWindow::kCurrents, [&currents] { currents.Open(); });
  zan::QtMessageBoxes boxes;
  zan::LatticeEditors editors(workspace, boxes, window.findChild<QComboBox*>(QStringLiteral("comboSeg")));
  editors.Install(window);
  zan::QtConfirm confirm;
  zan::Toptic optics(workspace, boxes, dialogs, confirm, &tunePlot, [&tunePlot] { tunePlot.hide(); });
  window.SetToolWindowOpener(zan::ToolWindow::kOptics, [&optics] { optics.Open(); });
  zan::TChroma chroma(workspace, boxes, dialogs, confirm, &tunePlot, [&tunePlot] { tunePlot.hide(); });
  window.SetToolWindowOpener(zan::ToolWindow::kSextupoles, [&chroma] { chroma.Open(); });
  QObject::connect(&optics, &zan::Toptic::OpticsComputed, &window, &zan::TMenu::UpdateMainControls);
  zan::TEditElemSet& elementSetup = editors.ElementSetup();
  QObject::connect(&optics, &zan::Toptic::ElementEditRequested, &elementSetup, &zan::TEditElemSet::EditLatticeElement);
  QObject::connect(&optics, &zan::Toptic::VariableEditRequested, &elementSetup,
                   &zan::TEditElemSet::EditLatticeVariable);
  QObject::connect(&elementSetup, &zan::TEditElemSet::LatticeElementChanged, &optics,
                   &zan::Toptic::LatticeValuesChanged);
  QObject::connect(&elementSetup, &zan::TEditElemSet::LatticeVariableChanged, &optics,
                   &zan::Toptic::LatticeValuesChanged);
  // The phase-space window, made anew (on the current lattice) each time it is opened.
  std::unique_ptr<zan::Ttrackp> phaseSpace;
  window.SetToolWindowOpener(zan::ToolWindow::kPhaseSpace, [&] {
    phaseSpace = std::make_unique<zan::Ttrackp>(workspace, boxes);
    phaseSpace->SetAnalyticTuneShifts(AdtsCoefficientsOf(chroma.Results()));
    // Its working point, run particles and amplitude-scan points go onto the tune diagram.
    phaseSpace->SetTuneDiagramHook(
        {[&tunePlot](double qx, double qy) { tunePlot.SetWorkingPoint(qx, qy); },
         [&tunePlot](int series, double qx, double qy) {
           if (series < 0) {
             tunePlot.AddTunePoint(false, 0.0, 0.0, qy, qx);
           } else {
             tunePlot.AddScanPoint(series, qy, qx);
           }
         },
         [&tunePlot] { tunePlot.ClearPoints(); }});
    phaseSpace->show();
  });
  zan::TOrbit orbit(workspace, boxes, confirm);
  window.SetToolWindowOpener(zan::ToolWindow::kOrbit, [&orbit] { orbit.Open(zan::OrbitMode::kOrbit); });
  window.SetToolWindowOpener(zan::ToolWindow::kInjection, [&orbit] { orbit.Open(zan::OrbitMode::kInjection); });
  window.SetToolWindowOpener(zan::ToolWindow::kCouplingTest, [&workspace] { zan::RunCouplingTest(workspace); });
  zan::TLGBEdit lgbEditor(workspace, boxes);
  window.SetToolWindowOpener(zan::ToolWindow::kLgbEditor, [&lgbEditor] {
    lgbEditor.show();
    lgbEditor.raise();
  });
  std::unique_ptr<zan::Tmomentum> momentum;
  window.SetToolWindowOpener(zan::ToolWindow::kOffMomentum, [&workspace, &momentum, &tunePlot, &boxes, &confirm, &chroma] {
    if (momentum && momentum->isVisible()) {
      momentum->raise();
      return;
    }
    momentum = std::make_unique<zan::Tmomentum>(workspace, boxes, confirm);
    momentum->SetTuneDiagram(&tunePlot, [&tunePlot] { tunePlot.hide(); });
    momentum->SetChromaticities(MomentumChromaticitiesOf(chroma.Results()));
    momentum->show();
    momentum->StartScan();
  });
  // The off-momentum window draws the tune curves of the sextupole window's chromaticities.
  QObject::connect(&chroma, &zan::TChroma::ResultsStored, [&chroma, &momentum] {
    if (momentum) momentum->SetChromaticities(MomentumChromaticitiesOf(chroma.Results()));
  });
  // The dynamic-aperture window, made anew (on the current lattice) each time it is opened.
  std::unique_ptr<zan::TtrackDA> dynamicAperture;
  window.SetToolWindowOpener(zan::ToolWindow::kDynamicAperture, [&] {
    dynamicAperture = std::make_unique<zan::TtrackDA>(workspace, boxes);
    dynamicAperture->show();
  });
  zan::TtrackT touschek(workspace, boxes);
  window.SetToolWindowOpener(zan::ToolWindow::kTouschek, [&touschek] { touschek.Open(); });
  zan::TEnsemble ensemble(workspace, boxes, dialogs, confirm);
  window.SetToolWindowOpener(zan::ToolWindow::kEnsemble, [&ensemble] { ensemble.Open(); });
  QObject::connect(&ensemble, &zan::TEnsemble::LatticeReplaced, &window, &zan::TMenu::ShowReplacedLattice);
  // The optimisation window applies a point of its front to the lattice; the optics window
  // follows.
  zan::TMoga moga(workspace, boxes, dialogs, confirm);
  window.SetToolWindowOpener(zan::ToolWindow::kNonlinearOptimisation, [&moga] { moga.Open(); });
  QObject::connect(&moga, &zan::TMoga::StrengthsApplied, &optics, &zan::Toptic::LatticeValuesChanged);
  // An open sextupole window sets its design up again on the applied strengths.
  QObject::connect(&moga, &zan::TMoga::StrengthsApplied, &chroma, [&chroma] {
    if (chroma.isVisible() && !chroma.Optimizing()) chroma.Open();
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
