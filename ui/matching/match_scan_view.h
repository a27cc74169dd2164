// The scan plot of the matching window: one quantity of the scan steps (a function, 1 ... 16
// of the targets, or a knob) against the scanned value, steps that ended successfully in blue
// and failed ones in red; "<" and ">" cycle the functions and the knobs; "write data to file"
// writes the "_scan" table; "close" hides the view.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "optics/matching/match_scan.h"
#include "ui/common/message_boxes.h"

class QLabel;
class QLineEdit;

namespace zan {

class TFigure;

class MatchScanView : public QWidget {
  Q_OBJECT

 public:
  MatchScanView(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);

  // Shows a finished scan (kept until the next one), starting with the scanned function.
  void SetScan(std::unique_ptr<MatchScan> scan, std::vector<std::string> knobNames);
  // What is drawn: a function index (0-based target) or, when knob >= 0, a knob.
  int Function() const { return function_; }
  int Knob() const { return knob_; }

 signals:
  void Closed();

 private:
  void Redraw();
  void StepFunction(int delta);
  void StepKnob(int delta);
  void WriteFile();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  std::unique_ptr<MatchScan> scan_;
  std::vector<std::string> knobNames_;
  int function_ = 0;
  int knob_ = -1;
  TFigure* figure_;
  QLabel* caption_;
  QLineEdit* suffix_;
};

}  // namespace zan
