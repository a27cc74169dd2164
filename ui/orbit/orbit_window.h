// TOrbit ("Orbit"): the closed orbit (or trajectory) of a lattice with errors. In orbit mode
// it misaligns magnets, girders and joints (panel "misalign + correct"), corrects the orbit
// with the correctors by the truncated SVD of the response matrix (singular-value bars and
// slider), and shows statistics and a monitor's reading; in injection mode it switches the
// pulsed kickers instead. Two plots (x and y) show orbit and monitors, corrector kicks or
// misalignments along s; correctors and kickers are dragged from their shapes onto knob frames.
// The calculation is the library's OrbitStudy; the window reads controls and shows results.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "core/model/confirm.h"
#include "core/workspace.h"
#include "optics/knobs/knob.h"
#include "studies/orbit/orbit_study.h"
#include "ui/common/message_boxes.h"
#include "ui/orbit/orbit_plots.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace zan {

class KnobRow;
class MisalignmentFields;
class NumericEdit;
class NumericLabel;
class OrbitShape;
class TFigure;

class TOrbit : public QWidget, public KnobOwner {
  Q_OBJECT

 public:
  TOrbit(Workspace& workspace, MessageBoxes& boxes, Confirm& confirm, QWidget* parent = nullptr);
  ~TOrbit() override;

  // Collects the devices, runs the orbit from the periodic start and opens the start-point
  // dialog (window-modal) over the shown window.
  void Open(OrbitMode mode);
  // Exit: "Save changes ?" when strengths changed; false (window stays) on Cancel.
  bool Close();

  // The study while the window is open, else null.
  const OrbitStudy* Study() const { return study_.get(); }
  OrbitStatisticsMode StatisticsMode() const { return statisticsMode_; }

  void KnobApplied(int number, KnobRerun rerun) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildShapes();
  void ClearShapes();
  void OpenStartDialog();
  void Refresh();
  void ShowStatistics();
  void ShowStatus();
  void ShowBpm();
  void ShowSingularValues();

  bool ReadInputs(MisalignmentInputs& inputs);
  void SetClick();
  void ZeroClick();
  void ResetClick();
  void MonitorsClick();
  void CorrectClick();
  void SliderMoved(int position);
  void PlaneClick();
  void StatisticsClick();
  void ContentClick();
  void BpmModeClick();
  void BpmSetClick();
  void SelectBpm(int element);
  void KickClick();
  void KickTurns(int delta);
  void DppEntered(double percent);

  Workspace& workspace_;
  MessageBoxes& boxes_;
  Confirm& confirm_;
  OrbitMode mode_ = OrbitMode::kOrbit;
  std::unique_ptr<OrbitStudy> study_;
  std::unique_ptr<KnobBank> bank_;
  KnobRow* knobs_ = nullptr;
  std::vector<OrbitShape*> shapes_;

  OrbitStatisticsMode statisticsMode_ = OrbitStatisticsMode::kBpm;
  OrbitPlotContent content_ = OrbitPlotContent::kOrbit;
  bool referenceMode_ = false;
  int selectedBpm_ = -1;
  bool includeMonitors_ = true;
  int plane_ = -1;  // of the singular-value plot
  int kickTurns_ = 1;
  std::array<double, 2> largest_{};  // plot ranges kept with "keep max."

  QWidget* misalignPanel_ = nullptr;
  QWidget* kickPanel_ = nullptr;
  std::unique_ptr<MisalignmentFields> misalignment_;
  NumericEdit* dpp_ = nullptr;
  QCheckBox* nonlinear_ = nullptr;
  QCheckBox* keepMax_ = nullptr;
  QLabel* periodic_ = nullptr;
  QLabel* lost_ = nullptr;
  QLabel* state_ = nullptr;
  QPushButton* monitors_ = nullptr;
  QPushButton* planeButton_ = nullptr;
  QSlider* slider_ = nullptr;
  TFigure* singular_ = nullptr;
  std::array<TFigure*, 2> plots_{};
  QFrame* strip_ = nullptr;
  QLabel* bpmName_ = nullptr;
  std::array<NumericEdit*, 4> bpmFields_{};
  QPushButton* bpmMode_ = nullptr;
  QPushButton* bpmSet_ = nullptr;
  QPushButton* statisticsButton_ = nullptr;
  std::array<QLabel*, 2> statisticsTitles_{};
  std::array<NumericLabel*, 6> statistics_{};
  QPushButton* contentButton_ = nullptr;
  QPushButton* kick_ = nullptr;
  QLineEdit* turns_ = nullptr;
  QPushButton* turnsDown_ = nullptr;
  QPushButton* turnsUp_ = nullptr;
};

}  // namespace zan
