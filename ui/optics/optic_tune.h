// TtuneMatrix: the tune matrix dialog. Measures the response of the tunes to the focusing and
// defocusing quadrupole families when it opens, shows the inverse, and sets the tunes asked
// ("Set") or goes back to the strengths it found ("Reset").
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "core/workspace.h"
#include "optics/tune/tune_matrix.h"
#include "ui/common/message_boxes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zan {

class NumericLabel;

class TtuneMatrix : public QDialog {
  Q_OBJECT

 public:
  // `changed` is called after every run the dialog started (the window redraws).
  TtuneMatrix(OpticsSession& session, Workspace& workspace, TuneMatrix& matrix, MessageBoxes& boxes,
              std::function<void()> changed, QWidget* parent = nullptr);

  // Measures with the exponent of the edit and shows the result.
  void Measure();

 private:
  void Set();
  void Reset();
  void ShowTunes();

  OpticsSession& session_;
  Workspace& workspace_;
  TuneMatrix& matrix_;
  MessageBoxes& boxes_;
  std::function<void()> changed_;
  QLineEdit* exponent_ = nullptr;
  NumericLabel* dkF_ = nullptr;
  NumericLabel* dkD_ = nullptr;
  std::array<NumericLabel*, 4> inverse_{};
  QLineEdit* qx_ = nullptr;
  QLineEdit* qy_ = nullptr;
  QPushButton* set_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace zan
