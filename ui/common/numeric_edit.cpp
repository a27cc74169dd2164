#include "ui/common/numeric_edit.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include "core/text/format.h"
#include "ui/common/fitted_number.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

// QLineEdit keeps this many pixels free on each side of its text, inside the contents rect.
constexpr int kLineEditTextMargin = 2;

}  // namespace

NumericEdit::NumericEdit(MessageBoxes& boxes, Format format, QWidget* parent)
    : QLineEdit(parent), boxes_(boxes), format_(std::move(format)) {
  connect(this, &QLineEdit::textEdited, this, &NumericEdit::TakeCommaAsPoint);
  connect(this, &QLineEdit::returnPressed, this, &NumericEdit::Commit);
}

void NumericEdit::SetValue(double value) {
  value_ = value;
  hasValue_ = true;
  Refit();
}

void NumericEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  if (text() == shown_) Refit();
}

int NumericEdit::TextWidth() {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  return contents.marginsRemoved(textMargins()).width() - 2 * kLineEditTextMargin;
}

void NumericEdit::Refit() {
  if (!hasValue_) return;
  const std::string whole = format_(value_);
  const FittedNumber fitted = FitNumber(value_, whole, fontMetrics(), TextWidth());
  shown_ = fitted.text;
  shortened_ = fitted.shortened;
  setText(shown_);
  setCursorPosition(0);  // the leading digits and the sign stay in view
  setToolTip(fitted.shortened ? ToQt(whole) : QString());
}

void NumericEdit::TakeCommaAsPoint() {
  if (!text().contains(QLatin1Char(','))) return;
  const int cursor = cursorPosition();
  setText(text().replace(QLatin1Char(','), QLatin1Char('.')));
  setCursorPosition(cursor);
}

std::optional<double> NumericEdit::Value() const {
  // A shortened text untouched since the program showed it: the value itself.
  if (hasValue_ && shortened_ && text() == shown_) return value_;
  return ParseNumber(ToStd(text()));
}

void NumericEdit::Commit() {
  const std::optional<double> value = Value();
  if (!value) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + text());
    setFocus();
    return;
  }
  SetValue(*value);
  emit Committed(*value);
}

}  // namespace zan
