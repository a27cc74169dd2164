// TCHam: one line of the sextupole window per design term: name, target (real terms only),
// value, a bar of the term's weighted size relative to the largest, and the weight exponent
// with "-" and "+". The line asks (WeightRequested, TargetRequested); the window decides.
#pragma once

#include <QWidget>
#include <cstdint>

#include "ui/common/message_boxes.h"

class QLabel;
class QPushButton;

namespace zan {

class NumericEdit;
class NumericLabel;
class TermBar;

class TCHam : public QWidget {
  Q_OBJECT

 public:
  TCHam(MessageBoxes& boxes, int term, QWidget* parent = nullptr);

  // Value label, bar (|weighted| / largest) and weight.
  void Show(double value, double weighted, double largest, double weight);
  void ShowTarget(double target);
  // Disabled: grey, weight controls off (option off, or terms 0 and 1 under correction).
  void SetActive(bool active);
  // Background: 0 the line's own, else 0xRRGGBB (vector colours, highlight, correction).
  void SetTint(std::uint32_t rgb);
  double BarRatio() const;

 signals:
  void WeightRequested(double weight);
  void TargetRequested(double target);

 private:
  void ApplyBackground();

  int term_;
  double weight_ = 0.0;
  std::uint32_t tint_ = 0;
  bool active_ = true;
  QLabel* name_ = nullptr;
  NumericEdit* target_ = nullptr;
  NumericLabel* value_ = nullptr;
  TermBar* bar_ = nullptr;
  NumericEdit* weightEdit_ = nullptr;
  QPushButton* minus_ = nullptr;
  QPushButton* plus_ = nullptr;
};

}  // namespace zan
