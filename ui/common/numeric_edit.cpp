#include "ui/common/numeric_edit.h"

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {

NumericEdit::NumericEdit(MessageBoxes& boxes, Format format, QWidget* parent)
    : QLineEdit(parent), boxes_(boxes), format_(std::move(format)) {
  connect(this, &QLineEdit::textEdited, this, &NumericEdit::TakeCommaAsPoint);
  connect(this, &QLineEdit::returnPressed, this, &NumericEdit::Commit);
}

void NumericEdit::SetValue(double value) { setText(ToQt(format_(value))); }

void NumericEdit::TakeCommaAsPoint() {
  if (!text().contains(QLatin1Char(','))) return;
  const int cursor = cursorPosition();
  setText(text().replace(QLatin1Char(','), QLatin1Char('.')));
  setCursorPosition(cursor);
}

void NumericEdit::Commit() {
  const std::optional<double> value = ParseNumber(ToStd(text()));
  if (!value) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + text());
    setFocus();
    return;
  }
  SetValue(*value);
  emit Committed(*value);
}

}  // namespace zan
