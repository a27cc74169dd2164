// The plots of the orbit window: orbit with monitors and correctors, corrector kicks or
// misalignments of one plane along s, and the bars of the singular values of a response matrix.
#pragma once

#include "plot/qt/figure.h"
#include "studies/orbit/orbit_study.h"

namespace zan {

enum class OrbitPlotContent { kOrbit = 0, kCorrectors = 1, kMisalignments = 2 };

struct OrbitPlotView {
  OrbitPlotContent content = OrbitPlotContent::kOrbit;
  int selectedBpm = -1;      // index into the study's monitors
  bool keepMax = false;
  double* largest = nullptr;  // the range kept between redraws with "keep max." (may be null)
};

// Draws plane 0 (x) or 1 (y) of the study into the figure.
void DrawOrbitPlane(TFigure& figure, const OrbitStudy& study, int plane, const OrbitPlotView& view);

// Bars of log10(w_j) of the plane's decomposition from the smallest value up: all values in a
// dark colour, the kept ones in a bright one (navy and blue for x, dark red and red for y).
// Plane -1 clears the figure.
void DrawSingularValues(TFigure& figure, const OrbitStudy& study, int plane);

}  // namespace zan
