// Numbers as a table with a fixed number of significant digits holds them.
#pragma once

namespace zan {

// The value FormatGeneral(x, digits) stands for, as the double nearest to it (what reading that
// text back gives), without making the text for the common case. Not finite stays as it is.
double RoundToSignificant(double x, int digits);

}  // namespace zan
