/*
 * Keeps the value and its full text apart from the text on show, so that each resize fits the
 * number anew from the full text and not from one already shortened. A placeholder switches the
 * fitting off until the next value is set.
 */
#include "ui/common/numeric_label.h"

#include <algorithm>

#include "core/text/format.h"
#include "ui/common/fitted_number.h"
#include "ui/common/qt_text.h"

namespace zan {

NumericLabel::NumericLabel(Format format, QWidget* parent) : QLabel(parent), format_(std::move(format)) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumericLabel::SetValue(double value) { SetValue(value, format_ ? format_(value) : FormatShortest(value)); }

void NumericLabel::SetValue(double value, std::string whole) {
  value_ = value;
  whole_ = std::move(whole);
  hasValue_ = true;
  Refit();
  // The size hint depends on the full text, so the layout has to be told that it may have changed.
  updateGeometry();
}

void NumericLabel::SetPlaceholder(const QString& text) {
  hasValue_ = false;
  setToolTip(QString());
  setText(text);
}

QSize NumericLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  if (hasValue_) {
    // QLabel's own hint measures the text on show, which may be shortened; measuring the full text
    // lets the label grow back.
    const int frame = width() - contentsRect().width();
    hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(ToQt(whole_)) + 2 * margin() + frame));
  }
  return hint;
}

void NumericLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Refit();
}

void NumericLabel::Refit() {
  if (!hasValue_) return;
  const FittedNumber fitted = FitNumber(value_, whole_, fontMetrics(), contentsRect().width() - 2 * margin());
  setText(fitted.text);
  setToolTip(fitted.shortened ? ToQt(whole_) : QString());
}

}  // namespace zan
