// TCSex: one line of the sextupole window per sextupole family, octupole or decapole: the
// element name, the integrated strength with step buttons, reset, off and a lock box. The
// line only asks for values (ValueRequested); the window decides and shows the outcome.
#pragma once

#include <QWidget>
#include <cstdint>

#include "ui/common/message_boxes.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zan {

class NumericEdit;

class TCSex : public QWidget {
  Q_OBJECT

 public:
  // kind: 0 sextupole, 1 octupole, 2 decapole; colour 0xRRGGBB of the line's background.
  TCSex(MessageBoxes& boxes, int kind, const QString& name, std::uint32_t colour, QWidget* parent = nullptr);

  int Kind() const { return kind_; }
  // The shown value; `red` marks a value clipped to the maximum.
  void ShowValue(double value, bool red);
  void SetStep(double step) { step_ = step; }
  void SetReference(double reference) { reference_ = reference; }
  // The line's colour (orange while it serves the chromaticity correction).
  void SetColour(std::uint32_t colour);
  // The lock box ticked or not, and whether the user may change it.
  void SetLock(bool locked, bool enabled);

 signals:
  void ValueRequested(double value);
  void LockToggled(bool locked);

 private:
  void Request(double value) { emit ValueRequested(value); }
  void ApplyLock(bool locked);

  int kind_;
  double value_ = 0.0, step_ = 0.0, reference_ = 0.0;
  QLabel* name_ = nullptr;
  NumericEdit* edit_ = nullptr;
  QCheckBox* lock_ = nullptr;
  QPushButton* buttons_[6] = {};
};

}  // namespace zan
