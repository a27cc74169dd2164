// The optics plot drawn onto a recording canvas: curves against the optics they show, the
// scales of both axes, clipping, the start and location lines and the magnet strip; on the
// example lattice always, on the shared reference lattices against another code's optics.
#include "plot/pictures/optics_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "optics/solution/optics_run.h"
#include "plot/pictures/optics_plot_strip.h"
#include "plot/base/recording_canvas.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// ---------------------------------------------------------------- what the recording holds

struct DrawnPolyline {
  Pen pen;
  std::vector<Point> points;
};
struct DrawnPolygon {
  Brush brush;
  std::vector<Point> points;
};
struct DrawnLine {
  Pen pen;
  Point from, to;
};
struct Drawn {
  std::vector<DrawnPolyline> polylines;
  std::vector<DrawnPolygon> polygons;
  std::vector<DrawnLine> lines;
  std::vector<std::string> texts;
};

Drawn Decompose(const std::vector<DrawOp>& ops) {
  Drawn d;
  Pen pen;
  Brush brush;
  for (const DrawOp& op : ops) {
    if (const auto* p = std::get_if<draw_ops::SetPen>(&op)) pen = p->pen;
    if (const auto* b = std::get_if<draw_ops::SetBrush>(&op)) brush = b->brush;
    if (const auto* l = std::get_if<draw_ops::Polyline>(&op)) d.polylines.push_back({pen, l->points});
    if (const auto* g = std::get_if<draw_ops::Polygon>(&op)) d.polygons.push_back({brush, g->points});
    if (const auto* l = std::get_if<draw_ops::Line>(&op)) d.lines.push_back({pen, l->from, l->to});
    if (const auto* t = std::get_if<draw_ops::Text>(&op)) d.texts.push_back(t->text);
  }
  return d;
}

// The pixel rows reached by the curves of one colour: the top (smallest y) and the bottom.
struct PixelSpan {
  int top = std::numeric_limits<int>::max();
  int bottom = std::numeric_limits<int>::min();
  size_t points = 0;
};

PixelSpan SpanOf(const Drawn& d, Rgb colour) {
  PixelSpan span;
  for (const DrawnPolyline& l : d.polylines) {
    if (l.pen.colour != colour) continue;
    for (const Point& p : l.points) {
      span.top = std::min(span.top, p.y);
      span.bottom = std::max(span.bottom, p.y);
      ++span.points;
    }
  }
  return span;
}

// Strip polygons of a given height in pixels.
std::vector<DrawnPolygon> StripBoxes(const Drawn& d, const OpticsPlotGeometry& g, int heightUnits) {
  std::vector<DrawnPolygon> boxes;
  for (const DrawnPolygon& p : d.polygons) {
    if (p.points.size() != 4) continue;
    const auto [lo, hi] = std::minmax({p.points[0].y, p.points[1].y, p.points[2].y, p.points[3].y});
    if (lo >= g.strip.top && hi <= g.strip.bottom && hi - lo == heightUnits * g.stripUnit) boxes.push_back(p);
  }
  return boxes;
}

// ---------------------------------------------------------------- a lattice, run and drawn

struct PlottedLattice {
  LatticeModel model;
  OpticsSession session;
  std::vector<ColumnCurves> curves;
  OpticsPlotView view;
  RecordingCanvas recording;
  OpticsPlotGeometry geometry;
  Drawn drawn;

  const std::vector<SamplePoint>& Column0() const { return curves.back().points; }
};

// Reads the file, runs the periodic optics and draws them over [sMin, sMax] (default: the
// whole lattice), scaled to show every sampled value as the command line does.
std::unique_ptr<PlottedLattice> PlotLatticeFile(const fs::path& file, std::optional<double> sMin = {},
                                                std::optional<double> sMax = {}) {
  auto p = std::make_unique<PlottedLattice>();
  MessageLog log;
  if (!ReadLatticeFile(file, p->model, log) || p->model.LatticeCount() == 0) return nullptr;
  SelectStart(p->session.options, p->model, kStartPeriodic);
  AllocateOpticsTable(p->session.table, p->model);
  const OpticsRunReport report = OpticsRun(p->session, p->model, 0);
  if (report.AnyFailed()) return nullptr;
  FineSamplingOptions sampling;
  sampling.sMin = sMin.value_or(0.0);
  sampling.sMax = sMax.value_or(LatticeLength(p->model));
  sampling.ds = (sampling.sMax - sampling.sMin) / kWidth;
  p->curves = SampleOpticsCurves(p->session.table, p->model, false, sampling);
  p->view.sMin = sampling.sMin;
  p->view.sMax = sampling.sMax;
  p->view.scales = AutoPlotScales(p->session.table, p->curves);
  p->view.startPosition = p->session.startPosition;
  p->view.selectedPosition = p->model.LatticeCount();
  const OpticsPlotContent content{p->model, p->session.table, p->curves, {}};
  p->geometry =
      DrawOpticsPlot(p->recording, OpticsPlotFrame{kWidth, kHeight, 1, true, true}, p->view, content);
  p->drawn = Decompose(p->recording.Ops());
  return p;
}

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

double Largest(const std::vector<SamplePoint>& points, double SamplePoint::*field, double sign = 1.0) {
  double v = -std::numeric_limits<double>::infinity();
  for (const SamplePoint& p : points) v = std::max(v, sign * (p.*field));
  return sign * v;
}

// ---------------------------------------------------------------- the example lattice

TEST(OpticsPlot, CurveExtremaAreThoseOfTheSampledOptics) {
  const auto p = PlotLatticeFile(kExample);
  ASSERT_NE(p, nullptr);
  const std::vector<SamplePoint>& pts = p->Column0();
  ASSERT_GT(pts.size(), 1000u);
  const CurveColours c = OpticsColourSet(0);
  const OpticsPlotGeometry& g = p->geometry;
  // The pixel mapping is monotonic, so the top and bottom pixel rows of a curve are those of
  // its largest and smallest sampled values, exactly.
  const PixelSpan bx = SpanOf(p->drawn, c.betaX);
  EXPECT_EQ(bx.top, g.curves.ToPixelY(Largest(pts, &SamplePoint::betax)));
  EXPECT_EQ(bx.bottom, g.curves.ToPixelY(Largest(pts, &SamplePoint::betax, -1.0)));
  const PixelSpan by = SpanOf(p->drawn, c.betaY);
  EXPECT_EQ(by.top, g.curves.ToPixelY(Largest(pts, &SamplePoint::betay)));
  EXPECT_EQ(by.bottom, g.curves.ToPixelY(Largest(pts, &SamplePoint::betay, -1.0)));
  const PixelSpan dx = SpanOf(p->drawn, c.dispersionX);
  EXPECT_EQ(dx.top, g.RightAxisPixelY(Largest(pts, &SamplePoint::etax)));
  EXPECT_EQ(dx.bottom, g.RightAxisPixelY(Largest(pts, &SamplePoint::etax, -1.0)));
  // A flat ring: no vertical dispersion and no orbit, both drawn on the zero of the right axis.
  const PixelSpan dy = SpanOf(p->drawn, c.dispersionY);
  EXPECT_EQ(dy.top, g.RightAxisPixelY(0.0));
  EXPECT_EQ(dy.bottom, g.RightAxisPixelY(0.0));
  const PixelSpan orbit = SpanOf(p->drawn, LighterShade(c.betaX));
  EXPECT_EQ(orbit.top, g.RightAxisPixelY(0.0));
  EXPECT_EQ(orbit.bottom, g.RightAxisPixelY(0.0));

  // The sampled optics include the element ends: the table's largest beta (rows 1 … N) is no
  // larger than the sampled one, and lies within the focusing quadrupoles' bulge of it
  // (measured 2 %; a wrong row or column would be far off).
  double tableBetaX = 0.0;
  for (size_t j = 1; j < p->session.table.columns[0].size(); ++j) {
    tableBetaX = std::max(tableBetaX, p->session.table.columns[0][j][kRowBetaX]);
  }
  EXPECT_LE(tableBetaX, Largest(pts, &SamplePoint::betax) + 1e-12);
  EXPECT_GT(tableBetaX, 0.95 * Largest(pts, &SamplePoint::betax));
  // The lattice file states the periodic beta functions at the ring's start; the curves
  // begin there, within a pixel.
  const double pixel = 1.0 / std::fabs(g.curves.sy);
  for (const auto& [colour, start] : {std::pair{c.betaX, 3.0406145}, std::pair{c.betaY, 2.7973824}}) {
    const auto first = std::find_if(p->drawn.polylines.begin(), p->drawn.polylines.end(),
                                    [&, want = colour](const DrawnPolyline& l) { return l.pen.colour == want; });
    ASSERT_NE(first, p->drawn.polylines.end());
    EXPECT_NEAR(g.curves.ToWorldY(first->points.front().y), start, pixel);
  }
}

TEST(OpticsPlot, StripHasOneBoxPerElementWithLengthInTheRange) {
  constexpr double kFrom = 10.0;
  constexpr double kTo = 40.0;
  const auto p = PlotLatticeFile(kExample, kFrom, kTo);
  ASSERT_NE(p, nullptr);
  const std::vector<OpticsRow>& rows = p->session.table.columns[0];
  // Element j covers [s(j-1), s(j)] of the table; count those of positive length that overlap.
  std::vector<int> inRange;
  int thin = 0;
  int hCorrectors = 0;
  int vCorrectors = 0;
  for (int j = 1; j <= p->model.LatticeCount(); ++j) {
    const double s0 = rows[static_cast<size_t>(j - 1)][kRowS];
    const double s1 = rows[static_cast<size_t>(j)][kRowS];
    const int kind =
        p->model.latticeElements[static_cast<size_t>(p->model.lattice[static_cast<size_t>(j)].element)].kind;
    if (s1 > s0 && s1 > kFrom && s0 < kTo) inRange.push_back(kind);
    if (s1 == s0 && s0 >= kFrom && s0 <= kTo) {
      if (kind == kHCorrector) {
        ++hCorrectors;
      } else if (kind == kVCorrector) {
        ++vCorrectors;
      } else {
        ++thin;
      }
    }
  }
  const OpticsPlotGeometry& g = p->geometry;
  const std::vector<DrawnPolygon> boxes = StripBoxes(p->drawn, g, kStripBoxHeight);
  ASSERT_EQ(boxes.size(), inRange.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].brush.colour, KindColour(inRange[i])) << "box " << i;
    for (const Point& q : boxes[i].points) {
      EXPECT_GE(q.x, g.curveArea.left);
      EXPECT_LE(q.x, g.curveArea.right);
    }
  }
  // The boxes cover the range without gaps: the first starts at the left edge, the last ends
  // at the right one.
  EXPECT_EQ(std::min(boxes.front().points[0].x, boxes.front().points[1].x), g.curveArea.left);
  EXPECT_EQ(std::max(boxes.back().points[0].x, boxes.back().points[1].x), g.curveArea.right);
  EXPECT_GT(hCorrectors, 0);
  EXPECT_EQ(StripBoxes(p->drawn, g, kStripHCorrectorHeight).size(), static_cast<size_t>(hCorrectors));
  EXPECT_EQ(StripBoxes(p->drawn, g, kStripVCorrectorHeight).size(), static_cast<size_t>(vCorrectors));
  const auto strokes = std::count_if(p->drawn.lines.begin(), p->drawn.lines.end(), [&](const DrawnLine& l) {
    return l.from.x == l.to.x && std::abs(l.to.y - l.from.y) == kStripLineHeight * g.stripUnit;
  });
  EXPECT_EQ(strokes, thin);
}

TEST(OpticsPlot, AxesCarryTheirLabels) {
  const auto p = PlotLatticeFile(kExample);
  ASSERT_NE(p, nullptr);
  for (const char* label : {kBetaAxisLabel, kDispersionAxisLabel, kPositionAxisLabel, "beta x", "Dx"}) {
    EXPECT_NE(std::find(p->drawn.texts.begin(), p->drawn.texts.end(), label), p->drawn.texts.end()) << label;
  }
}

// ---------------------------------------------------------------- hand-made optics

// A table of one column whose rows hold s = 0, 1, 2, … and the given values.
OpticsTable TableOf(const std::vector<SamplePoint>& rows) {
  OpticsTable table;
  for (const SamplePoint& r : rows) {
    OpticsRow row;
    row[kRowS] = r.s;
    row[kRowBetaX] = r.betax;
    row[kRowBetaY] = r.betay;
    row[kRowEtaX] = r.etax;
    row[kRowOrbitX] = r.orbitX;
    table.columns[0].push_back(row);
  }
  table.historyCount = 1;
  return table;
}

SamplePoint At(double s, double betax, double betay, double etax = 0.0, double orbitX = 0.0) {
  SamplePoint p;
  p.s = s;
  p.betax = betax;
  p.betay = betay;
  p.etax = etax;
  p.orbitX = orbitX;
  return p;
}

TEST(OpticsPlot, AutoScaleTakesRowsOneToNOfTheDisplayedColumns) {
  // Row 0 (the start) is not looked at; values that are not finite are passed over.
  OpticsTable table = TableOf({At(0, 99, 99, 9, 1), At(1, 7, 2, -0.3, 2e-3), At(2, 3, 9, 0.1, -1e-3),
                               At(3, std::nan(""), 1, 0.0, 0.0)});
  OpticsPlotScales s = AutoOpticsScales(table);
  EXPECT_DOUBLE_EQ(s.betaMax, 9.0);
  EXPECT_DOUBLE_EQ(s.dispersionMax, 0.3);
  EXPECT_DOUBLE_EQ(s.orbitMaxMm, 2.0);

  // A lattice without dispersion or orbit keeps the floors: 1e-4 m and 1e-10 m.
  table = TableOf({At(0, 1, 1), At(1, 1e-4, 1e-4)});
  s = AutoOpticsScales(table);
  EXPECT_DOUBLE_EQ(s.betaMax, 0.001);
  EXPECT_DOUBLE_EQ(s.dispersionMax, 1e-4);
  EXPECT_DOUBLE_EQ(s.orbitMaxMm, 1e-7);

  // Momentum mode shows three columns, and all three set the scale.
  table = TableOf({At(0, 1, 1), At(1, 5, 5)});
  table.columns[2] = TableOf({At(0, 1, 1), At(1, 12, 5)}).columns[0];
  EXPECT_DOUBLE_EQ(AutoOpticsScales(table).betaMax, 5.0);
  table.columnCount = 3;
  EXPECT_EQ(DisplayedColumns(table), 3);
  EXPECT_DOUBLE_EQ(AutoOpticsScales(table).betaMax, 12.0);
}

// Draws hand-made curves over s = 0 … 10 with betaMax 10, Dmax 0.5 m and orbit max 2 mm.
struct HandPlot {
  LatticeModel model;
  OpticsTable table = TableOf({At(0, 1, 1), At(4, 1, 1), At(10, 1, 1)});
  std::vector<ColumnCurves> curves;
  std::vector<SamplePoint> reference;
  OpticsPlotView view;
  RecordingCanvas recording;

  HandPlot() {
    view.sMin = 0.0;
    view.sMax = 10.0;
    view.scales = {10.0, 0.5, 2.0};
  }
  std::pair<OpticsPlotGeometry, Drawn> Draw() {
    recording.Clear();
    const OpticsPlotGeometry g = DrawOpticsPlot(recording, OpticsPlotFrame{kWidth, kHeight, 1, false, true},
                                                view, {model, table, curves, reference});
    return {g, Decompose(recording.Ops())};
  }
};

TEST(OpticsPlot, SecondAxisShowsDispersionOrOrbitWithTheOtherScaledOntoIt) {
  HandPlot h;
  // Dx reaches Dmax and the orbit reaches its maximum (2 mm): both meet the top of the right
  // axis whichever of the two it shows; the orbit at −2 mm meets its bottom.
  h.curves.push_back({0, {At(0, 1, 1, 0.5, 2e-3), At(5, 1, 1, 0.0, -2e-3), At(10, 1, 1, 0.25, 0.0)}});
  const CurveColours c = OpticsColourSet(0);
  for (const SecondCurve second : {SecondCurve::kDispersion, SecondCurve::kOrbit}) {
    h.view.secondCurve = second;
    const auto [g, d] = h.Draw();
    const double top = second == SecondCurve::kOrbit ? 2.0 : 0.5;
    EXPECT_DOUBLE_EQ(g.rightHi, top);
    EXPECT_DOUBLE_EQ(g.rightLo, -2.0 * top);
    EXPECT_EQ(SpanOf(d, c.dispersionX).top, g.curveArea.top);
    EXPECT_EQ(SpanOf(d, LighterShade(c.betaX)).top, g.curveArea.top);
    // The orbit of −2 mm sits at −Dmax on the dispersion axis (a third of the way up) or at
    // −2 mm on the orbit axis.
    EXPECT_EQ(SpanOf(d, LighterShade(c.betaX)).bottom, g.RightAxisPixelY(-top));
    const char* label = second == SecondCurve::kOrbit ? kOrbitAxisLabel : kDispersionAxisLabel;
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), label), d.texts.end());
    // The beta axis reaches 1.5 betaMax.
    EXPECT_EQ(g.curves.ToPixelY(15.0), g.curveArea.top);
  }
}

TEST(OpticsPlot, CurvesStayInsideTheCurveAreaAndBreakAtNonFiniteValues) {
  HandPlot h;
  // Beta rises from 5 m to 25 m (above the top, 15 m, at s = 5) and comes back; a NaN in
  // the middle of the second half breaks the curve.
  h.curves.push_back({0,
                      {At(0, 5, 1), At(10.0 / 3.0, 25, 1), At(20.0 / 3.0, 5, 1), At(8, std::nan(""), 1),
                       At(9, 5, 1), At(10, 6, 1)}});
  const auto [g, d] = h.Draw();
  std::vector<DrawnPolyline> betaX;
  for (const DrawnPolyline& l : d.polylines) {
    if (l.pen.colour == OpticsColourSet(0).betaX) betaX.push_back(l);
  }
  // In the area: up to the top, across the gap, down, then after the NaN the last piece.
  ASSERT_EQ(betaX.size(), 3u);
  for (const DrawnPolyline& l : betaX) {
    for (const Point& q : l.points) {
      EXPECT_GE(q.y, g.curveArea.top);
      EXPECT_LE(q.y, g.curveArea.bottom);
    }
  }
  // Beta crosses 15 m at s = 5/3 and s = 5 (linear between the points).
  EXPECT_EQ(betaX[0].points.back(), (Point{g.curves.ToPixelX(5.0 / 3.0), g.curveArea.top}));
  EXPECT_EQ(betaX[1].points.front(), (Point{g.curves.ToPixelX(5.0), g.curveArea.top}));
  EXPECT_EQ(betaX[2].points.front().x, g.curves.ToPixelX(9.0));
}

TEST(OpticsPlot, ColumnsReferenceAndLinesInTheirColoursAndOrder) {
  HandPlot h;
  const std::vector<SamplePoint> pts{At(0, 2, 3, 0.1, 1e-3), At(10, 4, 5, 0.2, 1e-3)};
  h.curves = {{1, pts}, {2, pts}, {0, pts}};
  h.reference = pts;
  h.view.startPosition = 1;     // s = 4
  h.view.selectedPosition = 2;  // s = 10, the right edge
  const auto [g, d] = h.Draw();
  std::vector<Rgb> order;
  for (const DrawnPolyline& l : d.polylines) {
    if (l.pen.colour != colours::kBlack) order.push_back(l.pen.colour);
  }
  const CurveColours c0 = OpticsColourSet(0);
  std::vector<Rgb> expected{DarkerShade(c0.dispersionX), DarkerShade(c0.betaX), DarkerShade(c0.betaY)};
  for (const int column : {1, 2, 0}) {
    const CurveColours c = OpticsColourSet(column);
    expected.insert(expected.end(), {c.dispersionX, c.dispersionY, LighterShade(c.betaX), c.betaX, c.betaY});
  }
  EXPECT_EQ(order, expected);

  // The yellow start line and the dashed selected-location line span the curve area.
  auto line = [&, &drawn = d](const Pen& pen) -> std::optional<DrawnLine> {
    for (const DrawnLine& l : drawn.lines) {
      if (l.pen == pen) return l;
    }
    return std::nullopt;
  };
  const auto start = line(Pen{colours::kYellow, PenStyle::kSolid, 1});
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->from, (Point{g.curves.ToPixelX(4.0), g.curveArea.bottom}));
  EXPECT_EQ(start->to, (Point{g.curves.ToPixelX(4.0), g.curveArea.top}));
  const auto selected = line(Pen{colours::kBlack, PenStyle::kDash, 1});
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(selected->from.x, g.curveArea.right);

  // Outside the view neither line is drawn.
  h.view.sMin = 5.0;
  h.view.sMax = 9.0;
  const auto [g2, d2] = h.Draw();
  EXPECT_TRUE(std::none_of(d2.lines.begin(), d2.lines.end(), [](const DrawnLine& l) {
    return l.pen.colour == colours::kYellow || l.pen.style == PenStyle::kDash;
  }));
}

TEST(OpticsPlot, PictureAtAMultipleOfTheScreenSizeScalesEverything) {
  HandPlot h;
  h.curves.push_back({0, {At(0, 2, 3), At(10, 4, 5)}});
  const auto [g1, d1] = h.Draw();
  h.recording.Clear();
  const OpticsPlotGeometry g8 = DrawOpticsPlot(h.recording, OpticsPlotFrame{kWidth, kHeight, 8, false, true},
                                               h.view, {h.model, h.table, h.curves, h.reference});
  EXPECT_EQ(g8.stripUnit, 8);
  // Margins follow the text, which the fixed-pitch measure scales by 8 up to its rounding.
  EXPECT_NEAR(g8.curveArea.left, 8 * g1.curveArea.left, 8);
  EXPECT_NEAR(g8.curveArea.bottom, 8 * g1.curveArea.bottom, 16);
  EXPECT_EQ(g8.strip.bottom - g8.strip.top, 8 * kStripBandHeight);
}

// ---------------------------------------------------------------- the shared lattices

const fs::path kShared = ZAN_SHARED_DIR;

struct ReferenceRow {
  double s, betax, betay, etax;
};

std::vector<ReferenceRow> ReadReferenceOptics(const fs::path& path) {
  std::vector<ReferenceRow> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // s_m,name,betax_m,alfx,betay_m,alfy,etax_m,etaxp,mux_2pi,muy_2pi,position
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    if (f.size() < 11) continue;
    rows.push_back({std::stod(f[0]), std::stod(f[2]), std::stod(f[4]), std::stod(f[6])});
  }
  return rows;
}

class SharedLatticePlot : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedLatticePlot, CurvesAndStripAgreeWithTheReferenceOptics) {
  const fs::path lattice = kShared / "lattices" / (std::string(GetParam()) + ".zan");
  const fs::path csv = kShared / "reference" / (std::string(GetParam()) + "_optics.csv");
  if (!fs::exists(lattice) || !fs::exists(csv)) GTEST_SKIP() << "shared lattices not found in " << kShared;
  const auto p = PlotLatticeFile(lattice);
  ASSERT_NE(p, nullptr);
  const std::vector<ReferenceRow> ref = ReadReferenceOptics(csv);
  ASSERT_EQ(static_cast<int>(ref.size()), p->model.LatticeCount() + 1);
  const OpticsPlotGeometry& g = p->geometry;
  const CurveColours c = OpticsColourSet(0);

  // The curves pass through the element ends, so they reach at least as high and as low as
  // the reference values there. One pixel for the rounding of two values to pixels (the
  // reference agrees with ZAN to 1e-6 relative, far below a pixel).
  auto largest = [&](double ReferenceRow::*field, double sign) {
    double v = -std::numeric_limits<double>::infinity();
    for (const ReferenceRow& r : ref) v = std::max(v, sign * (r.*field));
    return sign * v;
  };
  const PixelSpan bx = SpanOf(p->drawn, c.betaX);
  EXPECT_LE(bx.top, g.curves.ToPixelY(largest(&ReferenceRow::betax, 1.0)) + 1);
  EXPECT_GE(bx.bottom, g.curves.ToPixelY(largest(&ReferenceRow::betax, -1.0)) - 1);
  const PixelSpan by = SpanOf(p->drawn, c.betaY);
  EXPECT_LE(by.top, g.curves.ToPixelY(largest(&ReferenceRow::betay, 1.0)) + 1);
  EXPECT_GE(by.bottom, g.curves.ToPixelY(largest(&ReferenceRow::betay, -1.0)) - 1);
  const PixelSpan dx = SpanOf(p->drawn, c.dispersionX);
  EXPECT_LE(dx.top, g.RightAxisPixelY(largest(&ReferenceRow::etax, 1.0)) + 1);
  EXPECT_GE(dx.bottom, g.RightAxisPixelY(largest(&ReferenceRow::etax, -1.0)) - 1);
  // And they start at the reference's periodic solution.
  for (const DrawnPolyline& l : p->drawn.polylines) {
    if (l.pen.colour == c.betaX) {
      EXPECT_NEAR(l.points.front().y, g.curves.ToPixelY(ref.front().betax), 1);
      break;
    }
  }

  // One box of the strip per element with length: the reference positions where s advances.
  size_t withLength = 0;
  for (size_t j = 1; j < ref.size(); ++j) withLength += ref[j].s - ref[j - 1].s > 1e-9 ? 1 : 0;
  EXPECT_EQ(StripBoxes(p->drawn, g, kStripBoxHeight).size(), withLength);
}

// In a gradient bend that focuses horizontally the dispersion has its peak inside the bend,
// above its values at both ends. A scale from the rows alone cut the curve at the top of the
// frame; the scale of a drawing takes the sampled points too, so the peak stays inside.
TEST(OpticsPlot, AutoScaleOfADrawingKeepsTheDispersionPeakInsideABendUncut) {
  const fs::path lattice = fs::temp_directory_path() / "zan_plot_gradient_bend.zan";
  {
    std::ofstream f(lattice);
    f << "Energy = 3.0;\nD1 : Drift, L = 0.5;\nQD : Quadrupole, L = 0.3, K = -3.0;\n"
         "B : Bending, L = 2.0, T = 8.6, K = 0.6;\nCELL : B, D1, QD, D1;\n";
  }
  const auto p = PlotLatticeFile(lattice);
  fs::remove(lattice);
  ASSERT_NE(p, nullptr);
  const OpticsPlotScales rowsOnly = AutoOpticsScales(p->session.table);
  const double sampledPeak = Largest(p->Column0(), &SamplePoint::etax);
  ASSERT_GT(sampledPeak, rowsOnly.dispersionMax * 1.01) << "the cell no longer shows the case";
  EXPECT_DOUBLE_EQ(AutoPlotScales(p->session.table, p->curves).dispersionMax, sampledPeak);
  EXPECT_GE(AutoPlotScales(p->session.table, p->curves).betaMax, rowsOnly.betaMax);

  // The curve is drawn whole, its peak on the top row of the curve area, not above it.
  const PixelSpan dx = SpanOf(p->drawn, OpticsColourSet(0).dispersionX);
  EXPECT_EQ(dx.top, p->geometry.RightAxisPixelY(sampledPeak));
  EXPECT_GE(dx.top, p->geometry.curveArea.top);
  EXPECT_EQ(std::count_if(p->drawn.polylines.begin(), p->drawn.polylines.end(),
                          [](const DrawnPolyline& l) { return l.pen.colour == OpticsColourSet(0).dispersionX; }),
            1);
}

INSTANTIATE_TEST_SUITE_P(Lattices, SharedLatticePlot,
                         ::testing::Values("dba", "fodo10", "fodo20", "hmba", "thomx"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zan
