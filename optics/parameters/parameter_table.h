// The table of lattice parameters and of the optics at a chosen location, one value column per
// OpticsTable column, as texts: the optics window and the command line show the same table.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_run.h"
#include "optics/output/optics_table.h"

namespace zan {

// Decides the colours of a row: the solution status row, rows of the horizontal or vertical
// plane, and everything else.
enum class ParameterRowClass { kStatus, kHorizontal, kVertical, kOther };

struct ParameterRow {
  std::string label;
  std::string unit;
  std::vector<std::string> cells;  // one per table column
  ParameterRowClass rowClass = ParameterRowClass::kOther;
  bool location = false;  // a row of the optics at the selected location
};

// Rows of the table for the table's columnCount columns. `location` is the selected lattice
// position: 0 shows "START", N or beyond "END" (row N), else the element name.
std::vector<ParameterRow> ParameterTable(const OpticsTable& table, const OpticsRunOptions& options,
                                         const LatticeModel& model, int location);

// A lattice parameter of the table as a number, in the unit its row shows.
struct ParameterValue {
  const char* label;
  const char* unit;
  double value;
};

// The lattice parameters of one run as numbers, for scripts: "Periods" and "dp/p" (the table
// shows one of the two), then the rows from "Length" to "EmitYo" in table order.
std::vector<ParameterValue> ParameterValues(const LatticeSummary& summary, const LatticeModel& model);

}  // namespace zan
