// The main plot of the optics window in beta mode, drawn on any Canvas so that the window,
// its metafile export and the command line share one drawing: beta functions against the
// left axis, dispersion or orbit against the right axis, the start and selected-location
// lines, and the magnet strip between the curves and the s axis.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"
#include "plot/base/canvas.h"
#include "plot/base/mapping.h"
#include "plot/pictures/optics_plot_curves.h"
#include "plot/pictures/optics_plot_strip.h"

namespace zan {

// What the right axis shows; the other of the two is drawn scaled onto it.
enum class SecondCurve { kDispersion, kOrbit };

// The window's choices for one drawing.
struct OpticsPlotView {
  double sMin = 0.0;  // the visible part of the lattice [m]
  double sMax = 1.0;
  OpticsPlotScales scales;
  SecondCurve secondCurve = SecondCurve::kDispersion;
  int startPosition = 0;     // lattice position where the run started: yellow line
  int selectedPosition = 0;  // the table's location: dashed black line
};

// The surface: its size in screen pixels; a picture for a file may be drawn at `factor`
// times that size (pixels, pens and fonts grow together).
struct OpticsPlotFrame {
  int width = 800;
  int height = 500;
  int factor = 1;
  bool legend = false;       // names of the curves above the plot, in their colours
  bool positionAxis = true;  // the s axis under the magnet strip
};

struct OpticsPlotGeometry;

// Draws the magnet strip's symbols in the strip band (a window may draw them from an image
// it keeps per zoom instead of one symbol at a time).
using StripDrawer = std::function<void(const OpticsPlotGeometry& geometry, const std::vector<StripItem>& items)>;

// The data drawn: the lattice (for the strip), the optics table (for the positions of the
// lines), the sampled columns in drawing order, and the reference curves (may be empty).
// The strip is drawn by `drawStrip` when given, else symbol by symbol onto the canvas.
struct OpticsPlotContent {
  const LatticeModel& model;
  const OpticsTable& table;
  std::span<const ColumnCurves> curves;
  std::span<const SamplePoint> reference;
  StripDrawer drawStrip = {};
};

// Where things went, in canvas pixels: for mouse handling in the window and for tests.
struct OpticsPlotGeometry {
  Rect curveArea;        // the area of the curves: s across, 0 … 1.5 betaMax up
  Rect strip;            // the band of the magnet strip under it
  WorldMapping curves;   // s [m] and beta [m] to pixels in the curve area
  double rightLo = 0.0;  // the value range of the right axis: dispersion [m] or orbit [mm]
  double rightHi = 1.0;
  double betaTop = 1.0;  // the top of the beta axis, 1.5 betaMax [m]
  int stripMiddle = 0;   // pixel row of the strip's middle line
  int stripUnit = 1;     // pixels per strip unit

  // The pixel row of a value on the right axis.
  int RightAxisPixelY(double value) const;
};

// The strip's symbols drawn one by one onto `canvas`, in the geometry of a drawn plot: boxes
// first, so that the thin symbols of elements without length stay visible on them.
void DrawMagnetStrip(Canvas& canvas, const OpticsPlotGeometry& geometry, const std::vector<StripItem>& items);

// Axis labels of the plot.
inline constexpr const char* kBetaAxisLabel = "Betafunctions [m]";
inline constexpr const char* kDispersionAxisLabel = "Dispersion [m]";
inline constexpr const char* kOrbitAxisLabel = "Orbit [mm]";
inline constexpr const char* kPositionAxisLabel = "s [m]";

// Draws the whole plot, background included. Curves are clipped to the curve area; points
// that are not finite break a curve. Each column is drawn as Dx, Dy, orbit x (a lighter
// shade of the beta x colour), beta x, beta y in the colours of its column; the reference
// curves (Dx, beta x, beta y) come first, in darker shades of column 0's colours.
OpticsPlotGeometry DrawOpticsPlot(Canvas& canvas, const OpticsPlotFrame& frame, const OpticsPlotView& view,
                                  const OpticsPlotContent& content);

}  // namespace zan
