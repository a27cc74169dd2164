#include "ui/common/fitted_number.h"

#include <cmath>

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

// Significant digits of a double: more are never worth showing.
constexpr int kMaxSignificant = 15;

// "-1.3283E+05" written as "-1.3283E5": the exponent without its "+" and leading zeros.
QString CompactExponent(double value, int significant) {
  QString text = ToQt(FormatExponent(value, significant, 1));
  text.remove(QLatin1Char('+'));
  return text;
}

}  // namespace

FittedNumber FitNumber(double value, const std::string& preferred, const QFontMetrics& metrics, int width) {
  const QString whole = ToQt(preferred);
  if (metrics.horizontalAdvance(whole) <= width || !std::isfinite(value)) return {whole, false};
  for (int significant = kMaxSignificant; significant >= 1; --significant) {
    const QString text = CompactExponent(value, significant);
    if (metrics.horizontalAdvance(text) <= width) return {text, true};
  }
  return {QStringLiteral("#"), true};
}

}  // namespace zan
