#include "core/text/format.h"
#include "core/text/fixed_field.h"
#include "core/text/significant_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

namespace zan {
namespace {

// The exact decimal expansion of |x| (every double has one of at most 767 significant digits)
// rounded half away from zero to `keep` significant digits, keep >= 1, counted from the first
// digit of the exact value: the digits and the power of ten of the first one. An oracle
// independent of the formatting code.
std::pair<std::string, int> ExactRounded(double x, int keep) {
  char buf[1024];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 800);
  const std::string text(buf, r.ptr);
  const size_t e = text.find('e');
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  int exponent = std::stoi(text.substr(e + 1));
  const bool up = digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep));
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1" + digits.substr(0, digits.size() - 1);
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  return {digits, exponent};
}

// The power of ten of the first digit of the exact value of |x|.
int ExactExponent(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 30);
  const std::string text(buf, r.ptr);
  return std::stoi(text.substr(text.find('e') + 1));
}

// x with `decimals` decimals from the exact expansion, for |x| >= 10^-decimals.
std::string ExactFixed(double x, int decimals) {
  auto [digits, first] = ExactRounded(x, ExactExponent(x) + 1 + decimals);
  digits.resize(static_cast<size_t>(std::max(first + 1 + decimals, 1)), '0');  // after a carry
  const std::string whole = first >= 0 ? digits.substr(0, static_cast<size_t>(first) + 1) : "0";
  std::string fraction = first >= 0 ? digits.substr(static_cast<size_t>(first) + 1)
                                    : std::string(static_cast<size_t>(-first - 1), '0') + digits;
  fraction.resize(static_cast<size_t>(decimals), '0');
  return (x < 0 ? "-" : "") + whole + (decimals > 0 ? "." + fraction : "");
}

// Doubles spread over 26 decades, with both signs, plus exact binary ties and values next to
// powers of ten.
std::vector<double> ProbeValues() {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> decade(-12, 13);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(random) * std::pow(10.0, decade(random));
    values.push_back(i % 2 == 0 ? v : -v);
  }
  for (double tie : {0.5, 1.5, 2.5, 12.5, 0.125, 0.375, 1.0625, 2.0000005, 1234.5678125, 0.0009765625}) {
    values.push_back(tie);
    values.push_back(-tie);
  }
  for (int k = -22; k <= 22; ++k) {
    const double p = std::pow(10.0, k);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 9.5 * p, 9.9999995 * p});
  }
  return values;
}

TEST(FormatFixed, RoundsHalfAwayFromZeroOnTheExactValue) {
  for (const double x : ProbeValues()) {
    for (const int decimals : {0, 1, 3, 6, 8}) {
      if (std::fabs(x) < std::pow(10.0, -decimals) || std::fabs(x) >= 1e9) continue;
      // 17 significant digits never limit these: the decimals alone decide.
      ASSERT_EQ(FormatFixed(x, 17, decimals), ExactFixed(x, decimals)) << std::hexfloat << x;
    }
  }
}

// Below the last decimal a value rounds to zero, without a sign, or to one unit of it.
TEST(FormatFixed, BelowTheLastDecimal) {
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {4e-7, 6, "0.000000"},  {-4e-7, 6, "0.000000"},         {6e-7, 6, "0.000001"},
      {-6e-7, 6, "-0.000001"}, {4.9999999e-7, 6, "0.000000"}, {5.0000001e-7, 6, "0.000001"},
      {-0.0, 6, "0.000000"},   {0.04, 1, "0.0"},              {-0.06, 1, "-0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.x, 17, c.decimals), c.text) << c.x;
}

// The table fields are FormatFixed's text with all 17 digits, right-aligned.
TEST(FixedField, FormatFixedRightAligned) {
  const struct {
    double x;
    int width, decimals;
    std::string text;
  } cases[] = {
      {1.5, 12, 6, "    1.500000"},  {-0.0, 12, 6, "    0.000000"},   {0.0, 4, 6, "0.000000"},
      {-4e-7, 10, 6, "  0.000000"},    {123456.5, 3, 3, "123456.500"},  {std::nan(""), 6, 6, "   NAN"},
      {-1e12, 20, 6, "-1000000000000.000000"}, {2.5, 40, 1, std::string(37, ' ') + "2.5"},
      {7.0, 5, 0, "    7"},          {1.23456789, 12, 10, "1.2345678900"},
  };
  for (const auto& c : cases) {
    std::string field = "|";
    AppendFixedField(field, c.x, c.width, c.decimals);
    EXPECT_EQ(field, "|" + c.text) << c.x;
  }
  for (const double x : ProbeValues()) {
    for (const int decimals : {1, 6, 8}) {
      std::string field;
      AppendFixedField(field, x, 14, decimals);
      const std::string text = FormatFixed(x, 17, decimals);
      ASSERT_EQ(field, std::string(text.size() < 14 ? 14 - text.size() : 0, ' ') + text) << std::hexfloat << x;
    }
  }
}

// The value a table of `digits` significant digits holds is the one its text reads back as.
TEST(RoundToSignificant, ValueOfTheGeneralText) {
  for (const double x : ProbeValues()) {
    for (const int digits : {1, 6, 12, 15}) {
      const std::string text = FormatGeneral(x, digits);
      double expected = 0.0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      // Bit for bit: a zero keeps no sign, as "0" reads back as +0.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(RoundToSignificant(x, digits)), std::bit_cast<std::uint64_t>(expected))
          << std::hexfloat << x << " " << digits;
    }
  }
  EXPECT_TRUE(std::isnan(RoundToSignificant(std::nan(""), 12)));
  EXPECT_EQ(RoundToSignificant(-INFINITY, 12), -INFINITY);
  EXPECT_FALSE(std::signbit(RoundToSignificant(-0.0, 12)));
}

TEST(FormatExponent, MantissaIsTheExactValueRounded) {
  for (const double x : ProbeValues()) {
    for (const int significant : {1, 6, 10, 15, 17}) {
      const auto [digits, exponent] = ExactRounded(x, significant);
      std::string expected = (x < 0 ? "-" : "") + digits.substr(0, 1);
      if (significant > 1) expected += "." + digits.substr(1);
      char e[16];
      std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
      ASSERT_EQ(FormatExponent(x, significant, 2), expected + e) << std::hexfloat << x;
    }
  }
}

// FormatGeneral's rule on the exact digits: trailing zeros dropped, fixed point when the value
// has at most `precision` integer digits and |x| >= 1e-5, else d.dddE<exponent>.
std::string ExactGeneral(double x, int precision) {
  auto [digits, exponent] = ExactRounded(x, precision);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::string sign = x < 0 ? "-" : "";
  const int count = static_cast<int>(digits.size());
  if (exponent < precision && std::fabs(x) >= 1e-5) {
    if (exponent >= count - 1) return sign + digits + std::string(static_cast<size_t>(exponent - count + 1), '0');
    if (exponent >= 0) {
      return sign + digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  return sign + digits.substr(0, 1) + (count > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(exponent);
}

TEST(FormatGeneral, ExactValueRoundedToThePrecision) {
  for (const double x : ProbeValues()) {
    for (const int precision : {1, 3, 8, 15, 17}) {
      ASSERT_EQ(FormatGeneral(x, precision), ExactGeneral(x, precision)) << std::hexfloat << x;
    }
  }
}

TEST(FormatShortest, ReadsBackExactly) {
  for (const double x : ProbeValues()) {
    const std::string text = FormatShortest(x);
    ASSERT_EQ(std::stod(text), x) << text;
  }
  EXPECT_EQ(FormatShortest(0.0494172857), "0.0494172857");
  EXPECT_EQ(FormatShortest(2.0), "2");
  EXPECT_EQ(FormatShortest(-0.0), "0");
  EXPECT_EQ(FormatShortest(1e-5), "1e-05");
}

TEST(Format, AppendingFormsAddTheSameText) {
  std::string out = "x=";
  AppendFixed(out, 1.25, 5, 3);
  AppendGeneral(out, -2.5e-7, 8);
  AppendAuto(out, 2.5e6, 12, 8);
  AppendExponent(out, 0.5, 3, 2);
  AppendShortest(out, 0.1);
  EXPECT_EQ(out, "x=1.250-2.5E-72.50000E+065.00E-010.1");
}

}  // namespace
}  // namespace zan
