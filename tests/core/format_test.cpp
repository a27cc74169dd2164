#include "core/text/format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace zan {
namespace {

struct FixedCase {
  double x;
  int precision;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, RoundsToDecimalsAndSignificantDigits) {
  const FixedCase cases[] = {
      {1.23456789, 15, 6, "1.234568"},
      {1.23456789, 4, 6, "1.235000"},   // digits beyond the precision are zeros
      {-0.5, 5, 2, "-0.50"},
      {0.004, 5, 2, "0.00"},
      {0.006, 5, 2, "0.01"},
      {-0.001, 5, 2, "0.00"},           // no "-0.00"
      {9.999, 15, 2, "10.00"},
      {123.0, 3, 2, "123.00"},
      {0.0, 5, 3, "0.000"},
      {12.5, 5, 0, "13"},
      {2.0, 15, 0, "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.x, c.precision, c.decimals), c.expected) << c.x;
  }
}

TEST(FormatFixed, ExponentFormWhenIntegerPartTooLong) {
  EXPECT_EQ(FormatFixed(123456.0, 5, 2), "1.2346E5");
  EXPECT_EQ(FormatFixed(0.123456, -5, 2), "1.2346E-01");
  EXPECT_EQ(FormatFixed(-1234.5, -3, 1), "-1.23E+3");
}

TEST(FormatGeneral, ShortestWithPrecision) {
  EXPECT_EQ(FormatGeneral(0.1, 15), "0.1");
  EXPECT_EQ(FormatGeneral(1.0 / 3.0, 15), "0.333333333333333");
  EXPECT_EQ(FormatGeneral(2.5, 8), "2.5");
  EXPECT_EQ(FormatGeneral(-100.0, 8), "-100");
  EXPECT_EQ(FormatGeneral(1.5e-6, 8), "1.5E-6");
  EXPECT_EQ(FormatGeneral(1.5e20, 8), "1.5E20");
  EXPECT_EQ(FormatGeneral(0.0, 8), "0");
  EXPECT_EQ(FormatGeneral(12345678.9, 8), "12345679");
}

TEST(FormatGeneral, FifteenDigitsReadBackExactlyForShortDecimals) {
  for (double x : {0.1, 2.7182818284, 1e-9, 299792458.0, -3.14159265358979}) {
    EXPECT_EQ(std::stod(FormatGeneral(x, 15)), x);
  }
}

TEST(FormatAuto, ExponentBeyondFiveDecades) {
  EXPECT_EQ(FormatAuto(1.5e-7, 12, 8), "1.50000E-07");
  EXPECT_EQ(FormatAuto(2.5e6, 12, 8), "2.50000E+06");
  EXPECT_EQ(FormatAuto(0.25, 12, 8), "0.25000000");
  EXPECT_EQ(FormatAuto(1e-21, 12, 3), "0.000");
  EXPECT_EQ(FormatAuto(7.0, 5, 0), "7");
}

TEST(Format, DecimalPointWhateverTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C");
  EXPECT_EQ(FormatFixed(1.25, 5, 2), "1.25");
  EXPECT_EQ(FormatGeneral(1.25, 5), "1.25");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Format, TrimAndParse) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta "), "\ta");
  EXPECT_EQ(ParseNumber("1,5"), 1.5);
  EXPECT_EQ(ParseNumber(" +2e3 "), 2000.0);
  EXPECT_FALSE(ParseNumber("1.2.3"));
  EXPECT_FALSE(ParseNumber(""));
  EXPECT_FALSE(ParseNumber("abc"));
  EXPECT_FALSE(ParseNumber("inf"));
  EXPECT_FALSE(ParseNumber("nan"));
  EXPECT_FALSE(ParseNumber("1e999"));
}

}  // namespace
}  // namespace zan
