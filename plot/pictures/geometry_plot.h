// The floor plan drawn on any Canvas, shared by the geometry window, its metafile export and
// the command line: axes "X[m]" and "Y[m]" over the view, every polygon filled in its colour,
// optionally the orbit through the element middles and the path vertices.
#pragma once

#include <vector>

#include "plot/base/canvas.h"
#include "plot/base/mapping.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"

namespace zan {

struct GeometryPicture {
  const FloorPlan* plan = nullptr;
  const std::vector<FloorPolygon>* polygons = nullptr;  // own and reference polygons
  WorldRange view;
  bool equalAspect = true;
  bool showOrbit = false;
  bool showMarkers = false;
};

// Draws the picture on a surface of width × height screen pixels at `factor` times that size;
// returns the world range shown (wider than the view along one axis with equal aspect) and the
// plot area in canvas pixels.
struct GeometryPlotGeometry {
  WorldRange shown;
  Rect area;
};
GeometryPlotGeometry DrawGeometry(Canvas& canvas, int width, int height, int factor, const GeometryPicture& picture);

}  // namespace zan
