// The magnet strip drawn from its kept image looks exactly as drawn symbol by symbol, and the
// image is drawn again only when the symbols or their pixel columns change.
#include "plot/qt/strip_image_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <vector>

#include "plot/qt/qt_canvas.h"

namespace zan {
namespace {

OpticsPlotGeometry StripGeometry(double sMax) {
  OpticsPlotGeometry g;
  g.strip = {20, 100, 380, 126};
  g.stripMiddle = 113;
  g.curves.xmin = 0.0;
  g.curves.sx = 360.0 / sMax;
  g.curves.offsetX = 20;
  return g;
}

std::vector<StripItem> Items() {
  return {StripItem{1, StripShape::kBox, 1.0, 3.0, colours::kBlue},
          StripItem{2, StripShape::kLine, 4.0, 4.0, colours::kRed},
          StripItem{3, StripShape::kHCorrector, 0.0, 0.0, colours::kBlack},
          StripItem{4, StripShape::kVCorrector, 10.0, 10.0, colours::kGrey}};
}

QImage Painted(const std::function<void(QPainter&)>& draw) {
  QImage image(400, 140, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter);
  painter.end();
  return image;
}

TEST(StripImageCache, SamePictureAndDrawnOncePerZoom) {
  StripImageCache cache;
  const OpticsPlotGeometry g = StripGeometry(10.0);
  const QImage direct = Painted([&](QPainter& p) {
    QtCanvas canvas(p);
    DrawMagnetStrip(canvas, g, Items());
  });
  EXPECT_EQ(Painted([&](QPainter& p) { cache.Draw(p, g, Items()); }), direct);
  EXPECT_EQ(Painted([&](QPainter& p) { cache.Draw(p, g, Items()); }), direct);
  EXPECT_EQ(cache.Renders(), 1);

  // Another zoom, then a changed lattice: drawn anew each time.
  Painted([&](QPainter& p) { cache.Draw(p, StripGeometry(20.0), Items()); });
  EXPECT_EQ(cache.Renders(), 2);
  std::vector<StripItem> shorter = Items();
  shorter[0].sTo = 2.5;
  const QImage changed = Painted([&](QPainter& p) { cache.Draw(p, StripGeometry(20.0), shorter); });
  EXPECT_EQ(cache.Renders(), 3);
  EXPECT_EQ(changed, Painted([&](QPainter& p) {
              QtCanvas canvas(p);
              DrawMagnetStrip(canvas, StripGeometry(20.0), shorter);
            }));
}

}  // namespace
}  // namespace zan
