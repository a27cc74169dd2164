#include "core/text/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zan {
namespace {

// Decimal digits of |x| rounded to `significant` digits: x = 0.d1d2d3... * 10^(exponent+1),
// i.e. `exponent` is the power of ten of the first digit.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Rounds half away from zero, as people do by hand (std::to_chars alone would round
// exact binary ties such as 12.5 to even): the digits are first taken 20 places further,
// which is exact for every tie a double can hold, and then rounded here.
Decimal RoundSignificant(double x, int significant) {
  constexpr int kGuardDigits = 20;
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                         std::max(significant - 1, 0) + kGuardDigits);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  Decimal d;
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  d.exponent);
  const size_t keep = static_cast<size_t>(std::max(significant, 1));
  const bool roundUp = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (roundUp) {
    size_t i = keep;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  return d;
}

bool AllZero(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '.'; });
}

std::string NonFinite(double x) {
  if (std::isnan(x)) return "NAN";
  return x > 0 ? "INF" : "-INF";
}

// Writes the decimal digits as fixed point with `decimals` decimals.
std::string FixedFromDecimal(const Decimal& d, bool negative, int decimals) {
  std::string out;
  auto digitAt = [&](int power) {  // digit multiplying 10^power
    const int i = d.exponent - power;
    return (i >= 0 && i < static_cast<int>(d.digits.size())) ? d.digits[static_cast<size_t>(i)] : '0';
  };
  for (int power = std::max(d.exponent, 0); power >= 0; --power) out.push_back(digitAt(power));
  if (decimals > 0) {
    out.push_back('.');
    for (int power = -1; power >= -decimals; --power) out.push_back(digitAt(power));
  }
  if (negative && !AllZero(out)) out.insert(out.begin(), '-');
  return out;
}

}  // namespace

std::string FormatExponent(double x, int significant, int exponentDigits) {
  if (!std::isfinite(x)) return NonFinite(x);
  significant = std::max(significant, 1);
  Decimal d = x == 0.0 ? Decimal{std::string(static_cast<size_t>(significant), '0'), 0}
                       : RoundSignificant(x, significant);
  std::string out;
  if (x < 0) out.push_back('-');
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  out.push_back('E');
  out.push_back(d.exponent < 0 ? '-' : '+');
  std::string e = std::to_string(std::abs(d.exponent));
  if (static_cast<int>(e.size()) < exponentDigits) e.insert(0, static_cast<size_t>(exponentDigits) - e.size(), '0');
  return out + e;
}

std::string FormatGeneral(double x, int precision) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (x == 0.0) return "0";
  precision = std::clamp(precision, 1, 17);
  Decimal d = RoundSignificant(x, precision);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const int digits = static_cast<int>(d.digits.size());
  std::string out = x < 0 ? "-" : "";
  if (d.exponent < precision && std::fabs(x) >= 1e-5) {
    const int decimals = std::max(digits - 1 - d.exponent, 0);
    return out + FixedFromDecimal(d, false, decimals);
  }
  out.push_back(d.digits[0]);
  if (digits > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  return out + "E" + std::to_string(d.exponent);
}

std::string FormatFixed(double x, int precision, int decimals) {
  if (!std::isfinite(x)) return NonFinite(x);
  decimals = std::clamp(decimals, 0, 18);
  if (precision < 0) return FormatExponent(x, -precision, decimals);
  precision = std::clamp(precision, 1, 17);
  if (x == 0.0) return FixedFromDecimal(Decimal{"0", 0}, false, decimals);
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
  // Keep the digits down to 10^-decimals, but never more than `precision` of them.
  const int keep = std::min(precision, exponent + 1 + decimals);
  Decimal d;
  if (keep <= 0) {
    // Below the last decimal: rounds to 0 or to one unit of the last decimal.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (x < 0 && !AllZero(s)) s.insert(s.begin(), '-');
    return s;
  }
  d = RoundSignificant(x, keep);
  if (d.exponent + 1 > precision) return FormatGeneral(x, precision);
  return FixedFromDecimal(d, x < 0, decimals);
}

std::string FormatAuto(double x, int precision, int decimals) {
  if (std::isfinite(x) && std::fabs(x) > 1e-20 && std::fabs(std::log10(std::fabs(x))) > 5) {
    return FormatExponent(x, 6, 2);
  }
  return FormatFixed(x, precision, decimals);
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<double> ParseNumber(std::string_view text) {
  std::string s = TrimSpaces(text);
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return std::nullopt;
  const char* begin = s.data();
  if (*begin == '+') ++begin;  // from_chars does not take a leading plus
  double value = 0.0;
  auto r = std::from_chars(begin, s.data() + s.size(), value);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace zan
