// The optics table for other programs: one row per lattice position (name, kind and the 18
// values of column `column`) with the column's lattice summary, as a TFS table (the format of
// MAD-X and of the tfs readers of Python), as CSV (units in the column names) or as JSON
// (summary, units and the table by columns).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "optics/output/optics_table.h"

namespace zan {

enum class TableFormat { kTfs, kCsv, kJson };

// A value column of the table: its name (MAD-X's where MAD-X has one), unit (empty:
// dimensionless) and index in the OpticsRow.
struct OpticsTableColumn {
  const char* name;
  const char* unit;
  int index;
};

// The 18 value columns in file order (the NAME and KEYWORD columns come before them).
std::span<const OpticsTableColumn> OpticsTableColumns();

// The NAME and KEYWORD cells of row j: "START" for the lattice start (j = 0), else the
// position's name and its kind in upper case ("UNKNOWN" for a position without element).
struct OpticsRowLabel {
  std::string name;
  std::string keyword;
};
OpticsRowLabel OpticsTableRowLabel(const LatticeModel& model, int j);

// "tfs", "csv" or "json"; nothing for any other name.
std::optional<TableFormat> TableFormatFromName(std::string_view name);

// Appended to the file base: "_optics.tfs", "_optics.csv", "_optics.json".
std::string_view TableFileSuffix(TableFormat format);

// The whole text of the file. Numbers have 12 significant digits; a value that is not finite
// is written "nan" (JSON: null).
std::string OpticsTableText(const OpticsTable& table, const LatticeModel& model, TableFormat format,
                            int column = 0);

// Writes the text of column 0 to `base` + the format's suffix; logs "could not write " + path
// and returns nothing when that fails, else returns the path.
std::optional<std::string> WriteOpticsTableFile(const OpticsTable& table, const LatticeModel& model,
                                                TableFormat format, const std::string& base,
                                                MessageLog& log);

}  // namespace zan
