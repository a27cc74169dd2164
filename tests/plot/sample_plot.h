// Test helper: one small plot that uses every kind of primitive (axes with an exponent mark
// and a turned label, zero lines, lines, symbols, a filled polygon, a circle, an arrow, text,
// a filled rectangle and an ellipse), drawn the same way onto every back end.
#pragma once

#include "plot/base/vplot.h"

namespace zan::test {

constexpr int kSampleWidth = 320;
constexpr int kSampleHeight = 240;

// Draws the sample at the plot's current size and resolution.
void DrawSamplePlot(VPlot& plot);

}  // namespace zan::test
