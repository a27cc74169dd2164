/*
 * Draws a floor plan through VPlot in a fixed order: axes, filled polygons, orbit line with
 * crosses, vertex markers. Later layers cover earlier ones. The axes come first because everything
 * after them is clipped to, or tested against, the world range they settle on. That range and the
 * pixel area are handed back to the caller.
 */
#include "plot/pictures/geometry_plot.h"

#include <algorithm>

#include "plot/base/clip.h"
#include "plot/base/vplot.h"

namespace zan {
namespace {

// Bits 16 to 23 give the first component and the low byte the last: 0xFF8040 becomes 255, 128, 64.
// Bits above 23 are ignored.
Rgb RgbOf(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16 & 0xFF), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
          static_cast<std::uint8_t>(rgb & 0xFF)};
}

constexpr Rgb kVertexColour = colours::kMaroon;

// The part of a polygon inside the box, cut edge by edge (convex box: Sutherland-Hodgman).
std::vector<WorldPoint> ClipPolygon(std::vector<WorldPoint> points, const WorldRange& box) {
  // Each cut works on the outline left by the one before. The modulo closes the outline from the
  // last point to the first; an empty outline skips the loop, so there is no division by zero
  // size.
  const auto cut = [&points](auto inside, auto crossing) {
    std::vector<WorldPoint> kept;
    for (size_t i = 0; i < points.size(); ++i) {
      const WorldPoint a = points[i], b = points[(i + 1) % points.size()];
      if (inside(a)) kept.push_back(a);
      // The crossing is computed only when the ends lie on different sides, so they differ in the
      // cut coordinate and the divisors in atX and atY are not zero.
      if (inside(a) != inside(b)) kept.push_back(crossing(a, b));
    }
    points = std::move(kept);
  };
  const auto atX = [](double x) {
    // From (0,0) to (4,2) with x = 1, y is 0 + 2 * 1 / 4 = 0.5. The new point takes x itself, free
    // of rounding.
    return [x](WorldPoint a, WorldPoint b) { return WorldPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  const auto atY = [](double y) {
    return [y](WorldPoint a, WorldPoint b) { return WorldPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  cut([&](WorldPoint p) { return p.x >= box.xmin; }, atX(box.xmin));
  cut([&](WorldPoint p) { return p.x <= box.xmax; }, atX(box.xmax));
  cut([&](WorldPoint p) { return p.y >= box.ymin; }, atY(box.ymin));
  cut([&](WorldPoint p) { return p.y <= box.ymax; }, atY(box.ymax));
  return points;
}

bool Inside(const WorldRange& box, double x, double y) {
  return x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax;
}

}  // namespace

GeometryPlotGeometry DrawGeometry(Canvas& canvas, int width, int height, int factor, const GeometryPicture& picture) {
  const int f = std::max(factor, 1);
  VPlot plot(canvas);
  plot.SetResolution(f, f);
  plot.SetSize(width * f, height * f);
  AxesSetup axes;
  axes.xLabel = "X[m]";
  axes.yLabel = "Y[m]";
  axes.equalAspect = picture.equalAspect;
  axes.range = picture.view;
  plot.SetupAxes(axes);
  const Rect area = plot.PlotArea();
  // Read after SetupAxes, since equal aspect can widen the range beyond picture.view.
  const WorldRange box = plot.Range();
  if (picture.polygons != nullptr) {
    for (const FloorPolygon& polygon : *picture.polygons) {
      std::vector<WorldPoint> points;
      points.reserve(polygon.points.size());
      for (const FloorPolygonPoint& p : polygon.points) points.push_back({p.x, p.y});
      const Rgb colour = RgbOf(polygon.rgb);
      plot.Polygon(ClipPolygon(std::move(points), box), colour, colour);
    }
  }
  if (picture.plan != nullptr && picture.showOrbit) {
    // Start and end belong to the line but get no cross; only the element middles do.
    std::vector<WorldPoint> path{{picture.plan->start.x, picture.plan->start.y}};
    for (const GeometryElement& g : picture.plan->elements) path.push_back({g.middle.x, g.middle.y});
    path.push_back({picture.plan->end.x, picture.plan->end.y});
    plot.SetPenColour(colours::kBlack);
    for (const std::vector<WorldPoint>& piece : ClipPolyline(path, box)) plot.Polyline(piece);
    plot.SetSymbol(2, kSymbolCross, colours::kBlack);
    for (const GeometryElement& g : picture.plan->elements) {
      // Symbols are tested by their centre alone, edges included.
      if (Inside(box, g.middle.x, g.middle.y)) plot.Symbol(g.middle.x, g.middle.y);
    }
  }
  if (picture.plan != nullptr && picture.showMarkers) {
    plot.SetSymbol(3, kSymbolDiamond, kVertexColour);
    for (const GeometryVertex& v : picture.plan->vertices) {
      if (Inside(box, v.point.x, v.point.y)) plot.Symbol(v.point.x, v.point.y);
    }
  }
  return {box, area};
}

}  // namespace zan
