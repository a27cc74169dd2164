// The tune diagram drawn on any Canvas, so that the window, its metafile export and the
// command line share one drawing: white background, the axes Qx and Qy over the view, the
// resonance lines in the colour and width of their order (skew ones dashed), the working point,
// the tune points, the chromatic tune curve and the scan points.
#pragma once

#include "optics/tune/tune_diagram.h"
#include "plot/base/canvas.h"
#include "plot/base/mapping.h"

namespace zan {

// Colour of the lines of an order: orders 1 and 2 black, order m >= 3 the colour scale at
// (m − 3)/12.
Rgb ResonanceOrderColour(int order);
// Pen width: 5 for order 1, 3 for order 2, 1 above.
int ResonancePenWidth(int order);
// Marker colour of a tune point: green for c = 0, else |c| parts of magenta (c > 0) or cyan
// (c < 0) mixed with 1 − |c| parts of yellow.
Rgb TunePointColour(double c);
// Colours of the three scan series: blue, half blue half red, red.
Rgb ScanSeriesColour(int series);

// The surface, in screen pixels; a picture for a file is drawn at `factor` times that size.
// With `legend` the order numbers stand in their colours at the right of the diagram (the
// window shows them as labels of its own instead).
struct TuneDiagramFrame {
  int width = 300;
  int height = 300;
  int factor = 1;
  bool legend = false;
};

// Where the diagram went: the square of the view in canvas pixels and its mapping.
struct TuneDiagramGeometry {
  Rect area;
  WorldMapping map;
};

TuneDiagramGeometry DrawTuneDiagram(Canvas& canvas, const TuneDiagramFrame& frame, const TuneDiagram& diagram);

}  // namespace zan
