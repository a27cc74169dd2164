// The matching window TMatch: start, matching and intermediate point, the 18 targets with
// their values, the candidate knobs, and a run of the matching (optics/match.h) on a worker
// thread that shows every iteration; "Abort" stops it after the iteration it is in. Accept
// keeps the new strengths, Reset and Retry restore those from before "Go!". "Scan" repeats
// the matching over a range of one target's values (optics/match_scan.h) and plots it.
#pragma once

#include <QDialog>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "core/workspace.h"
#include "optics/matching/match.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_points.h"
#include "optics/matching/match_scan.h"
#include "ui/common/message_boxes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class QGridLayout;

namespace zan {

class NumericEdit;
class NumericLabel;

class MatchScanView;

// The window that opens the matching (the optics window): after a run it recomputes its optics
// from the start position and redraws, and updates the knob frames of the matched knobs.
class MatchOwner {
 public:
  virtual ~MatchOwner() = default;
  virtual void MatchRedraw(int startPosition, const std::vector<int>& knobIds) = 0;
};

class TMatch : public QDialog {
  Q_OBJECT

 public:
  TMatch(Workspace& workspace, MessageBoxes& boxes, MatchOwner* owner, QWidget* parent = nullptr);
  ~TMatch() override;

  // True while the worker thread runs.
  bool Running() const { return worker_ != nullptr; }
  // Iterations the worker has finished in the present run (ahead of the shown progress).
  int StepsDone() const { return stepsDone_.load(); }

  // Escape and the window's close button during a run abort it instead of closing.
  void reject() override;

 private:
  void BuildTargets(QGridLayout* grid);
  void BuildButtons(QGridLayout* grid);
  void ReadSettings();
  void StoreSettings();
  void PointsChanged();
  void BuildKnobs();
  void UpdateGo();
  void ShowValues(const MatchValues& values, int precision, int decimals);
  // The 18 values at the present strengths, for the chosen points.
  void ShowCurrentValues();
  MatchSettings CollectSettings();
  void Go();
  void Scan();
  void StartScan(const MatchScanRange& range);
  void ScanFinished();
  std::vector<std::string> KnobNames(const std::vector<int>& ids) const;
  void Progress(int iteration, double dK, bool improved, std::vector<double> best);
  void Finished();
  void Abort();
  void Accept();
  void ResetRun();
  void Retry();
  void Show();
  void Clear();
  void Cancel();
  void RestoreStart();
  // The controls that read or change the lattice are locked while the worker owns it.
  void LockControls(bool running);

  Workspace& workspace_;
  MessageBoxes& boxes_;
  MatchOwner* owner_;
  std::vector<MatchPointChoice> starts_, matches_, mids_;
  std::vector<MatchKnob> candidates_;
  MatchPoints points_;

  QWidget* pointsGroup_;
  QWidget* targetsGroup_;
  QComboBox* inipoint_;
  QComboBox* matpoint_;
  QComboBox* midpoint_;
  QLabel* iniS_;
  QLabel* matS_;
  QLabel* midS_;
  std::array<QCheckBox*, kMatchTargetCount> csel_{};
  std::array<NumericEdit*, kMatchTargetCount> ed_{};
  std::array<NumericLabel*, kMatchTargetCount> lab_{};
  MatchValues targets_{};
  QCheckBox* bends_;
  QWidget* knobPanel_;
  QGridLayout* knobGrid_;
  std::vector<QCheckBox*> cknb_;
  QWidget* runPanel_;
  QTableWidget* grid_;
  QLabel* iteration_;
  QLabel* dK_;
  QLabel* result_;
  QLineEdit* edIter_;
  QLineEdit* edFrac_;
  QLineEdit* edPrec_;
  int maxIterations_ = 200;
  double fraction_ = 1.0;
  int precisionExponent_ = 6;
  QPushButton* go_;
  QPushButton* cancel_;
  QPushButton* abort_;
  QPushButton* accept_;
  QPushButton* reset_;
  QPushButton* retry_;
  QPushButton* show_;
  QPushButton* clear_;
  QPushButton* scan_;
  MatchScanView* scanView_;
  std::unique_ptr<MatchScan> scanRun_;

  std::unique_ptr<MatchRun> run_;
  std::atomic<bool> stop_{false};
  std::atomic<int> stepsDone_{0};
  QThread* worker_ = nullptr;
};

}  // namespace zan
