// Number formatting for everything ZAN writes to files, lists and edit fields.
// Always "." as decimal separator, whatever the process locale (std::to_chars).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zan {

// Fixed point with `decimals` decimals, rounded to at most `precision` significant
// digits (digits beyond them are written as zeros). When the integer part has more
// than `precision` digits the general exponent form is used instead.
// A negative precision asks for the exponent form with -precision significant digits
// and at least `decimals` exponent digits, e.g. FormatFixed(0.123456, -5, 2) = "1.2346E-01".
std::string FormatFixed(double x, int precision, int decimals);

// Shortest general form with `precision` significant digits: fixed point when the value
// has at most `precision` integer digits and |x| >= 1e-5, otherwise "1.5E-6" / "2.5E20".
std::string FormatGeneral(double x, int precision);

// As FormatFixed, but values with |log10 |x|| > 5 are written in exponent form with
// 6 significant digits; values with |x| <= 1e-20 stay fixed.
std::string FormatAuto(double x, int precision, int decimals);

// Exponent form "d.ddddE+XX": `significant` digits (at most 100), at least `exponentDigits`
// exponent digits.
std::string FormatExponent(double x, int significant, int exponentDigits);

// The shortest text that reads back as the same double ("0.0494172857", "1e-05", "2"), as
// std::to_chars writes it; "0" for either zero; "INF", "-INF" and "NAN" as in the other forms.
std::string FormatShortest(double x);

// The same texts appended to `out`: for writers of large files, without a string per number.
void AppendFixed(std::string& out, double x, int precision, int decimals);
void AppendGeneral(std::string& out, double x, int precision);
void AppendAuto(std::string& out, double x, int precision, int decimals);
void AppendExponent(std::string& out, double x, int significant, int exponentDigits);
void AppendShortest(std::string& out, double x);

// Removes leading and trailing blanks (spaces only).
std::string TrimSpaces(std::string_view text);

// Upper-cases / lower-cases ASCII letters.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Parses a whole text as a number, "," taken as "."; blanks around it allowed.
// Returns nothing when the text is not a finite number ("inf" and "nan" are refused).
// This is the numeric-field convention.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace zan
