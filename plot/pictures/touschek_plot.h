// The Touschek study's figure: nine views along one period (optics, H, envelope, apertures,
// volume, momentum acceptance with the tracked particles, zeta and the loss rates, linear
// and logarithmic) over a zoom window in s.
#pragma once

#include <string>
#include <vector>

#include "plot/base/canvas.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {

enum TouschekPlotChoice : int {
  kTouschekPlotBeta = 0,
  kTouschekPlotH = 1,
  kTouschekPlotEnvelope = 2,
  kTouschekPlotApertures = 3,
  kTouschekPlotVolume = 4,
  kTouschekPlotAcceptance = 5,
  kTouschekPlotZeta = 6,
  kTouschekPlotRate = 7,
  kTouschekPlotLogRate = 8,
};
inline constexpr int kTouschekPlotCount = 9;

// The horizontal window: centre and width in s [m].
struct TouschekZoom {
  double centre = 0.0, width = 1.0;
};

// The whole period.
TouschekZoom FullZoom(double period);
// Zoom button `tag`: 0 "<" and 3 ">" move the centre by a third of the width, 1 "(+)" divides
// the width by 3, 2 "(-)" multiplies it by 3; the width stays within 10 ds .. L and the window
// inside 0 .. L.
TouschekZoom ApplyZoom(const TouschekZoom& zoom, int tag, double ds, double period);

// The labels of the scaled curves: "Beta x/y, 10.D [m]" for the dispersion factor f = 10 and
// "SigmaX, 10.sigmaY [micron]" for the envelope; 1/f follows "D/" or "sigmaY/" when f < 1.
std::string BetaLabel(double factor);
std::string EnvelopeLabel(double factor);
// 10^trunc(log10(a/b)), 1 when b is 1e-6 or less (dispersion) or not positive.
double DisplayFactor(double a, double b, double smallest);

struct TouschekPicture {
  const TouschekStudy* study = nullptr;
  int choice = kTouschekPlotBeta;
  TouschekZoom zoom;
  // Particles tracked for the acceptance, drawn in the acceptance view: red lost, green kept.
  const std::vector<AcceptanceTest>* tests = nullptr;
};

// Draws the picture on a canvas of width × height pixels times the resolution factor.
void DrawTouschekPlot(Canvas& canvas, int width, int height, int factor, const TouschekPicture& picture);

}  // namespace zan
