// The geometry window's text tables: element coordinates ("_pos.txt"), polygons
// ("_geo.txt", also read back as a reference floor plan) and the survey list of magnets and
// girders ("_holy.txt").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"

namespace zan {

// Entry and exit of every position: kind code, name, X0, Y0, s0 [m], W0 [deg], X1, Y1, s1 [m],
// W1 [deg], 1/R [1/m].
std::string PositionTableText(const FloorPlan& plan);

// "# Table of polygons": per polygon "first count colour" (colour as 65536 blue + 256 green +
// red) and one "X Y" line per point.
std::string PolygonTableText(const std::vector<FloorPolygon>& polygons);

// The polygons of a polygon table's lines (the first line is a heading); nothing when a line
// does not have the numbers it should.
std::optional<std::vector<FloorPolygon>> ParsePolygonTable(const std::vector<std::string>& lines);
std::optional<std::vector<FloorPolygon>> ReadPolygonTable(const std::filesystem::path& path);

// The survey list; marks the positions it covers as listed in the plan.
std::string SurveyListText(const LatticeModel& model, FloorPlan& plan);

// The three tables as BASE_pos.txt, BASE_geo.txt and BASE_holy.txt, BASE being the directory
// (the lattice's working directory when empty) and the lattice name. A file that cannot be
// written is logged as "could not write " + path. Returns the paths written.
std::vector<std::string> WriteGeometryTables(const LatticeModel& model, FloorPlan& plan,
                                             const std::vector<FloorPolygon>& polygons,
                                             const std::string& directory, MessageLog& log);

}  // namespace zan
