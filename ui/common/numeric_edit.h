// A numeric edit field as every ZAN window has them: a "," typed is taken as "."; Enter
// commits; an invalid number shows "Invalid numeric format: " + text and the field keeps the
// focus; a valid one is handed on (Committed) and the field shows it re-formatted.
// A value shown by the program is fitted to the field's width (see FitNumber) and, as long as
// the field still shows a shortened text, Enter commits that value itself, not its shortened text.
#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>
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
  // The value the field holds: the one the program showed while its shortened text is
  // untouched, otherwise the text read as a number (none when it is not one).
  std::optional<double> Value() const;

 signals:
  void Committed(double value);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void TakeCommaAsPoint();
  void Commit();
  void Refit();
  int TextWidth();

  MessageBoxes& boxes_;
  Format format_;
  double value_ = 0.0;
  bool hasValue_ = false;
  QString shown_;  // the text SetValue put in the field
  bool shortened_ = false;
};

}  // namespace zan
