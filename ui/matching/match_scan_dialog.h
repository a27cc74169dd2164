// "Matching Scan Parameters" (TsetMatchScan): which selected target to scan, from "Minimum"
// to "Maximum" in "Nsteps" steps. "Go" closes it when all three parse; "cancel" cancels.
#pragma once

#include <QDialog>
#include <vector>

#include "optics/matching/match_scan.h"

class QComboBox;
class QLineEdit;

namespace zan {

class TsetMatchScan : public QDialog {
  Q_OBJECT

 public:
  // `targets`: indices of the selected targets; `values`: the current target values.
  TsetMatchScan(std::vector<int> targets, const MatchValues& values, QWidget* parent = nullptr);

  const MatchScanRange& Range() const { return range_; }

 private:
  void Select(int index);
  void Go();

  std::vector<int> targets_;
  std::vector<MatchScanRange> ranges_;  // per listed target, as last shown
  MatchScanRange range_;
  QComboBox* select_;
  QLineEdit* minimum_;
  QLineEdit* maximum_;
  QLineEdit* steps_;
};

}  // namespace zan
