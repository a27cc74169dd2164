// A numeric edit field as every ZAN window has them: a "," typed is taken as "."; Enter
// commits; an invalid number shows "Invalid numeric format: " + text and the field keeps the
// focus; a valid one is handed on (Committed) and the field shows it re-formatted.
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

#include "ui/common/message_boxes.h"

namespace zan {

class NumericEdit : public QLineEdit {
  Q_OBJECT

 public:
  using Format = std::function<std::string(double)>;

  NumericEdit(MessageBoxes& boxes, Format format, QWidget* parent = nullptr);

  // Shows a value in the field's format.
  void SetValue(double value);

 signals:
  void Committed(double value);

 private:
  void TakeCommaAsPoint();
  void Commit();

  MessageBoxes& boxes_;
  Format format_;
};

}  // namespace zan
