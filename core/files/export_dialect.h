// The five lattice text formats ZAN writes: its own lattice file and the input of four other
// accelerator codes. Everything that differs between them in punctuation, keywords and units
// is data in one table, read by the generator (core/lattice_writer.h).
#pragma once

#include <string>
#include <string_view>

#include "core/model/lattice_model.h"

namespace zan {

enum class LatticeFormat : int {
  kZan = 0,       // ZAN's own lattice file (.zan)
  kTracy2 = 1,    // Tracy-2 (.lat)
  kElegant = 2,   // elegant (.lat)
  kMadX = 3,      // MAD-X (.mad)
  kBmad = 4,      // BMAD (.bmad)
};
inline constexpr int kLatticeFormatCount = 5;

// Mode-dependent pieces of the generated text. An empty key means "not written".
struct Dialect {
  LatticeFormat format;
  std::string_view statementEnd;
  std::string_view continuation;  // inserted where a long line is wrapped
  std::string_view commentStart;
  std::string_view commentEnd;
  std::string_view blankLine;
  std::string_view quadrupoleKey;
  std::string_view angleKey;
  std::string_view gradientKey;
  std::string_view edge1Key, edge2Key;
  std::string_view gapKey;
  double gapFactor;     // gap [m] times this is the written value
  std::string_view fringeEntranceKey, fringeExitKey, fringeBothKey;
  std::string_view combinedSextupoleKey;
  double combinedSextupoleFactor;  // m = B''/(2 B rho) times this
  std::string_view sextupoleKey;
  double sextupoleFactor;
  std::string_view lineStart, lineEnd;  // around the items of a segment
  bool anglesInRadians;        // else degrees, as the own format stores them
  bool writesApertures;
  bool invertsAsymmetricBends; // writes "I_" copies of asymmetric bends and their segments
  bool commentEndsAtLineBreak; // every line of a comment needs its own comment start
  bool roundTripNumbers;       // every number with the digits that read back as the same double
};

const Dialect& DialectOf(LatticeFormat format);

// A number as the format writes it: the own format in the fixed, general or auto form with the
// given digits (core/text/format.h); the exports, which hand the machine to another code, in
// the shortest form that reads back as the same double, so that nothing is lost on the way.
// How the reader takes a written number back to the stored value: times or divided by the
// factor of its unit (degrees, mm, mrad, us).
struct ReadBack {
  double factor = 1.0;
  bool divide = false;
  double Stored(double written) const { return divide ? written / factor : written * factor; }
  double Written(double stored) const { return divide ? stored * factor : stored / factor; }
};
inline constexpr ReadBack kAsStored{};
inline constexpr ReadBack kFromDegrees{kDegree, false};
inline constexpr ReadBack kFromMillimetres{1000.0, true};

// `text`, the usual form of the number stored as `stored`, when the reader takes it back to the
// same double (so that files of typed values stay as they were), else the fewest significant
// digits that do: a computed strength or angle keeps all its digits.
std::string ExactOr(std::string text, double stored, ReadBack back = kAsStored);
// FormatFixed of the written value, kept exact that way.
std::string ExactFixed(double stored, int precision, int decimals, ReadBack back = kAsStored);

std::string FixedNumber(const Dialect& d, double value, int precision, int decimals);
std::string GeneralNumber(const Dialect& d, double value, int precision);
std::string AutoNumber(const Dialect& d, double value, int precision, int decimals);

// The element keyword the target code uses for a kind: "sbend", "ksext", "moni" ..., or the
// kind's own name ("Drift", "Quadrupole") where the table keeps it.
std::string_view TypeName(LatticeFormat format, int kind);

// Whether the target code has an element for the kind; the others are exported as drifts
// (when they have a length) or markers. The own format has every kind.
bool HasCounterpart(LatticeFormat format, int kind);

}  // namespace zan
