/*
 * Supplies the spelling, units and number forms in which the lattice formats differ. A caller
 * picks a row with DialectOf and passes it to FixedNumber, GeneralNumber or AutoNumber, which give
 * either the shortest round-trip form or the usual form checked by ExactOr. ExactOr parses its own
 * candidate text and compares the result with the stored double, so the ReadBack it is given has
 * to convert as the lattice reader does. TypeName and HasCounterpart answer by element kind
 * without needing a row. No state is kept between calls.
 */
#include "core/files/export_dialect.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/expressions/expression.h"
#include "core/model/element_kinds.h"
#include "core/text/format.h"

namespace zan {
namespace {

// The line breaks are CR LF in the text itself, so it has to be written without a further
// translation of line ends, which would double the CR.
constexpr std::string_view kBreak = "\r\n";
constexpr std::string_view kSemicolonBreak = ";\r\n";
constexpr std::string_view kBraceCommentEnd = "}\r\n";
constexpr std::string_view kAmpersandBreak = "&\r\n";
constexpr std::string_view kBangBreak = "!\r\n";

// Rows stand in the order of the LatticeFormat values, because DialectOf uses the value as the
// index; a new format needs its row at the matching place. The factors carry the change of unit: a
// gap of 0.04 m becomes 40 with factor 1000, 0.04 with factor 1, and 0.02, the half gap, with
// factor 0.5.
constexpr std::array<Dialect, kLatticeFormatCount> kDialects{{
    {.format = LatticeFormat::kZan, .statementEnd = kSemicolonBreak, .continuation = kBreak,
     .commentStart = "{", .commentEnd = kBraceCommentEnd, .blankLine = kBreak,
     .quadrupoleKey = "K", .angleKey = "T", .gradientKey = "K", .edge1Key = "T1", .edge2Key = "T2",
     .gapKey = "Gap", .gapFactor = 1000.0,
     .fringeEntranceKey = "k1in", .fringeExitKey = "k1ex", .fringeBothKey = "k1",
     .combinedSextupoleKey = "M", .combinedSextupoleFactor = 1.0,
     .sextupoleKey = "K", .sextupoleFactor = 1.0, .lineStart = "", .lineEnd = "",
     .anglesInRadians = false, .writesApertures = true, .invertsAsymmetricBends = false,
     .commentEndsAtLineBreak = false, .roundTripNumbers = false},
    {.format = LatticeFormat::kTracy2, .statementEnd = kSemicolonBreak, .continuation = kBreak,
     .commentStart = "{", .commentEnd = kBraceCommentEnd, .blankLine = kBreak,
     .quadrupoleKey = "K", .angleKey = "T", .gradientKey = "K", .edge1Key = "T1", .edge2Key = "T2",
     .gapKey = "Gap", .gapFactor = 1.0,
     .fringeEntranceKey = "", .fringeExitKey = "", .fringeBothKey = "",
     .combinedSextupoleKey = "", .combinedSextupoleFactor = 1.0,
     .sextupoleKey = "K", .sextupoleFactor = 1.0, .lineStart = "", .lineEnd = "",
     .anglesInRadians = false, .writesApertures = false, .invertsAsymmetricBends = true,
     .commentEndsAtLineBreak = false, .roundTripNumbers = true},
    {.format = LatticeFormat::kElegant, .statementEnd = kBreak, .continuation = kAmpersandBreak,
     .commentStart = "!", .commentEnd = kBreak, .blankLine = kBreak,
     .quadrupoleKey = "k1", .angleKey = "angle", .gradientKey = "k1", .edge1Key = "e1",
     .edge2Key = "e2", .gapKey = "hgap", .gapFactor = 0.5,
     .fringeEntranceKey = "fint", .fringeExitKey = "", .fringeBothKey = "fint",
     .combinedSextupoleKey = "K2", .combinedSextupoleFactor = 2.0,
     .sextupoleKey = "K2", .sextupoleFactor = 2.0, .lineStart = "line=(", .lineEnd = ")",
     .anglesInRadians = true, .writesApertures = false, .invertsAsymmetricBends = false,
     .commentEndsAtLineBreak = true, .roundTripNumbers = true},
    {.format = LatticeFormat::kMadX, .statementEnd = kSemicolonBreak, .continuation = kBreak,
     .commentStart = "!", .commentEnd = kBreak, .blankLine = kBangBreak,
     .quadrupoleKey = "k1", .angleKey = "angle", .gradientKey = "k1", .edge1Key = "e1",
     .edge2Key = "e2", .gapKey = "hgap", .gapFactor = 0.5,
     .fringeEntranceKey = "fint", .fringeExitKey = "fintx", .fringeBothKey = "fint",
     .combinedSextupoleKey = "K2", .combinedSextupoleFactor = 2.0,
     .sextupoleKey = "K2", .sextupoleFactor = 2.0, .lineStart = "line=(", .lineEnd = ")",
     .anglesInRadians = true, .writesApertures = false, .invertsAsymmetricBends = true,
     .commentEndsAtLineBreak = true, .roundTripNumbers = true},
    {.format = LatticeFormat::kBmad, .statementEnd = kBreak, .continuation = kBreak,
     .commentStart = "!", .commentEnd = kBreak, .blankLine = kBreak,
     .quadrupoleKey = "k1", .angleKey = "angle", .gradientKey = "k1", .edge1Key = "e1",
     .edge2Key = "e2", .gapKey = "hgap", .gapFactor = 0.5,
     .fringeEntranceKey = "fint", .fringeExitKey = "fintx", .fringeBothKey = "fint",
     .combinedSextupoleKey = "K2", .combinedSextupoleFactor = 2.0,
     .sextupoleKey = "K2", .sextupoleFactor = 2.0, .lineStart = "line=(", .lineEnd = ")",
     .anglesInRadians = true, .writesApertures = false, .invertsAsymmetricBends = true,
     .commentEndsAtLineBreak = true, .roundTripNumbers = true},
}};

// Element keywords of the exports for the kinds that are renamed, per format (Tracy-2,
// elegant, MAD-X, BMAD); the remaining kinds keep their own names.
struct Rename {
  int kind;
  std::array<std::string_view, 4> names;
};
// A kind without a row here falls through to its own name in TypeName, so only differing keywords
// need an entry.
constexpr std::array<Rename, 7> kRenames{{
    {kBending, {"bending", "csbend", "sbend", "sbend"}},
    {kCombined, {"bending", "csbend", "sbend", "sbend"}},
    {kSextupole, {"sextupole", "ksext", "sextupole", "sextupole"}},
    {kMultipole, {"multipole", "mult", "multipole", "multipole"}},
    {kMonitor, {"beam position monitor", "moni", "monitor", "monitor"}},
    {kHCorrector, {"corrector, horizontal", "hkick", "hkicker", "hkicker"}},
    {kVCorrector, {"corrector, vertical", "vkick", "vkicker", "vkicker"}},
}};

}  // namespace

const Dialect& DialectOf(LatticeFormat format) {
  return kDialects[static_cast<size_t>(format)];
}

// Tries the given text first, then 1 to 17 significant digits, and returns the first that reads
// back as `stored`. For stored 0.123456789 and the text "0.1235", the forms up to 8 digits
// ("0.12345679") miss and 9 digits give "0.123456789".
std::string ExactOr(std::string text, double stored, ReadBack back) {
  // How far the reader's value of a text is from the stored one (infinite when unreadable).
  auto missBy = [&](const std::string& t) {
    const std::optional<double> written = ParsePlainNumber(t);
    return written ? std::abs(back.Stored(*written) - stored) : std::numeric_limits<double>::infinity();
  };
  // Infinity and NaN have no digits to refine, so their text is returned as it came.
  if (!std::isfinite(stored) || missBy(text) == 0.0) return text;
  // The digits are produced in the unit of the file, whereas missBy compares in the stored unit.
  const double shown = back.Written(stored);
  char buffer[40];
  std::string candidate;
  // 17 significant digits identify a double, so further digits would not change what is read; a
  // miss that remains comes from rounding in the unit conversion.
  for (int digits = 1; digits <= 17; ++digits) {
    // to_chars ignores the locale, so the decimal sign stays a point, and it writes no terminating
    // zero, hence the assignment up to `end`.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::general, digits).ptr;
    candidate.assign(buffer, end);
    if (missBy(candidate) == 0.0) return candidate;
  }
  // No decimal converts back exactly through the unit (a value the reader cannot produce): the
  // closer of the usual text and all the digits.
  return missBy(candidate) < missBy(text) ? candidate : text;
}

std::string ExactFixed(double stored, int precision, int decimals, ReadBack back) {
  // A gap stored as 0.025 with kFromMillimetres is formatted as 25, and the check compares 25 /
  // 1000 with 0.025.
  return ExactOr(FormatFixed(back.Written(stored), precision, decimals), stored, back);
}

std::string FixedNumber(const Dialect& d, double value, int precision, int decimals) {
  // `precision` and `decimals` matter only where roundTripNumbers is off, which in the table is
  // ZAN's own format.
  return d.roundTripNumbers ? FormatShortest(value) : ExactFixed(value, precision, decimals);
}

std::string GeneralNumber(const Dialect& d, double value, int precision) {
  return d.roundTripNumbers ? FormatShortest(value) : ExactOr(FormatGeneral(value, precision), value);
}

std::string AutoNumber(const Dialect& d, double value, int precision, int decimals) {
  return d.roundTripNumbers ? FormatShortest(value) : ExactOr(FormatAuto(value, precision, decimals), value);
}

std::string_view TypeName(LatticeFormat format, int kind) {
  if (format != LatticeFormat::kZan) {
    for (const Rename& rename : kRenames) {
      // The names leave out ZAN's own format, so the index is one less than the format value:
      // kMadX is 3 and reads names[2], "monitor" for kMonitor.
      if (rename.kind == kind) return rename.names[static_cast<size_t>(format) - 1];
    }
  }
  return Kind(kind).name;
}

bool HasCounterpart(LatticeFormat format, int kind) {
  if (format == LatticeFormat::kZan) return true;
  // Kinds are listed by exception: a new kind counts as having a counterpart in the four exports
  // until it is added here.
  switch (kind) {
    case kSolenoid:
    case kUndulator:
    case kSeptum:
    case kKicker:
    case kOpticsMarker:
    case kPhotonBeam:
    case kGirder:
      return false;
    default:
      return true;
  }
}

}  // namespace zan
