/*
 * Keeps one chart and redraws the whole widget from it on each paint event, so a new chart only
 * has to be stored and a repaint requested.
 */
#include "ui/common/chart_view.h"

#include <QPainter>
#include <utility>

#include "plot/qt/qt_canvas.h"
#include "plot/base/vplot.h"

namespace zan {

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(240, 150);
  setAutoFillBackground(false);
}

void ChartView::SetChart(EnsembleChart chart) {
  chart_ = std::move(chart);
  update();
}

bool ChartView::HasContent() const {
  if (!chart_.bars.empty() || !chart_.bands.empty()) return true;
  for (const EnsembleCurve& c : chart_.curves) {
    if (!c.points.empty()) return true;
  }
  return false;
}

void ChartView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // Automatic background filling is off, so this fill gives the chart its white ground.
  painter.fillRect(rect(), Qt::white);
  QtCanvas canvas(painter);
  VPlot plot(canvas);
  plot.SetSize(width(), height());
  DrawEnsembleChart(plot, chart_);
}

}  // namespace zan
