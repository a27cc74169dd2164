// Right-aligned fixed-point fields, the "w:d" columns of ZAN's large text tables (optics
// listings, gnuplot data), written without a string per number.
#pragma once

#include <string>

namespace zan {

// FormatFixed(x, 17, decimals) right-aligned in a field of `width` characters (wider when the
// number needs more), appended to `out`.
void AppendFixedField(std::string& out, double x, int width, int decimals);

}  // namespace zan
