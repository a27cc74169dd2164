// TsetMomentum ("Set Momentum Mode"): the momentum mode (three columns at dp/p = 0, -d, +d)
// and its d in percent ("dpp", "+/- dP/P [%]").
#pragma once

#include <QDialog>

#include "optics/solution/optics_run.h"
#include "ui/common/message_boxes.h"

class QCheckBox;
class QLineEdit;

namespace zan {

class TsetMomentum : public QDialog {
  Q_OBJECT

 public:
  TsetMomentum(OpticsRunOptions& options, MessageBoxes& boxes, QWidget* parent = nullptr);

 signals:
  void Applied();

 private:
  void Ok();

  OpticsRunOptions& options_;
  MessageBoxes& boxes_;
  QCheckBox* mode_ = nullptr;
  QLineEdit* dpp_ = nullptr;
};

}  // namespace zan
