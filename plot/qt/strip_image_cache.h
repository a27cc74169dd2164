// The magnet strip of the optics window kept as an image: on a ring of 10,000 positions in
// full view the strip is thousands of symbols, but it changes only with the zoom, the size of
// the plot or the lattice, not when a knob moves. The image is drawn again only when the
// strip's symbols or their pixel columns differ from the last drawing.
#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "plot/pictures/optics_plot.h"

namespace zan {

class StripImageCache {
 public:
  // Draws the strip of a plot drawn with `painter` (a StripDrawer's work).
  void Draw(QPainter& painter, const OpticsPlotGeometry& geometry, const std::vector<StripItem>& items);
  // Drawings of the strip image so far (a drawing from the kept image does not count).
  int Renders() const { return renders_; }

 private:
  bool Matches(const OpticsPlotGeometry& geometry, const std::vector<StripItem>& items) const;

  QImage image_;
  std::vector<StripItem> items_;
  Rect strip_;
  WorldMapping mapping_;
  int unit_ = 0;
  int middle_ = 0;
  int renders_ = 0;
};

}  // namespace zan
