// TtrackDA, "Dynamic Aperture Tracking": the test grid over one of three planes (X vs Y, X vs
// dp/p, Y vs dp/p) scaled from the linear acceptance, tracked cell by cell on worker threads
// while the figure marks each finished cell; surviving and lost cells with the linear
// acceptance once the run is complete. "Stop" sets the flag the particles test once per turn.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "core/workspace.h"
#include "tracking/aperture/da_study.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zan {

class MessageBoxes;
class NumericEdit;
class TFigure;

class TtrackDA : public QWidget {
  Q_OBJECT

 public:
  TtrackDA(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~TtrackDA() override;

  bool Busy() const { return worker_.joinable(); }
  bool ResultValid() const { return valid_; }
  const DaGrid& Grid() const { return grid_; }
  const DaStudy& Study() const { return *study_; }

 protected:
  void closeEvent(class QCloseEvent* event) override;
  void showEvent(class QShowEvent* event) override;
  void resizeEvent(class QResizeEvent* event) override;

 private:
  void BuildControls();
  void ReadSettings();
  void SelectPlane(DaPlane plane);
  void ChangeExponent(int tag);
  void MomentumEntered(double percent);
  // New settings for the study: the result is no longer valid and the grid is shown again.
  void Apply(const DaSettings& settings);
  void ShowFields();
  void Redraw();
  void StartOrStop();
  void CellsDone(const std::vector<DaCellResult>& cells, int done, int total, int run);
  void RunFinished(bool valid, const DaGrid& grid, int run);
  void Export();
  void Exit();
  void JoinWorker();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  std::unique_ptr<DaStudy> study_;
  DaGrid grid_;
  bool valid_ = false;
  int rays_ = 3;
  double resolution_ = 1e-5;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  int run_ = 0;            // number of the current run; cells of an older one are not drawn
  bool changedInRun_ = false;

  QRadioButton *rbxy_, *rbxp_, *rbyp_;
  QLabel *labdpp_, *LabNx_, *LabNy_, *LabNg1_, *Labng2_;
  NumericEdit *eddpp_, *edturns_, *edspos_, *edax_, *eday_;
  QCheckBox* cbxaper_;
  QPushButton *butstart_, *butexport_, *butexit_;
  QProgressBar* progress_;
  TFigure* fig_;
};

}  // namespace zan
