// The pictures of an error ensemble: curves of many seeds over the design's, a filled band
// (10-90 % of the seeds) and bars (a histogram, a value per seed), on labelled axes whose range
// encloses everything drawn.
#pragma once

#include <string>
#include <vector>

#include "plot/base/colour.h"
#include "plot/base/mapping.h"
#include "plot/base/vplot.h"

namespace zan {

struct EnsembleCurve {
  std::vector<WorldPoint> points;
  Rgb colour;
  int width = 1;
};

struct EnsembleBar {
  double left = 0.0, right = 0.0, height = 0.0;
  Rgb colour;
};

struct EnsembleChart {
  std::string xLabel, yLabel;
  std::vector<std::vector<WorldPoint>> bands;  // closed outlines, filled light grey first
  std::vector<EnsembleBar> bars;
  std::vector<EnsembleCurve> curves;           // in drawing order: the last on top
};

// The range enclosing bands, bars and curves (bars from 0), widened when empty.
WorldRange EnsembleChartRange(const EnsembleChart& chart);

// Axes, bands, bars, then curves.
void DrawEnsembleChart(VPlot& plot, const EnsembleChart& chart);

}  // namespace zan
