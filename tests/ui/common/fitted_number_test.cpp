// Numbers fitted to a field's width: the field's own text when it fits, else the exponent form
// with as many digits as fit, never a text with digits cut off.
#include "ui/common/fitted_number.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/numeric_field_sweep.h"
#include "ui/common/numeric_label.h"

namespace zan {
namespace {

struct FitCase {
  const char* name;
  double value;
  const char* preferred;
  const char* roomFor;  // the field is exactly as wide as this text
  const char* expected;
  bool shortened;
};

class FitNumberTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitNumberTest, ShowsTheWholeValueOrFewerDigits) {
  const FitCase& c = GetParam();
  const QFontMetrics metrics(QFont(QStringLiteral("Courier"), 10));
  const FittedNumber fitted =
      FitNumber(c.value, c.preferred, metrics, metrics.horizontalAdvance(QString::fromLatin1(c.roomFor)));
  EXPECT_EQ(fitted.text.toStdString(), c.expected);
  EXPECT_EQ(fitted.shortened, c.shortened);
  if (fitted.text != QStringLiteral("#")) {
    EXPECT_TRUE(test::ReadsBackAs(fitted.text, c.value));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, FitNumberTest,
    ::testing::Values(FitCase{"Fits", -132825.32, "-132825.30", "-132825.30", "-132825.30", false},
                      FitCase{"ExponentWhenTooNarrow", -132825.32, "-132825.30", "-132825.", "-1.328E5", true},
                      FitCase{"FewerDigitsWhenNarrower", 120600.9, "120600.90", "1.2E5", "1.2E5", true},
                      FitCase{"TinyValues", -1e-9, "-0.000000001000", "-0.00000", "-1.00E-9", true},
                      FitCase{"NotEvenOneDigitFits", 1e6, "1000000.00", "1E", "#", true},
                      FitCase{"NanAsItIs", NAN, "NAN", "N", "NAN", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A label in a layout keeps the whole text while it has room, and a shortened one in its tool tip.
TEST(NumericLabelTest, ShortensOnlyWhenNarrowAndKeepsTheWholeTextAsTip) {
  NumericLabel label([](double v) { return FormatFixed(v, 7, 2); });
  label.SetValue(-132825.32);
  label.resize(label.sizeHint());
  label.show();  // a hidden widget is told of its new size only when shown
  EXPECT_EQ(label.text(), QStringLiteral("-132825.30"));
  EXPECT_TRUE(label.toolTip().isEmpty());
  label.setFixedWidth(label.fontMetrics().horizontalAdvance(QStringLiteral("-132825")));
  EXPECT_TRUE(test::ReadsBackAs(label.text(), -132825.32)) << label.text().toStdString();
  EXPECT_EQ(label.toolTip(), QStringLiteral("-132825.30"));
}

// Enter on an edit that shows a shortened value commits the value, not its shortened text.
TEST(NumericEditTest, EnterOnAShortenedValueCommitsTheValue) {
  test::FakeMessageBoxes boxes;
  NumericEdit edit(boxes, [](double v) { return FormatFixed(v, 10, 4); });
  edit.setFixedWidth(60);
  edit.SetValue(-132825.3217);
  EXPECT_TRUE(test::ReadsBackAs(edit.text(), -132825.3217)) << edit.text().toStdString();
  EXPECT_EQ(edit.cursorPosition(), 0);
  double committed = 0.0;
  QObject::connect(&edit, &NumericEdit::Committed, [&](double v) { committed = v; });
  emit edit.returnPressed();
  EXPECT_EQ(committed, -132825.3217);
}

}  // namespace
}  // namespace zan
