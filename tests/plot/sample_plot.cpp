/*
 * Paints one fixed scene through the plot interface, mostly in world coordinates. The axes come
 * first, since their range fixes how world units map to pixels for the calls after them. Pen,
 * symbol and brush are settings that stay in force until changed, so moving a setter can alter
 * shapes further down.
 */
#include "sample_plot.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace zan::test {

void DrawSamplePlot(VPlot& plot) {
  // World units of 10^4 on both axes, so that the (isotropic) arrow glyph keeps its shape
  // and both axes factor out an exponent (E = 3 along x, 4 along y).
  constexpr double u = 1e4;
  AxesSetup setup;
  setup.xLabel = "s [m]";
  setup.yLabel = "beta [m]";
  setup.zeroLines = kZeroLineX | kZeroLineY;
  setup.range = {-1 * u, 3 * u, -2 * u, 6 * u};
  plot.SetupAxes(setup);

  plot.SetPenColour(colours::kBlue);
  plot.SetPenWidth(2);
  std::vector<WorldPoint> curve;
  for (int i = 0; i <= 40; ++i) {
    // Runs from x = -1 at i = 0 to x = 3 at i = 40, the full x range, while y stays within 0.5 to
    // 5.5.
    const double x = -1 + 0.1 * i;
    curve.push_back({x * u, (3 + 2.5 * std::sin(2 * x)) * u});
  }
  plot.Polyline(curve);
  plot.SetPenWidth(1);

  const std::vector<WorldPoint> triangle{{0.2 * u, 1 * u}, {1.2 * u, 1 * u}, {0.7 * u, 4 * u}};
  plot.Polygon(triangle, colours::kYellow, colours::kDarkGreen);
  plot.FilledRectangle(2.0 * u, -1.5 * u, 2.6 * u, -0.5 * u, colours::kSilver);

  plot.SetPenColour(colours::kRed);
  plot.MoveTo(-1 * u, -2 * u);
  plot.LineTo(3 * u, 6 * u);
  plot.Circle(2.2 * u, 4 * u, 0.5 * u);
  plot.Arrow(0.8 * u, std::numbers::pi / 6, -0.8 * u, -1 * u);

  for (int style = 1; style <= 4; ++style) {
    plot.SetSymbol(3, style, MixColours(colours::kMagenta, colours::kYellow, style / 4.0));
    plot.Symbol((-0.5 + 0.5 * style) * u, 5 * u);
  }

  plot.SetPenColour(colours::kBlack);
  plot.SetBrush(Brush{colours::kWhite, BrushStyle::kClear});
  plot.Text(1.4 * u, 2.5 * u, "QF1");
  Canvas& canvas = plot.GetCanvas();
  canvas.SetBrush(Brush{colours::kCyan, BrushStyle::kSolid});
  // The canvas takes pixels, so the corners are converted here, the larger world y first because
  // pixel rows count downwards.
  canvas.DrawEllipse(Rect{plot.ToPixelX(1.5 * u), plot.ToPixelY(-0.5 * u), plot.ToPixelX(1.9 * u),
                          plot.ToPixelY(-1.5 * u)});
  plot.SetBrush(Brush{colours::kWhite, BrushStyle::kSolid});
}

}  // namespace zan::test
