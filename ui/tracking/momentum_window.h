// Tmomentum ("Variation of beam parameters with momentum"): scans dp/p on a worker thread,
// plots a chosen quantity against dp/p with fits, targets and the analytic tune curves, and
// adjusts the sextupole and multipole families towards target polynomials (Powell on a worker
// thread; "Break" stops it after the evaluation in progress).
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "core/model/confirm.h"
#include "core/workspace.h"
#include "numerics/powell.h"
#include "optics/momentum/momentum_families.h"
#include "optics/momentum/momentum_plot_data.h"
#include "optics/momentum/momentum_settings.h"
#include "optics/tune/tune_diagram.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;

namespace zan {

class MessageBoxes;
class NumericEdit;
class TFigure;

class Tmomentum : public QWidget {
  Q_OBJECT

 public:
  // Reads the settings and stored targets, places the window and builds the knob list; the
  // first scan starts with StartScan.
  Tmomentum(Workspace& workspace, MessageBoxes& boxes, Confirm& confirm, QWidget* parent = nullptr);
  ~Tmomentum() override;

  // The tune diagram for the working point, the chromatic curve and the scan's tunes, and how
  // to close it (when there is no periodic solution and when the window closes).
  void SetTuneDiagram(TuneDiagramInput* diagram, std::function<void()> close = {});
  // The ring chromaticities of the sextupole calculation (analytic tune curves).
  void SetChromaticities(const MomentumChromaticities& chromaticities) { chromaticities_ = chromaticities; }

  // Go: a full scan with the fields' range and steps; ignored while a calculation runs.
  void StartScan();
  bool Busy() const { return busy_ != Work::kIdle; }
  bool Optimising() const { return busy_ == Work::kOptimising; }
  const MomentumScan& Scan() const { return scan_; }
  const MomentumTargets& Targets() const { return targets_; }
  const std::vector<MomentumKnob>& Knobs() const { return knobs_; }
  int Mode() const { return settings_.mode; }
  int FitOrder() const { return settings_.order; }

 signals:
  void ScanFinished();
  void OptimisationFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Work { kIdle, kScanning, kOptimising };

  void BuildControls();
  std::optional<double> FieldValue(NumericEdit* field);
  bool ReadOrder();
  // While a scan or an optimisation runs only Stop (scan) or Break (optimisation) and the
  // display controls act.
  void EnableControls();
  QWidget* BuildModes();
  QWidget* BuildPanel();
  void RunScan(const MomentumScanOptions& options);
  void ScanDone();
  void Redraw(bool storedRange = false);
  void FillFitTable();
  void TargetEdited(QTableWidgetItem* item);
  void MarkTunes();
  void SetMode(int mode);
  void ModeChecked(int q, bool on);
  void ShowRows();
  // The rows' penalties, and the total in LabPentot unless `total` is false.
  void ShowPenalties(bool total = true);
  void KnobFactorChanged(size_t k, double factor);
  void Optimize();
  void Evaluated(MomentumScan scan, MomentumTargets targets, double normalised, bool improved);
  void OptimisationDone(std::vector<MomentumKnob> knobs, MomentumScan scan, MomentumTargets targets,
                        bool aborted);
  void Reset();
  void WriteText();
  void WritePicture();
  bool Exit();
  void StopWorker();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  Confirm& confirm_;
  TuneDiagramInput* diagram_ = nullptr;
  std::function<void()> closeDiagram_;
  MomentumChromaticities chromaticities_;
  MomentumWindowSettings settings_;
  MomentumScan scan_;
  MomentumTargets targets_;
  MomentumStoredRanges ranges_{};
  MomentumTuneCurves curves_;
  std::vector<MomentumKnob> knobs_;
  bool difference_ = false;
  bool open_ = true;
  Work busy_ = Work::kIdle;
  std::jthread worker_;
  std::atomic<bool> stop_{false};
  PowellControl control_;

  NumericEdit* range_ = nullptr;
  NumericEdit* steps_ = nullptr;
  NumericEdit* order_edit_ = nullptr;
  QCheckBox* periodic_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* fit_ = nullptr;
  QPushButton* units_ = nullptr;
  QLabel* unitsLabel_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::array<QRadioButton*, kMomentumPlotModeCount> modes_{};
  std::array<QCheckBox*, kMomentumPlotModeCount> modeChecks_{};
  std::array<QPushButton*, kMomentumRows> rowNames_{};
  std::array<NumericEdit*, kMomentumRows> rowWeights_{};
  std::array<QLabel*, kMomentumRows> rowPenalties_{};
  QLabel* totalPenalty_ = nullptr;
  std::vector<QCheckBox*> knobIncluded_;
  std::vector<QLabel*> knobStrengths_;
  std::vector<NumericEdit*> knobFactors_;
  QPushButton* optimize_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* difference_button_ = nullptr;
  TFigure* figure_ = nullptr;
};

}  // namespace zan
