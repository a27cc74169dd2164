/*
 * Draws a dynamic-aperture grid with the linear acceptance over it. DrawDynamicAperture sets up
 * the axes first, because the helpers work in world coordinates and clip against the plot's range.
 * It then draws either the lost cells or the test grid, and on top either the acceptance curve or
 * the momentum scan, depending on the plane. Helpers leave their own pen colour and symbol behind,
 * so each drawing step sets what it needs.
 */
#include "plot/pictures/da_plot.h"

#include <algorithm>
#include <span>
#include <vector>

#include "plot/base/clip.h"
#include "plot/base/colour.h"

namespace zan {
namespace {

constexpr int kCellMarkerSize = 3;

// A polyline cut at the edges of the plot's range.
void ClippedPolyline(VPlot& plot, std::span<const WorldPoint> line) {
  for (const std::vector<WorldPoint>& piece : ClipPolyline(line, plot.Range())) plot.Polyline(piece);
}

// Taking the smaller and larger limit makes the test work for reversed axes too. Points on the
// edge count as inside, and a NaN coordinate fails the comparisons and counts as outside.
bool Inside(const VPlot& plot, const WorldPoint& p) {
  const WorldRange& r = plot.Range();
  return p.x >= std::min(r.xmin, r.xmax) && p.x <= std::max(r.xmin, r.xmax) && p.y >= std::min(r.ymin, r.ymax) &&
         p.y <= std::max(r.ymin, r.ymax);
}
constexpr int kAcceptanceMarkerSize = 2;

// Lost cells as light-grey rectangles and the border between lost and surviving neighbours as
// red segments on their common edge.
void DrawCells(VPlot& plot, const DaGrid& grid) {
  const double hw = grid.h.HalfWidth(), vw = grid.v.HalfWidth();
  for (const DaTestPoint& p : grid.points) {
    if (p.lost) plot.FilledRectangle(p.h - hw, p.v - vw, p.h + hw, p.v + vw, colours::kSilver);
  }
  // The border is drawn after all the fills, so no grey rectangle can cover part of it.
  plot.SetPenColour(colours::kRed);
  for (int ih = 0; ih < grid.h.cells; ++ih) {
    for (int iv = 0; iv < grid.v.cells; ++iv) {
      const DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(ih, iv))];
      // Comparing just with the right and upper neighbours visits each shared edge once. Lost
      // cells at the rim of the grid get no red line on the outside, as there is no neighbour to
      // compare with.
      if (ih + 1 < grid.h.cells && grid.points[static_cast<size_t>(grid.Index(ih + 1, iv))].lost != p.lost) {
        plot.Line(p.h + hw, p.v - vw, p.h + hw, p.v + vw);
      }
      if (iv + 1 < grid.v.cells && grid.points[static_cast<size_t>(grid.Index(ih, iv + 1))].lost != p.lost) {
        plot.Line(p.h - hw, p.v + vw, p.h + hw, p.v + vw);
      }
    }
  }
}

// The test grid as grey lines through the test points, and a marker at every finished cell.
void DrawTestGrid(VPlot& plot, const DaGrid& grid) {
  plot.SetPenColour(colours::kGrey);
  for (int ih = 0; ih < grid.h.cells; ++ih) {
    // The first row supplies the horizontal position of each column, and below the first column
    // supplies the height of each row; this relies on the points forming a regular grid.
    const double x = grid.points[static_cast<size_t>(grid.Index(ih, 0))].h;
    plot.Line(x, grid.v.min, x, grid.v.max);
  }
  for (int iv = 0; iv < grid.v.cells; ++iv) {
    const double y = grid.points[static_cast<size_t>(grid.Index(0, iv))].v;
    plot.Line(grid.h.min, y, grid.h.max, y);
  }
  for (const DaTestPoint& p : grid.points) {
    if (p.done) DrawDaCellMarker(plot, p);
  }
}

// The momentum scan: markers at the orbit and its two linear half-widths per sample with a
// closed orbit, joined to the previous sample's when that one had one too. In plane 1 the
// points are (x [mm], dp/p [%]), in plane 2 (dp/p, y).
void DrawMomentumScan(VPlot& plot, const std::vector<LinearApertureSample>& scan, DaPlane plane) {
  plot.SetSymbol(kAcceptanceMarkerSize, kSymbolDiamond, colours::kBlue);
  plot.SetPenColour(colours::kBlue);
  // Both branches return orbit, minus side and plus side in the same order, because samples are
  // joined index by index. Lengths go from metres to millimetres and dp/p from a fraction to
  // percent: xco 0.001 and x 0.005 give 1, -4 and 6 mm.
  const auto points = [plane](const LinearApertureSample& s) {
    const double dp = 100.0 * s.dpp;
    std::vector<WorldPoint> p;
    if (plane == DaPlane::kXDpp) {
      for (double u : {s.xco, s.xco - s.x, s.xco + s.x}) p.push_back({1000.0 * u, dp});
    } else {
      for (double u : {0.0, -s.y, s.y}) p.push_back({dp, 1000.0 * u});
    }
    return p;
  };
  const LinearApertureSample* previous = nullptr;
  for (const LinearApertureSample& s : scan) {
    if (s.status == ApertureSampleStatus::kNoClosedOrbit) {
      // Forgetting the previous sample leaves a gap, so no line bridges momenta without a closed
      // orbit.
      previous = nullptr;
      continue;
    }
    const std::vector<WorldPoint> now = points(s);
    for (size_t k = 0; k < now.size(); ++k) {
      // Markers outside the range are dropped, while the segment to such a point is still drawn up
      // to the edge.
      if (Inside(plot, now[k])) plot.Symbol(now[k].x, now[k].y);
      if (previous != nullptr) {
        const WorldPoint segment[2] = {points(*previous)[k], now[k]};
        ClippedPolyline(plot, segment);
      }
    }
    previous = &s;
  }
}

void DrawCurve(VPlot& plot, const std::vector<AcceptanceCurvePoint>& curve, double xco) {
  // Besides having nothing to draw, an empty curve would make size() - 1 below wrap around.
  if (curve.empty()) return;
  std::vector<WorldPoint> line;
  for (const AcceptanceCurvePoint& c : curve) line.push_back({xco + c.x, c.y});
  // Walks back from the last point but one to the first, mirrored about the closed orbit. Three
  // points give the order 0, 1, 2, 1, 0, so the line passes from one side to the other without
  // repeating the turning point.
  for (size_t i = curve.size() - 1; i-- > 0;) line.push_back({xco - curve[i].x, curve[i].y});
  plot.SetPenColour(colours::kBlue);
  ClippedPolyline(plot, line);
  plot.SetSymbol(kAcceptanceMarkerSize, kSymbolDiamond, colours::kBlue);
  for (const WorldPoint& p : line) {
    if (Inside(plot, p)) plot.Symbol(p.x, p.y);
  }
}

}  // namespace

void DrawDaCellMarker(VPlot& plot, const DaTestPoint& point) {
  // The symbol is set on every call, since the colour depends on the cell; a caller can thus mark
  // cells one at a time.
  plot.SetSymbol(kCellMarkerSize, kSymbolDiamond, point.lost ? colours::kRed : colours::kBrightGreen);
  plot.Symbol(point.h, point.v);
}

const char* DaHorizontalLabel(DaPlane plane) { return plane == DaPlane::kDppY ? "dp/p [%]" : "X [mm]"; }

const char* DaVerticalLabel(DaPlane plane) { return plane == DaPlane::kXDpp ? "dp/p [%]" : "Y [mm]"; }

void DrawDynamicAperture(VPlot& plot, const DaStudy& study, const DaGrid& grid, bool valid) {
  const DaPlane plane = grid.plane;
  AxesSetup axes;
  axes.xLabel = DaHorizontalLabel(plane);
  axes.yLabel = DaVerticalLabel(plane);
  axes.range = {grid.h.min, grid.h.max, grid.v.min, grid.v.max};
  plot.SetupAxes(axes);
  const WorldRange& r = plot.Range();
  plot.SetPenColour(colours::kBlack);
  // The vertical line marks the closed orbit in the x-y plane and stands at zero in the other
  // planes.
  const double x0 = plane == DaPlane::kXY ? study.ClosedOrbitXmm() : 0.0;
  plot.Line(x0, r.ymin, x0, r.ymax);
  if (valid) {
    DrawCells(plot, grid);
  } else {
    DrawTestGrid(plot, grid);
  }
  if (plane == DaPlane::kXY) {
    DrawCurve(plot, study.Curve(), study.ClosedOrbitXmm());
  } else {
    DrawMomentumScan(plot, study.MomentumScan(), plane);
  }
  // The frame comes last, over cells and curves that reach the edge, and needs black again after
  // the coloured helpers.
  plot.SetPenColour(colours::kBlack);
  plot.Frame();
}

}  // namespace zan
