#include "core/text/format.h"
#include "core/text/fixed_field.h"
#include "core/text/significant_digits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zan {
namespace {

__extension__ typedef unsigned __int128 UInt128;

// Significant digits a Decimal can hold; FormatExponent asks for at most this many.
constexpr int kMaxSignificant = 100;

// Decimal digits of |x| rounded to a number of significant digits: x = 0.d1d2d3... *
// 10^(exponent+1), i.e. `exponent` is the power of ten of the first digit.
struct Decimal {
  std::array<char, kMaxSignificant + 24> digits;
  int count = 0;
  int exponent = 0;
};

constexpr std::array<std::uint64_t, 19> kPow10Integer = [] {
  std::array<std::uint64_t, 19> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// Powers of ten 10^k for k = kFirstPower .. 1 - kFirstPower as doubles: exact products up to
// 1e21, and their correctly rounded reciprocals below 1.
constexpr int kFirstPower = -20;
constexpr std::array<double, 2 - 2 * kFirstPower> kPow10 = [] {
  std::array<double, 2 - kFirstPower> positive{};
  positive[0] = 1.0;
  for (size_t i = 1; i < positive.size(); ++i) positive[i] = positive[i - 1] * 10.0;
  std::array<double, 2 - 2 * kFirstPower> p{};
  for (int k = kFirstPower; k <= 1 - kFirstPower; ++k) {
    p[static_cast<size_t>(k - kFirstPower)] =
        k >= 0 ? positive[static_cast<size_t>(k)] : 1.0 / positive[static_cast<size_t>(-k)];
  }
  return p;
}();

double Pow10(int k) { return kPow10[static_cast<size_t>(k - kFirstPower)]; }

// The power of ten of the first digit of ax > 0, when ax lies in [1e-20, 1e20] and not within
// 1e-13 of a power of ten (where a comparison with the rounded powers of ten could go either
// way). False elsewhere.
bool ClearExponent(double ax, int& exponent) {
  constexpr double kMargin = 1e-13;
  const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(ax) >> 52) - 1023;
  int k = (binary * 78913) >> 18;  // floor(binary * log10(2)): the power or one below it
  if (k < kFirstPower || k >= -kFirstPower) return false;
  if (ax >= Pow10(k + 1)) ++k;
  if (k >= -kFirstPower) return false;
  if (ax < Pow10(k) * (1.0 + kMargin) || ax > Pow10(k + 1) * (1.0 - kMargin)) return false;
  exponent = k;
  return true;
}

// The power of ten of the first digit of the exact value of ax > 0. floor(log10(ax)) is one too
// high for some doubles just below a power of ten (999.99999999999989 gives 3), which made
// FormatFixed cut a digit instead of rounding it.
int ExactExponent(double ax) {
  // 26 digits: a double below a power of ten differs from it within the first 17.
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, 25);
  const char* e = std::find(buf, r.ptr, 'e') + 1;
  int exponent = 0;
  std::from_chars(e + (*e == '+' ? 1 : 0), r.ptr, exponent);
  return exponent;
}

// ax * 10^shift rounded to an integer half away from zero, computed exactly from the binary
// form ax = m * 2^e. False when the method does not apply (shift outside 0..18, a subnormal,
// a result beyond 64 bits) and when ax * 10^shift lies less than 2^-60 of a unit below a half:
// there the twenty guard digits of RoundFromGuardDigits would round up, and that is the rounding
// the texts have always had.
bool ScaledRound(double ax, int shift, std::uint64_t& rounded) {
  if (shift < 0 || shift >= static_cast<int>(kPow10Integer.size())) return false;
  const auto bits = std::bit_cast<std::uint64_t>(ax);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return false;
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;
  const UInt128 product = static_cast<UInt128>(mantissa) * kPow10Integer[static_cast<size_t>(shift)];
  UInt128 whole;
  if (e >= 0) {
    if (e > 14) return false;
    whole = product << e;
  } else {
    const int s = -e;
    if (s > 120) return false;
    const UInt128 one = 1;
    const UInt128 half = one << (s - 1);
    const UInt128 rest = product & ((one << s) - 1);
    whole = product >> s;
    if (rest >= half) {
      ++whole;
    } else if (half - rest <= (half >> 60)) {
      return false;
    }
  }
  if ((whole >> 64) != 0) return false;
  rounded = static_cast<std::uint64_t>(whole);
  return true;
}

// Rounds half away from zero, as people do by hand (std::to_chars alone would round exact
// binary ties such as 12.5 to even): the digits are first taken 20 places further, which is
// exact for every tie a double can hold, and then rounded here.
void RoundFromGuardDigits(double x, int keep, Decimal& d) {
  constexpr int kGuardDigits = 20;
  char buf[kMaxSignificant + 40];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                         keep - 1 + kGuardDigits);
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  d.count = 0;
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits[static_cast<size_t>(d.count++)] = c;
  }
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  d.exponent);
  const bool roundUp = d.digits[static_cast<size_t>(keep)] >= '5';
  d.count = keep;
  if (roundUp) {
    int i = keep;
    while (i > 0 && d.digits[static_cast<size_t>(i - 1)] == '9') d.digits[static_cast<size_t>(--i)] = '0';
    if (i == 0) {  // all nines: now all zeros, and one more power of ten
      d.digits[0] = '1';
      ++d.exponent;
    } else {
      ++d.digits[static_cast<size_t>(i - 1)];
    }
  }
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void WritePair(std::uint32_t n, char* out) { std::memcpy(out, kDigitPairs + 2 * n, 2); }

// Writes n < 10^count as exactly `count` decimal digits ending at `end`: blocks of eight, each
// as four independent pairs.
void WriteDigits(std::uint64_t n, int count, char* end) {
  for (; count >= 8; count -= 8, end -= 8) {
    const auto block = static_cast<std::uint32_t>(n % 100000000);
    n /= 100000000;
    const std::uint32_t high = block / 10000, low = block % 10000;
    WritePair(high / 100, end - 8);
    WritePair(high % 100, end - 6);
    WritePair(low / 100, end - 4);
    WritePair(low % 100, end - 2);
  }
  auto rest = static_cast<std::uint32_t>(n);
  for (; count >= 2; count -= 2, end -= 2, rest /= 100) WritePair(rest % 100, end - 2);
  if (count == 1) end[-1] = static_cast<char>('0' + rest);
}

// |x| rounded to `significant` digits, half away from zero. Most numbers are rounded exactly
// in integer arithmetic; the others (far from 1, near a power of ten, within 2^-60 of a unit
// below a half, more than 17 digits) take the guard-digit way, whose results the fast way
// reproduces wherever it applies. `exponentHint`, when set, is ClearExponent's result.
void RoundSignificant(double x, int significant, Decimal& d, const int* exponentHint = nullptr) {
  const int keep = std::clamp(significant, 1, kMaxSignificant);
  const double ax = std::fabs(x);
  int exponent = 0;
  std::uint64_t q = 0;
  const bool clear = exponentHint != nullptr ? (exponent = *exponentHint, true) : ClearExponent(ax, exponent);
  if (keep > 17 || !clear || !ScaledRound(ax, keep - 1 - exponent, q) ||
      q < kPow10Integer[static_cast<size_t>(keep - 1)] || q > kPow10Integer[static_cast<size_t>(keep)]) {
    RoundFromGuardDigits(x, keep, d);
    return;
  }
  d.count = keep;
  d.exponent = exponent;
  if (q == kPow10Integer[static_cast<size_t>(keep)]) {  // rounded up to the next power of ten
    q = kPow10Integer[static_cast<size_t>(keep - 1)];
    ++d.exponent;
  }
  WriteDigits(q, keep, d.digits.data() + keep);
}

void AppendNonFinite(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NAN";
  } else {
    out += x > 0 ? "INF" : "-INF";
  }
}

void AppendInteger(std::string& out, long long n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// Writes the decimal digits as fixed point with `decimals` decimals; "-" for a negative value
// unless every written digit is zero.
void AppendFixedDigits(std::string& out, const Decimal& d, bool negative, int decimals) {
  // The written digits multiply 10^top down to 10^-decimals; digit i of d multiplies
  // 10^(exponent - i).
  const int top = std::max(d.exponent, 0);
  const int length = top + 1 + decimals;
  const int first = top - d.exponent;  // where digit 0 of d goes (may be beyond the end)
  const int from = std::max(-first, 0);
  const int to = std::min(d.count, length - first);
  char buf[160];
  char* digits = buf + 1;
  std::fill(digits, digits + length, '0');
  bool nonZero = false;
  if (to > from) {
    std::copy(d.digits.begin() + from, d.digits.begin() + to, digits + first + from);
    nonZero = std::any_of(d.digits.begin() + from, d.digits.begin() + to, [](char c) { return c != '0'; });
  }
  char* end = digits + length;
  if (decimals > 0) {
    std::copy_backward(end - decimals, end, end + 1);
    end[-decimals] = '.';
    ++end;
  }
  buf[0] = '-';
  const char* begin = negative && nonZero ? buf : digits;
  out.append(begin, static_cast<size_t>(end - begin));
}

void AppendMantissa(std::string& out, const Decimal& d) {
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits.data() + 1, static_cast<size_t>(d.count - 1));
  }
}

// FormatFixed's common case straight from the rounded integer: |x| rounded to `keep`
// significant digits is q * 10^-shift with shift = keep - 1 - exponent <= decimals. False when
// the fast rounding does not apply or the result needs the exponent form.
bool AppendFixedFast(std::string& out, double x, int exponent, int keep, int precision, int decimals) {
  const int shift = keep - 1 - exponent;
  std::uint64_t q = 0;
  if (keep > 17 || !ScaledRound(std::fabs(x), shift, q)) return false;
  if (q < kPow10Integer[static_cast<size_t>(keep - 1)] || q > kPow10Integer[static_cast<size_t>(keep)]) return false;
  if (q == kPow10Integer[static_cast<size_t>(keep)]) ++exponent;  // rounded up to a power of ten
  if (exponent + 1 > precision) return false;
  const std::uint64_t unit = kPow10Integer[static_cast<size_t>(shift)];
  const std::uint64_t whole = q / unit;
  char buf[64];
  char* p = buf;
  if (x < 0) *p++ = '-';  // q >= 1: some written digit is not zero
  const int wholeDigits = std::max(exponent, 0) + 1;
  WriteDigits(whole, wholeDigits, p + wholeDigits);
  p += wholeDigits;
  if (decimals > 0) {
    *p++ = '.';
    WriteDigits(q - whole * unit, shift, p + shift);
    p += shift;
    std::memset(p, '0', static_cast<size_t>(decimals - shift));
    p += decimals - shift;
  }
  out.append(buf, static_cast<size_t>(p - buf));
  return true;
}

// FormatGeneral's common case straight from the rounded integer q (x = q * 10^-shift with
// `precision` digits), trailing zeros dropped. False when the fast rounding does not apply.
bool AppendGeneralFast(std::string& out, double x, int precision) {
  const double ax = std::fabs(x);
  int exponent = 0;
  std::uint64_t q = 0;
  int shift = precision - 1;
  if (!ClearExponent(ax, exponent)) return false;
  shift -= exponent;
  if (!ScaledRound(ax, shift, q)) return false;
  if (q < kPow10Integer[static_cast<size_t>(precision - 1)] || q > kPow10Integer[static_cast<size_t>(precision)]) {
    return false;
  }
  int count = precision;
  if (q == kPow10Integer[static_cast<size_t>(precision)]) {  // rounded up to a power of ten
    q /= 10;
    --shift;
    ++exponent;
  }
  for (const int step : {8, 4, 2, 1}) {
    const std::uint64_t unit = kPow10Integer[static_cast<size_t>(step)];
    while (count > step && q % unit == 0) {
      q /= unit;
      count -= step;
      shift -= step;
    }
  }
  char buf[64];
  char* p = buf;
  if (x < 0) *p++ = '-';
  if (exponent < precision && ax >= 1e-5) {
    if (shift <= 0) {  // an integer: the digits and -shift zeros
      WriteDigits(q, count, p + count);
      p += count;
      std::memset(p, '0', static_cast<size_t>(-shift));
      p -= shift;
    } else {
      const std::uint64_t unit = kPow10Integer[static_cast<size_t>(shift)];
      const std::uint64_t whole = q / unit;
      const int wholeDigits = std::max(exponent, 0) + 1;
      WriteDigits(whole, wholeDigits, p + wholeDigits);
      p += wholeDigits;
      *p++ = '.';
      WriteDigits(q - whole * unit, shift, p + shift);
      p += shift;
    }
  } else {
    WriteDigits(q, count, p + count + 1);
    p[0] = p[1];
    p[1] = '.';
    p += count > 1 ? count + 1 : 1;
    *p++ = 'E';
    p = std::to_chars(p, buf + sizeof buf, exponent).ptr;
  }
  out.append(buf, static_cast<size_t>(p - buf));
  return true;
}

// FormatFixed's most common case, a number below 1e9 written with at least one decimal and at
// most `precision` - 9 of them: every digit from the integer part down to the last decimal is
// kept, so |x| rounded is q * 10^-decimals, with q computed exactly. Writes the text at `p` and
// returns its end; null when the case does not apply or the exact rounding does not (see
// ScaledRound). At most 30 characters.
char* WriteFixedDecimals(char* p, double x, int precision, int decimals) {
  const double ax = std::fabs(x);
  std::uint64_t q = 0;
  if (!(ax < 1e9) || decimals < 1 || decimals + 9 > precision) return nullptr;
  if (ax != 0.0 && !ScaledRound(ax, decimals, q)) return nullptr;
  const std::uint64_t unit = kPow10Integer[static_cast<size_t>(decimals)];
  const std::uint64_t whole = q / unit;
  int wholeDigits = 1;
  while (wholeDigits < 10 && whole >= kPow10Integer[static_cast<size_t>(wholeDigits)]) ++wholeDigits;
  if (x < 0 && q != 0) *p++ = '-';  // no "-0.000" for a value that rounds to zero
  WriteDigits(whole, wholeDigits, p + wholeDigits);
  p += wholeDigits;
  *p++ = '.';
  WriteDigits(q - whole * unit, decimals, p + decimals);
  return p + decimals;
}

}  // namespace

void AppendExponent(std::string& out, double x, int significant, int exponentDigits) {
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  significant = std::clamp(significant, 1, kMaxSignificant);
  Decimal d;
  if (x == 0.0) {
    std::fill(d.digits.begin(), d.digits.begin() + significant, '0');
    d.count = significant;
  } else {
    RoundSignificant(x, significant, d);
  }
  if (x < 0) out += '-';
  AppendMantissa(out, d);
  out += 'E';
  out += d.exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(d.exponent);
  const int width = magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
  if (width < exponentDigits) out.append(static_cast<size_t>(exponentDigits - width), '0');
  AppendInteger(out, magnitude);
}

void AppendGeneral(std::string& out, double x, int precision) {
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  if (x == 0.0) {
    out += '0';
    return;
  }
  precision = std::clamp(precision, 1, 17);
  if (AppendGeneralFast(out, x, precision)) return;
  Decimal d;
  RoundSignificant(x, precision, d);
  while (d.count > 1 && d.digits[static_cast<size_t>(d.count - 1)] == '0') --d.count;
  if (x < 0) out += '-';
  if (d.exponent < precision && std::fabs(x) >= 1e-5) {
    AppendFixedDigits(out, d, false, std::max(d.count - 1 - d.exponent, 0));
    return;
  }
  AppendMantissa(out, d);
  out += 'E';
  AppendInteger(out, d.exponent);
}

void AppendFixed(std::string& out, double x, int precision, int decimals) {
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  decimals = std::clamp(decimals, 0, 18);
  if (precision < 0) return AppendExponent(out, x, -precision, decimals);
  precision = std::clamp(precision, 1, 17);
  if (x == 0.0) {
    Decimal zero;
    zero.digits[0] = '0';
    zero.count = 1;
    return AppendFixedDigits(out, zero, false, decimals);
  }
  const double ax = std::fabs(x);
  // Below 1e9 the integer part has at most 9 digits: with decimals <= precision - 9 none is cut.
  char buf[32];
  if (const char* end = WriteFixedDecimals(buf, x, precision, decimals)) {
    out.append(buf, static_cast<size_t>(end - buf));
    return;
  }
  int exponent = 0;
  const bool clear = ClearExponent(ax, exponent);
  if (!clear) exponent = ExactExponent(ax);
  // Keep the digits down to 10^-decimals, but never more than `precision` of them.
  const int keep = std::min(precision, exponent + 1 + decimals);
  if (keep <= 0) {
    // Below the last decimal: rounds to 0 or to one unit of the last decimal.
    char buf[64];
    buf[0] = '-';
    const auto r = std::to_chars(buf + 1, buf + sizeof buf, ax, std::chars_format::fixed, decimals);
    const bool nonZero = std::any_of(buf + 1, r.ptr, [](char c) { return c != '0' && c != '.'; });
    const char* begin = x < 0 && nonZero ? buf : buf + 1;
    out.append(begin, static_cast<size_t>(r.ptr - begin));
    return;
  }
  if (clear && AppendFixedFast(out, x, exponent, keep, precision, decimals)) return;
  Decimal d;
  RoundSignificant(x, keep, d, clear ? &exponent : nullptr);
  if (d.exponent + 1 > precision) return AppendGeneral(out, x, precision);
  AppendFixedDigits(out, d, x < 0, decimals);
}

void AppendFixedField(std::string& out, double x, int width, int decimals) {
  constexpr int kAllDigits = 17;
  // Padding and number made side by side in one buffer and appended at once: the text files
  // of a large lattice hold hundreds of thousands of these fields.
  constexpr int kMaxPadding = 32;
  char buf[kMaxPadding + 32];
  char* number = buf + kMaxPadding;
  const char* end = WriteFixedDecimals(number, x, kAllDigits, decimals);
  if (end == nullptr) {
    std::string text;
    AppendFixed(text, x, kAllDigits, decimals);
    if (text.size() < static_cast<size_t>(std::max(width, 0))) out.append(static_cast<size_t>(width) - text.size(), ' ');
    out += text;
    return;
  }
  const int length = static_cast<int>(end - number);
  int padding = std::max(width - length, 0);
  if (padding > kMaxPadding) {  // wider than any table's field
    out.append(static_cast<size_t>(padding - kMaxPadding), ' ');
    padding = kMaxPadding;
  }
  std::memset(number - padding, ' ', static_cast<size_t>(padding));
  out.append(number - padding, static_cast<size_t>(length + padding));
}

double RoundToSignificant(double x, int digits) {
  if (!std::isfinite(x)) return x;
  if (x == 0.0) return 0.0;  // the text of either zero is "0"
  digits = std::clamp(digits, 1, 15);
  const double ax = std::fabs(x);
  int exponent = 0;
  std::uint64_t q = 0;
  // |x| rounded is q / 10^shift with q < 10^15 < 2^53 and 10^shift exact: one division,
  // correctly rounded as reading the decimal text is.
  if (ClearExponent(ax, exponent)) {
    const int shift = digits - 1 - exponent;
    if (shift >= 0 && ScaledRound(ax, shift, q)) {
      const double magnitude = static_cast<double>(q) / Pow10(shift);
      return x < 0 ? -magnitude : magnitude;
    }
  }
  const std::string text = FormatGeneral(x, digits);
  double value = x;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void AppendAuto(std::string& out, double x, int precision, int decimals) {
  if (std::isfinite(x) && std::fabs(x) > 1e-20 && std::fabs(std::log10(std::fabs(x))) > 5) {
    return AppendExponent(out, x, 6, 2);
  }
  AppendFixed(out, x, precision, decimals);
}

void AppendShortest(std::string& out, double x) {
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  if (x == 0.0) x = 0.0;  // no "-0"
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

std::string FormatExponent(double x, int significant, int exponentDigits) {
  std::string out;
  AppendExponent(out, x, significant, exponentDigits);
  return out;
}

std::string FormatGeneral(double x, int precision) {
  std::string out;
  AppendGeneral(out, x, precision);
  return out;
}

std::string FormatFixed(double x, int precision, int decimals) {
  std::string out;
  AppendFixed(out, x, precision, decimals);
  return out;
}

std::string FormatAuto(double x, int precision, int decimals) {
  std::string out;
  AppendAuto(out, x, precision, decimals);
  return out;
}

std::string FormatShortest(double x) {
  std::string out;
  AppendShortest(out, x);
  return out;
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
