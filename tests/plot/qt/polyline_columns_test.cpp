// Curves thinned to a few points per pixel column are painted on images as filled columns
// and the steps between them. The picture must be the one Qt's own polyline paints: where a
// pixel differs it lies next to a pixel of the same column that both pictures have (Qt's
// line may reach one pixel further at a joint), and a curve without vertical runs is painted
// exactly as before.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>
#include <vector>

#include "plot/qt/qt_canvas.h"

namespace zan {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;

QImage Blank() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

QImage WithCanvas(const std::vector<Point>& points, bool antialiased = false) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  QtCanvas canvas(painter);
  canvas.SetPen(Pen{Rgb{200, 0, 0}, PenStyle::kSolid, 1});
  canvas.DrawPolyline(points);
  return image;
}

QImage WithQtPolyline(const std::vector<Point>& points, bool antialiased = false) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  QPen pen(QColor(200, 0, 0), 1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  QPolygon polygon;
  for (const Point& p : points) polygon.append(QPoint(p.x, p.y));
  painter.drawPolyline(polygon);
  return image;
}

bool Set(const QImage& image, int x, int y) {
  return y >= 0 && y < image.height() && image.pixel(x, y) != QColor(Qt::white).rgb();
}

// Pixels of `a` that `b` lacks and that have no vertical neighbour in `b`.
int StrayPixels(const QImage& a, const QImage& b) {
  int stray = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (Set(a, x, y) && !Set(b, x, y) && !Set(b, x, y - 1) && !Set(b, x, y + 1)) ++stray;
    }
  }
  return stray;
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += Set(a, x, y) != Set(b, x, y);
  }
  return n;
}

int Drawn(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += Set(image, x, y);
  }
  return n;
}

// A curve as the thinning leaves it: one to four points per column, sometimes a gap of
// columns, rows anywhere (a whole ring in view swings over the plot inside one column).
std::vector<Point> ThinnedCurve(std::mt19937& random, int maxPerColumn, int maxGap) {
  std::vector<Point> points;
  std::uniform_int_distribution<int> row(2, kHeight - 3), perColumn(1, maxPerColumn), gap(1, maxGap);
  for (int x = 2; x < kWidth - 6; x += gap(random)) {
    for (int k = perColumn(random); k > 0; --k) {
      const Point p{x, row(random)};
      if (points.empty() || points.back() != p) points.push_back(p);
    }
  }
  return points;
}

TEST(PolylineColumns, DenseCurvesShowTheSamePixelsWithinOneRow) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const std::vector<Point> curve = ThinnedCurve(random, 4, 3);
    const QImage fast = WithCanvas(curve);
    const QImage qt = WithQtPolyline(curve);
    ASSERT_EQ(StrayPixels(fast, qt), 0) << "trial " << trial;
    ASSERT_EQ(StrayPixels(qt, fast), 0) << "trial " << trial;
    // Joints only: a few pixels against the thousands of the curve.
    EXPECT_LT(Differing(fast, qt), Drawn(qt) / 50 + 8) << "trial " << trial;
  }
}

TEST(PolylineColumns, CurvesWithoutVerticalRunsAndAntialiasedCurvesAreQtsPolyline) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 50; ++trial) {
    const std::vector<Point> sparse = ThinnedCurve(random, 1, 4);
    EXPECT_EQ(WithCanvas(sparse), WithQtPolyline(sparse)) << "trial " << trial;
    const std::vector<Point> dense = ThinnedCurve(random, 4, 1);
    EXPECT_EQ(WithCanvas(dense, true), WithQtPolyline(dense, true)) << "trial " << trial;
  }
}

TEST(PolylineColumns, ColumnRunsAndSinglePoints) {
  struct Case {
    const char* name;
    std::vector<Point> points;
  };
  const std::vector<Case> cases = {
      {"one column", {{10, 5}, {10, 60}, {10, 20}}},
      {"one point", {{10, 5}}},
      {"run then slope", {{10, 5}, {10, 40}, {30, 70}}},
      {"slope then run", {{3, 70}, {10, 5}, {10, 40}}},
      {"equal points", {{10, 5}, {10, 5}, {11, 6}}},
  };
  for (const Case& c : cases) {
    const QImage fast = WithCanvas(c.points);
    const QImage qt = WithQtPolyline(c.points);
    EXPECT_EQ(StrayPixels(fast, qt), 0) << c.name;
    EXPECT_EQ(StrayPixels(qt, fast), 0) << c.name;
  }
  // A run covers its lowest to its highest row, both included.
  const QImage run = WithCanvas({{10, 5}, {10, 60}, {10, 20}});
  for (int y = 0; y < kHeight; ++y) EXPECT_EQ(Set(run, 10, y), y >= 5 && y <= 60) << y;
}

}  // namespace
}  // namespace zan
