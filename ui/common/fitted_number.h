// Numbers in fields of a fixed width. A window never cuts digits off a number: the field's own
// format is shown when it fits; otherwise the same value in exponent form with as many
// significant digits as the width allows ("-1.33E5"); when not even one digit fits, "#" marks
// the field as too narrow. A shortened text carries the whole value in its tool tip.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <string>

namespace zan {

struct FittedNumber {
  QString text;
  bool shortened = false;  // the preferred text did not fit
};

// `preferred` is the value in the field's own format; `width` the pixels available for text.
FittedNumber FitNumber(double value, const std::string& preferred, const QFontMetrics& metrics, int width);

}  // namespace zan
