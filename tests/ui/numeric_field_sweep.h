// The sweep every window's numeric fields must pass: each visible NumericLabel and NumericEdit
// is given extreme values, and the text it then shows must fit the field and read back as the
// value to the precision it shows (no leading digits or sign cut off, nothing rounded beyond
// the last digit written). NaN shows as "NAN".
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <cmath>
#include <string>

#include "core/text/format.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/numeric_label.h"

namespace zan::test {

// Values that have cut digits off before: large with a sign, tiny, and the term of a large ring.
inline constexpr double kExtremeValues[] = {1e6, -1e6, 1e-9, -1e-9, -132825.32, 120600.9, NAN};

// Does `shown` read back as `value` to half a unit of its last significant digit? Zeros ending a
// fraction are not counted as significant (formats pad them after rounding to a precision).
inline ::testing::AssertionResult ReadsBackAs(const QString& shown, double value) {
  const std::string text = shown.toStdString();
  if (std::isnan(value)) {
    return text == "NAN" ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "shows " << text;
  }
  const std::optional<double> parsed = ParseNumber(text);
  if (!parsed) return ::testing::AssertionFailure() << "\"" << text << "\" is not a number";
  const std::size_t e = text.find_first_of("eE");
  std::string mantissa = text.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  const std::size_t point = mantissa.find('.');
  int decimals = 0;
  if (point != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    decimals = static_cast<int>(mantissa.size() - point - 1);
  }
  // Half a unit of the last digit, and a few ulps for the decimal round trip.
  const double tolerance = 0.5 * std::pow(10.0, exponent - decimals) + 4e-16 * std::fabs(value);
  if (std::fabs(*parsed - value) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" for " << value << " (tolerance " << tolerance << ")";
}

// Pixels a line edit has for its text: its contents rect less the 2 px Qt keeps on each side.
inline int TextRoom(QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  return contents.marginsRemoved(edit->textMargins()).width() - 4;
}

// The field's room is taken after the layout has answered the new value (a label may grow).
template <typename Field, typename Room>
void SweepField(Field* field, const Room& room, int& swept) {
  for (double value : kExtremeValues) {
    field->SetValue(value);
    QApplication::processEvents();
    const QString shown = field->text();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), room(field))
        << field->objectName().toStdString() << " shows \"" << shown.toStdString() << "\"";
    EXPECT_TRUE(ReadsBackAs(shown, value)) << field->objectName().toStdString();
    ++swept;
  }
}

// Sweeps every numeric field visible in the shown `window`; returns how many values it wrote.
inline int SweepNumericFields(QWidget& window) {
  window.show();
  QApplication::processEvents();
  int swept = 0;
  for (NumericLabel* label : window.findChildren<NumericLabel*>()) {
    if (!label->isVisibleTo(&window)) continue;
    SweepField(label, [](NumericLabel* l) { return l->contentsRect().width() - 2 * l->margin(); }, swept);
  }
  for (NumericEdit* edit : window.findChildren<NumericEdit*>()) {
    if (edit->isVisibleTo(&window)) SweepField(edit, TextRoom, swept);
  }
  return swept;
}

}  // namespace zan::test
