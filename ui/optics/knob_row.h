// The row of knob frames under a plot (Tknob "kn_1" … "kn_10") and the row of variable buttons
// ("varbut_0" …) above it. The optics window (and later the orbit window) owns a KnobBank and
// places these rows; the rows keep the frames in step with the bank.
#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

#include "optics/knobs/knob.h"
#include "ui/common/message_boxes.h"

namespace zan {

class Tknob;

class KnobRow : public QWidget {
  Q_OBJECT

 public:
  KnobRow(KnobBank& bank, const LatticeModel& model, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~KnobRow() override;

  // Lays the frames out for a plot of this width: width / 200 frames (rounded, at most 10),
  // each width / count wide; surplus frames are released and destroyed.
  void LayOut(int plotWidth, int height);
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  Tknob* Frame(int n) const { return frames_[static_cast<size_t>(n - 1)]; }

 private:
  KnobBank& bank_;
  const LatticeModel& model_;
  MessageBoxes& boxes_;
  std::vector<Tknob*> frames_;
};

// One variable button: the variable's name in Courier, yellow for a plain number, tool-tip
// coloured for a variable defined by an expression. Dragging it carries the variable to a knob
// frame; a double click asks for the variable editor.
class VariableButton : public QLabel {
  Q_OBJECT

 public:
  VariableButton(const Variable& variable, int index, int number, QWidget* parent = nullptr);
  int Variable() const { return variable_; }

 signals:
  void EditRequested(int variable);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int variable_;
  QPoint pressed_;
  bool armed_ = false;
};

class VariableButtons : public QWidget {
  Q_OBJECT

 public:
  VariableButtons(KnobBank& bank, LatticeModel& model, QWidget* parent = nullptr);

  // One button per variable the lattice's element expressions use; false when there is none
  // (the window then leaves the row out).
  bool Build();
  // Buttons plotWidth / count wide, at most 100, 16 pixels high.
  void LayOut(int plotWidth);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }

 signals:
  // A double click released the variable's knob; the window opens the variable editor.
  void EditVariable(int variable);

 private:
  KnobBank& bank_;
  LatticeModel& model_;
  std::vector<VariableButton*> buttons_;
};

}  // namespace zan
