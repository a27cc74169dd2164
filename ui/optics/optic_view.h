// Toptic ("optic"): the optics design window. The plot of the beta functions with dispersion or
// orbit (or the beam envelopes) above the magnet strip, the view buttons over it, the table of
// lattice parameters and of the optics at the selected location on the right, the variable
// buttons and knob frames under the plot, and the button panel. Every change reruns OpticsRun
// and redraws; the window only reads its controls, calls the library and draws.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/confirm.h"
#include "core/workspace.h"
#include "optics/view/beam_envelope.h"
#include "optics/knobs/knob.h"
#include "optics/knobs/knob_optics_run.h"
#include "optics/solution/optics_run.h"
#include "optics/view/optics_view.h"
#include "optics/tune/tune_matrix.h"
#include "plot/pictures/optics_plot.h"
#include "plot/qt/strip_image_cache.h"
#include "ui/common/file_dialogs.h"
#include "ui/matching/match_window.h"
#include "ui/common/message_boxes.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace zan {

class KnobRow;
class OpticPlotArea;
class TuneDiagramInput;
class VariableButtons;

class Toptic : public QWidget, public MatchOwner {
  Q_OBJECT

 public:
  // `tuneDiagram` (may be null) receives the working point after every run; `hideTuneDiagram`
  // closes it when a run has no solution and when the window closes.
  Toptic(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
         TuneDiagramInput* tuneDiagram = nullptr, std::function<void()> hideTuneDiagram = {},
         QWidget* parent = nullptr);
  ~Toptic() override;

  // Opens the window on the current lattice: fresh table and view, variables saved, the
  // start-point dialog shown (its "Apply"/"Done" makes the first run).
  void Open();

  // The state the window shows, for its owner and tests.
  const OpticsSession& Session() const { return session_; }
  const OpticsView& View() const { return view_; }
  const OpticsPlotGeometry& Geometry() const { return geometry_; }
  const TuneMatrixResult& TuneMatrixResults() const { return tuneMatrix_.Result(); }
  int SelectedPosition() const { return selected_; }

  // The element editor (working-copy mode) changed a lattice element or a variable: the knobs
  // show the new values and the optics run again.
  void LatticeValuesChanged();

  // After a matching run (or its reset): the history cleared, the expressions re-evaluated, the
  // optics run from the matching's start position, the knob frames and the plot brought up to date.
  void MatchRedraw(int startPosition, const std::vector<int>& knobIds) override;

 signals:
  // A run finished: the lattice flags (periodic solution) may have changed.
  void OpticsComputed();
  // A double click on a magnet of the strip, or on a variable button: the element editor is
  // to open on it (its knob frame was released first).
  void ElementEditRequested(int latticeElement);
  void VariableEditRequested(int variable);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void LayOutControls();
  QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, void (Toptic::*slot)());

  // OpticsRun from the last start, then redraw (beep on a failed solution).
  void Run();
  // After every run (also a knob's): tune diagram, plot, table, main window.
  void AfterRun();
  // The lattice was expanded anew while the window was open (another segment or file): the
  // table, the history and the view start afresh on it.
  void FitTableToLattice();
  // Plot and table from the current table.
  void Redraw();
  void DrawPlot();
  void FillTable();
  FineSamplingOptions Sampling() const;

  void View(ViewButton button);
  void Scale(bool beta, double factor);

  // The button panel.
  void StartClick();
  void MomentumClick();
  void EnvelopeClick();
  void PlotClick();
  void MatchingClick();
  void OmkClick();
  void TuneMatrixClick();
  void TxtClick();
  void GpClick();
  void LinearClick();
  void ImportQClick();
  void KickerClick();
  void PrintClick();
  void ExitClick();
  bool Close();

  // The mouse on the plot.
  void PlotRightClicked(QPoint at);
  void PlotMoved(QPoint at);
  void PlotDragStarted(QPoint from);
  void PlotDoubleClicked(QPoint at);
  // The lattice position of the magnet-strip symbol under the pixel, if any.
  std::optional<int> StripPositionAt(QPoint at) const;

  Workspace& workspace_;
  MessageBoxes& boxes_;
  FileDialogs& dialogs_;
  Confirm& confirm_;
  TuneDiagramInput* tuneDiagram_;
  std::function<void()> hideTuneDiagram_;

  OpticsSession session_;
  OpticsKnobOwner knobOwner_;
  std::unique_ptr<KnobBank> bank_;
  CurveSampler sampler_;
  StripImageCache stripCache_;
  TuneMatrix tuneMatrix_;
  OpticsView view_;
  OpticsPlotGeometry geometry_;
  OpticsPlotScales scales_;
  EnvelopeSettings envelope_;
  EnvelopeScales envelopeScales_;
  std::vector<SamplePoint> reference_;
  std::vector<SamplePoint> column0_;  // the sampled column 0 of the last drawing
  std::vector<Variable> savedVariables_;
  SecondCurve secondCurve_ = SecondCurve::kDispersion;
  bool autoScale_ = true;
  int selected_ = 0;
  bool open_ = false;

  OpticPlotArea* plot_ = nullptr;
  QLabel* stripName_ = nullptr;
  QLabel* hint_ = nullptr;
  QTableWidget* table_ = nullptr;
  QWidget* knobArea_ = nullptr;  // holds the variable buttons and the knob frames
  KnobRow* knobs_ = nullptr;
  VariableButtons* variables_ = nullptr;
  QWidget* panel_ = nullptr;
  std::vector<QPushButton*> viewButtons_;
  QPushButton* autoButton_ = nullptr;
  QPushButton* curveButton_ = nullptr;
  QPushButton* linearButton_ = nullptr;
  QPushButton* kickerButton_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QPointer<TMatch> match_;  // while the matching window is open
};

}  // namespace zan
