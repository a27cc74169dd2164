// The dynamic-aperture figure on any canvas, shared by the window, its metafile export and the
// command line: axes of the plane, the line through the closed orbit or dp/p = 0, the cells
// (lost ones filled with the border of the surviving region when the result is valid, else the
// test grid with a marker per finished cell) and the linear acceptance in blue.
#pragma once

#include "plot/base/vplot.h"
#include "tracking/aperture/da_study.h"

namespace zan {

// Axis captions of the plane's horizontal and vertical axes.
const char* DaHorizontalLabel(DaPlane plane);
const char* DaVerticalLabel(DaPlane plane);

// Draws onto the plot, whose canvas, size and resolution the caller has set.
void DrawDynamicAperture(VPlot& plot, const DaStudy& study, const DaGrid& grid, bool valid);

// The marker of a finished cell, red when its particle was lost and bright green otherwise, on
// the axes of the last DrawDynamicAperture.
void DrawDaCellMarker(VPlot& plot, const DaTestPoint& point);

}  // namespace zan
