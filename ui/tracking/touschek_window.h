// TtrackT ("Touschek tracking"): the Touschek lifetime study of the lattice. Twelve inputs
// (beam, RF, sampling, tracking, residual gas), thirteen outputs and the linear and dynamic
// lifetimes, nine plot views along one period with a zoom, "Track" and "Track Sync" for the
// momentum acceptance by tracking on a worker thread with "Break", and the exports (picture,
// sample table, ZAPLAT input).
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/workspace.h"
#include "plot/pictures/touschek_plot.h"
#include "tracking/touschek/touschek_study.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace zan {

class MessageBoxes;
class NumericEdit;
class TouschekArea;

class TtrackT : public QWidget {
  Q_OBJECT

 public:
  TtrackT(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~TtrackT() override;

  // Copies the lattice energy, reads the settings, computes the study on the current lattice
  // and shows the window.
  void Open();
  // Track (synchronous: Track Sync) on a worker thread; ignored while one runs.
  void StartTracking(bool synchronous);
  void Break();
  bool Tracking() const { return tracking_; }
  // Exit: writes the settings and closes.
  void Exit();

  const TouschekStudy* Study() const { return study_.get(); }
  int PlotChoice() const { return choice_; }
  const TouschekZoom& Zoom() const { return zoom_; }
  // "Export Plot", "Exp.Data", "ZAPLAT": the path written, empty when it could not be.
  std::string ExportPlot();
  std::string ExportData();
  std::string ExportZaplat();

 signals:
  void TrackingFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TouschekArea;
  void BuildControls();
  void InputCommitted(int k, double value);
  void ShowResults();
  void SetChoice(int choice);
  void SetTrackingControls(bool tracking);
  void FinishTracking(AcceptanceResult result);
  void StopWorker();
  std::string BaseName() const;
  bool WriteText(const std::string& path, const std::string& text);

  Workspace& workspace_;
  MessageBoxes& boxes_;
  std::unique_ptr<TouschekStudy> study_;
  int choice_ = kTouschekPlotBeta;
  TouschekZoom zoom_;
  std::vector<AcceptanceTest> tests_;
  std::jthread worker_;
  std::atomic<bool> stop_{false};
  bool tracking_ = false;

  QGroupBox* panin_ = nullptr;
  QGroupBox* panot_ = nullptr;
  std::array<NumericEdit*, kTouschekInputCount> inputs_{};
  std::array<NumericEdit*, kTouschekOutputCount> outputs_{};
  QLabel* labtlin_ = nullptr;
  QLabel* labdyn_ = nullptr;
  QLabel* labmsg_ = nullptr;
  QGroupBox* rgshow_ = nullptr;
  std::array<QRadioButton*, kTouschekPlotCount> choices_{};
  QPushButton* butt_ = nullptr;
  QPushButton* buttS_ = nullptr;
  QPushButton* butbreak_ = nullptr;
  QPushButton* butex_ = nullptr;
  std::array<QPushButton*, 3> exports_{};  // butmeta, Butfile, butzap
  TouschekArea* area_ = nullptr;
};

}  // namespace zan
