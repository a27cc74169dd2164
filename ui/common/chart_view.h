// A chart of a study (an EnsembleChart: curves over a band and bars on labelled axes) drawn on
// screen by the same plot code that writes the study's picture files, so that the window and
// the files look alike.
#pragma once

#include <QWidget>

#include "plot/pictures/ensemble_plot.h"

namespace zan {

class ChartView : public QWidget {
  Q_OBJECT

 public:
  explicit ChartView(QWidget* parent = nullptr);

  void SetChart(EnsembleChart chart);
  const EnsembleChart& Chart() const { return chart_; }
  // Whether anything is drawn inside the axes (curves with points, bars or bands).
  bool HasContent() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  EnsembleChart chart_;
};

}  // namespace zan
