// The envelope plot of the optics window: the horizontal beam (orbit, the dispersive part
// and the whole rms size on either side of it) in an upper panel, the vertical rms size and
// its dispersive part in a lower panel, along the visible part of the lattice.
#pragma once

#include <span>

#include "optics/view/beam_envelope.h"
#include "plot/base/canvas.h"
#include "plot/base/mapping.h"

namespace zan {

inline constexpr const char* kSigmaXAxisLabel = "sigma-X [mm]";
inline constexpr const char* kSigmaYAxisLabel = "sigma-Y [mm]";

struct EnvelopePlotView {
  double sMin = 0.0;
  double sMax = 1.0;
  EnvelopeScales scales;
  double selectedS = -1.0;  // the table's location: dashed black lines (none outside the view)
};

// Where the panels went: s and mm to pixels.
struct EnvelopePlotGeometry {
  WorldMapping upper;  // s, -sigmaXMax ... sigmaXMax
  WorldMapping lower;  // s, 0 ... sigmaYMax
  Rect upperArea;
  Rect lowerArea;
};

// Draws both panels, background included, `width` x `height` pixels at `factor` times the
// screen size. Upper: x +- sigmaDx green, x +- sigmaX blue, x dashed; lower: sigmaDy magenta,
// sigmaY red. Curves are clipped to their panels.
EnvelopePlotGeometry DrawEnvelopePlot(Canvas& canvas, int width, int height, int factor,
                                      const EnvelopePlotView& view, std::span<const EnvelopePoint> beam);

}  // namespace zan
