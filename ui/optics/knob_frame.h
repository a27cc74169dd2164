// Tknob: one knob frame ("kn_" + n) of the optics or orbit window: the name of the element or
// variable it controls, the parameter label, a value edit, a slider over the range, the range
// edits and the buttons "<>", "><", "Reset" and "X". It shows knob n of a KnobBank and hands
// every action to it; magnets and variables are connected by dropping them on the frame.
#pragma once

#include <QFrame>

#include "optics/knobs/knob.h"
#include "ui/common/message_boxes.h"

class QLabel;
class QPushButton;
class QSlider;

namespace zan {

class NumericEdit;

class Tknob : public QFrame {
  Q_OBJECT

 public:
  Tknob(KnobBank& bank, const LatticeModel& model, int number, MessageBoxes& boxes, QWidget* parent = nullptr);

  int Number() const { return number_; }
  // Shows the knob's current state.
  void ShowKnob();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShowFree();
  void ShowRange(const KnobState& knob);
  void ValueEntered(double value);
  void MinEntered(double value);
  void MaxEntered(double value);
  void SliderMoved(int position);
  // Shows a refusal of the bank, then the knob as it stands.
  void Refused(const std::optional<std::string>& message);

  KnobBank& bank_;
  const LatticeModel& model_;
  int number_;
  MessageBoxes& boxes_;
  QLabel* name_ = nullptr;
  QLabel* parameter_ = nullptr;
  NumericEdit* value_ = nullptr;
  NumericEdit* min_ = nullptr;
  NumericEdit* max_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* widen_ = nullptr;
  QPushButton* narrow_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* free_ = nullptr;
};

}  // namespace zan
