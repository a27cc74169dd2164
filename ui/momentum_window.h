// Tmomentum ("Variation of beam parameters with momentum"): runs the momentum scan of the
// lattice on a worker thread and plots a chosen quantity against dp/p with its polynomial fit.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <thread>

#include "core/workspace.h"
#include "optics/momentum_targets.h"
#include "optics/tune_diagram.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zan {

class MomentumPlotArea;

class Tmomentum : public QWidget {
  Q_OBJECT

 public:
  explicit Tmomentum(Workspace& workspace, QWidget* parent = nullptr);
  ~Tmomentum() override;

  // The tune diagram that shows the working point and the tunes of the scan (none: null).
  void SetTuneDiagram(TuneDiagramInput* diagram) { diagram_ = diagram; }
  // Starts a scan with the fields' range and steps (Go); ignored while one runs.
  void StartScan();
  bool Scanning() const { return worker_.joinable() && !finished_; }
  const MomentumScan& Scan() const { return scan_; }
  int Mode() const { return mode_; }
  int FitOrder() const { return order_; }

 signals:
  void ScanFinished();

 private:
  void BuildControls();
  void ShowScan();
  void SetMode(int mode);
  void FillFitTable();
  void MarkTunes();

  Workspace& workspace_;
  TuneDiagramInput* diagram_ = nullptr;
  MomentumScan scan_;
  MomentumTargets targets_;
  int mode_ = 0;
  int order_ = 2;
  std::jthread worker_;
  std::atomic<bool> stop_{false};
  bool finished_ = true;

  QLineEdit* range_ = nullptr;
  QLineEdit* steps_ = nullptr;
  QLineEdit* order_edit_ = nullptr;
  QCheckBox* periodic_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* fit_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::array<QRadioButton*, kMomentumPlotModeCount> modes_{};
  MomentumPlotArea* area_ = nullptr;
};

}  // namespace zan
