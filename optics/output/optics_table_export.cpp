/*
 * Exports one column of the optics table, with the summary of its run, as TFS, CSV or JSON. One
 * constant list gives the value columns, in the same order, to all three formats, and
 * SummaryValues gives the summary numbers to the TFS header and the JSON; CSV carries the optics
 * only. TFS and CSV first copy the rows and then format them as strings, while JSON reads the
 * table directly and is appended piece by piece to a TextOutput. Rounding to one shared number of
 * digits keeps the three in agreement.
 */
#include "optics/output/optics_table_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/files/atomic_file.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "core/text/significant_digits.h"
#include "core/text/text_output.h"
#include "optics/output/optics_output_fields.h"

namespace zan {
namespace {

constexpr int kSignificantDigits = 12;

// Each entry ties a printed name and unit to an index of OpticsRow, so a value added to the row
// needs an entry here. The sequence sets the column order of every format. An empty unit drops the
// brackets in the CSV heading and the entry in the TFS unit list.
constexpr std::array<OpticsTableColumn, kOpticsRowSize> kValueColumns{{
    {"S", "m", kRowS},
    {"BETX", "m", kRowBetaX},
    {"BETY", "m", kRowBetaY},
    {"ALFX", "", kRowAlphaX},
    {"ALFY", "", kRowAlphaY},
    {"DX", "m", kRowEtaX},
    {"DPX", "", kRowEtaXP},
    {"DY", "m", kRowEtaY},
    {"DPY", "", kRowEtaYP},
    {"MUX", "2pi", kRowPhaseX},  // phase advance from the lattice start in units of 2 pi
    {"MUY", "2pi", kRowPhaseY},
    {"DL", "m", kRowPathLength},  // path-length difference of the orbit
    {"X", "m", kRowOrbitX},
    {"PX", "rad", kRowOrbitXP},
    {"Y", "m", kRowOrbitY},
    {"PY", "rad", kRowOrbitYP},
    {"DELTAP", "", kRowDpp},
    {"DXORBIT", "m", kRowOrbitXOverDpp},  // off momentum x / (dp/p), the dispersion the orbit sees; else x
}};

// A number of the lattice summary in the header.
struct SummaryValue {
  const char* key;
  const char* unit;
  double value;
};

// Only dp is converted here, by the factor 0.01: 1.5 becomes 0.015. The other numbers keep the
// units of the summary, such as keV for the energy loss. The list order is the order of these
// lines in the TFS header.
std::vector<SummaryValue> SummaryValues(const LatticeSummary& s) {
  return {
      {"DELTAP", "", 0.01 * s.dp},
      {"LENGTH", "m", s.length},
      {"ANGLE", "deg", s.angle},
      {"Q1", "", static_cast<double>(s.tuneX)},
      {"Q2", "", static_cast<double>(s.tuneY)},
      {"DQ1", "", s.chromX},
      {"DQ2", "", s.chromY},
      {"ALFA", "", s.alphaC},
      {"JX", "", s.jx},
      {"JY", "", s.jy},
      {"JE", "", s.je},
      {"U0", "keV", s.energyLoss},
      {"EX", "m", s.emitX},
      {"EY", "m", s.emitY},
      {"SIGE", "", s.energySpread},
      {"TAUX", "s", s.tauX},
      {"TAUY", "s", s.tauY},
      {"TAUE", "s", s.tauE},
      {"SYNCH_1", "m", s.i1},
      {"SYNCH_2", "1/m", s.i2},
      {"SYNCH_3", "1/m2", s.i3},
      {"SYNCH_4", "1/m", s.i4},
      {"SYNCH_5", "1/m", s.i5},
  };
}

// The rows of the table: name, kind keyword and values of every position, the start first.
struct TableRow {
  OpticsRowLabel label;
  OpticsRow values;
};

// Gives one row for each position from 0 to LatticeCount(), however many the column holds. Columns
// 1 and 2 are sized only when a run fills them, so a position past their end reads as zeros: with
// four stored rows and ten elements, rows 4 to 10 are zero.
std::vector<TableRow> TableRows(const OpticsTable& table, const LatticeModel& model, int column) {
  const std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(column)];
  std::vector<TableRow> out;
  for (int j = 0; j <= model.LatticeCount(); ++j) {
    const OpticsRow values = static_cast<size_t>(j) < rows.size() ? rows[static_cast<size_t>(j)] : OpticsRow{};
    out.push_back({OpticsTableRowLabel(model, j), values});
  }
  return out;
}

// A number of the TFS and CSV tables: 12 significant digits, "nan" when not finite.
std::string Number(double x) { return std::isfinite(x) ? FormatGeneral(x, kSignificantDigits) : "nan"; }

// The value the 12 significant digits of the tables stand for, so that the JSON table, whose
// numbers are written as the shortest decimals of their values, holds the same numbers as the
// TFS and CSV tables. Not finite stays not finite (null in JSON).
double AsTabulated(double x) { return RoundToSignificant(x, kSignificantDigits); }

// Puts a backslash before quotes and backslashes, so a"b becomes "a\"b". The cast to unsigned char
// matters where char is signed: without it the bytes of non-ASCII UTF-8 letters would be negative
// and turn into blanks.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';  // no control characters inside a one-line string
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Text wider than the width is returned whole; the comparison also keeps the unsigned subtraction
// from wrapping around.
std::string PadLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// ---- TFS ----------------------------------------------------------------------------------

std::string TfsHeader(const std::string& key, const std::string& type, const std::string& value) {
  std::string key16 = key;
  // Only shorter keys are resized, because resize would cut a longer one.
  if (key16.size() < 16) key16.resize(16, ' ');
  return "@ " + key16 + " " + type + " " + value + "\n";
}

std::string TfsString(const std::string& key, std::string_view text) {
  const std::string quoted = Quoted(text);
  // Counts the text between the outer quotes, added backslashes included. The type then shows it
  // with at least two digits: ZAN gives %03s, a title of 12 characters %12s.
  const size_t length = quoted.size() - 2;
  const std::string type = "%" + std::string(length < 10 ? "0" : "") + std::to_string(length) + "s";
  return TfsHeader(key, type, quoted);
}

std::string UnitsText(const std::vector<SummaryValue>& summary) {
  std::string units;
  auto add = [&units](const char* name, const char* unit) {
    // Quantities without a unit are left out, so the text begins LENGTH[m] ANGLE[deg] U0[keV].
    if (*unit == '\0') return;
    if (!units.empty()) units += ' ';
    units += std::string(name) + "[" + unit + "]";
  };
  for (const SummaryValue& v : summary) add(v.key, v.unit);
  add("ENERGY", "GeV");
  for (const OpticsTableColumn& c : kValueColumns) add(c.name, c.unit);
  return units;
}

std::string TfsText(const std::vector<TableRow>& rows, const LatticeSummary& summary,
                    const LatticeModel& model) {
  std::string text;
  text += TfsString("NAME", "TWISS");
  text += TfsString("TYPE", "TWISS");
  text += TfsString("ORIGIN", "ZAN");
  text += TfsString("TITLE", model.glob.title);
  text += TfsString("LATTICE", model.latticeFileName);
  text += TfsString("SEQUENCE", TrimSpaces(model.activeSegment));
  text += TfsHeader("ENERGY", "%le", Number(model.glob.energy));
  text += TfsHeader("PERIODS", "%d", std::to_string(model.glob.periods));
  text += TfsHeader("SOLVED", "%d", summary.solved ? "1" : "0");
  const std::vector<SummaryValue> values = SummaryValues(summary);
  for (const SummaryValue& v : values) text += TfsHeader(v.key, "%le", Number(v.value));
  text += TfsString("UNITS", UnitsText(values));

  // Cells as written, then every column right-aligned to its widest entry.
  std::vector<std::string> names{"NAME", "KEYWORD"};
  // Must stay parallel to names, since both are printed with the same widths.
  std::vector<std::string> types{"%s", "%s"};
  for (const OpticsTableColumn& c : kValueColumns) {
    names.push_back(c.name);
    types.push_back("%le");
  }
  // All cells are formatted before the first line of the table is written, because the width of a
  // column depends on its longest entry in any row.
  std::vector<std::vector<std::string>> cells;
  for (const TableRow& r : rows) {
    std::vector<std::string> line{Quoted(r.label.name), Quoted(r.label.keyword)};
    for (const OpticsTableColumn& c : kValueColumns) line.push_back(Number(r.values[c.index]));
    cells.push_back(std::move(line));
  }
  std::vector<size_t> widths(names.size());
  for (size_t c = 0; c < names.size(); ++c) {
    // The type entries are not measured; they have at most three characters and fit the minimum of
    // 12.
    widths[c] = std::max<size_t>(names[c].size(), 12);
    for (const auto& line : cells) widths[c] = std::max(widths[c], line[c].size());
  }
  auto emit = [&](const char* prefix, const std::vector<std::string>& line) {
    text += prefix;
    for (size_t c = 0; c < line.size(); ++c) text += " " + PadLeft(line[c], widths[c]);
    text += "\n";
  };
  emit("*", names);
  emit("$", types);
  for (const auto& line : cells) emit(" ", line);
  return text;
}

// ---- CSV ----------------------------------------------------------------------------------

std::string CsvField(const std::string& text) {
  // A field without a comma, quote or newline stays bare. Otherwise it is quoted and its inner
  // quotes are doubled: a,"b becomes "a,""b".
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvText(const std::vector<TableRow>& rows) {
  std::string text = "NAME,KEYWORD";
  for (const OpticsTableColumn& c : kValueColumns) {
    text += ",";
    text += c.name;
    if (*c.unit != '\0') text += std::string("[") + c.unit + "]";
  }
  text += "\n";
  for (const TableRow& r : rows) {
    text += CsvField(r.label.name) + "," + CsvField(r.label.keyword);
    for (const OpticsTableColumn& c : kValueColumns) text += "," + Number(r.values[c.index]);
    text += "\n";
  }
  return text;
}

// ---- JSON ---------------------------------------------------------------------------------

// The lattice, its summary with the units, and the optics as one array per column (NAME,
// KEYWORD, then the value columns), in JsonDocument's layout. The small members are built as
// JSON values; the columns, one value per position each, are written straight to `out`.
void WriteJsonTable(TextOutput& out, const OpticsTable& table, int column, const LatticeModel& model) {
  const LatticeSummary& summary = table.summaries[static_cast<size_t>(column)];
  const std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(column)];
  const std::vector<SummaryValue> values = SummaryValues(summary);
  Json summaryJson = Json::object();
  Json units = {{"energy", "GeV"}};
  for (const SummaryValue& v : values) summaryJson[v.key] = AsTabulated(v.value);
  for (const SummaryValue& v : values) units[v.key] = v.unit;
  // DELTAP is in both lists, with the same empty unit. If a name were shared with two different
  // units, only the one set here would remain.
  for (const OpticsTableColumn& c : kValueColumns) units[c.name] = c.unit;
  const Json head = {{"lattice", model.latticeFileName},
                     {"segment", TrimSpaces(model.activeSegment)},
                     {"title", model.glob.title},
                     {"energy", AsTabulated(model.glob.energy)},
                     {"periods", model.glob.periods},
                     {"solved", summary.solved},
                     {"summary", std::move(summaryJson)},
                     {"units", std::move(units)}};
  std::string& text = out.Text();
  text += '{';
  for (const auto& [key, value] : head.items()) {
    text += "\n  ";
    AppendJsonString(text, key);
    text += ": ";
    AppendJsonDocument(text, value, 1);
    // Every head member can end in a comma because the optics member follows the last one.
    text += ',';
  }
  text += "\n  \"optics\": {";
  const int n = model.LatticeCount();
  // One member of "optics": the column's name and its cell of every position, start first.
  const auto writeColumn = [&](std::string_view name, const auto& appendCell) {
    // The comma is left out only for the column called NAME, so that one must be written first.
    text += name == "NAME" ? "\n    " : ",\n    ";
    AppendJsonString(text, name);
    text += ": [";
    for (int j = 0; j <= n; ++j) {
      if (j > 0) text += ", ";
      appendCell(j);
      out.MayFlush();
    }
    text += ']';
  };
  writeColumn("NAME", [&](int j) { AppendJsonString(text, OpticsTableRowLabel(model, j).name); });
  writeColumn("KEYWORD", [&](int j) { AppendJsonString(text, OpticsTableRowLabel(model, j).keyword); });
  for (const OpticsTableColumn& c : kValueColumns) {
    writeColumn(c.name, [&](int j) {
      // A missing row reads as zero, as in TableRows, so the formats agree for a partly filled
      // column too.
      const double x = static_cast<size_t>(j) < rows.size() ? rows[static_cast<size_t>(j)][c.index] : 0.0;
      AppendJsonNumber(text, AsTabulated(x));
    });
  }
  text += "\n  }\n}\n";
}

}  // namespace

std::span<const OpticsTableColumn> OpticsTableColumns() { return kValueColumns; }

// Position 0 is the lattice start and has no element, hence the fixed label. From 1 on the name
// comes from the lattice and the keyword from the kind of the element; j must not exceed
// LatticeCount().
OpticsRowLabel OpticsTableRowLabel(const LatticeModel& model, int j) {
  if (j <= 0) return {"START", "START"};
  const Element* e = ElementAt(model, j);
  return {model.lattice[static_cast<size_t>(j)].name, e != nullptr ? ToUpper(Kind(e->kind).name) : "UNKNOWN"};
}

// The match is exact: TFS in capitals, like an unknown name, gives nullopt.
std::optional<TableFormat> TableFormatFromName(std::string_view name) {
  if (name == "tfs") return TableFormat::kTfs;
  if (name == "csv") return TableFormat::kCsv;
  if (name == "json") return TableFormat::kJson;
  return std::nullopt;
}

std::string_view TableFileSuffix(TableFormat format) {
  switch (format) {
    case TableFormat::kTfs: return "_optics.tfs";
    case TableFormat::kCsv: return "_optics.csv";
    case TableFormat::kJson: return "_optics.json";
  }
  // Reached only by a value without a case. The switch has no default, so compilers that check
  // enum switches can report a format added without a suffix.
  return "";
}

std::string OpticsTableText(const OpticsTable& table, const LatticeModel& model, TableFormat format,
                            int column) {
  // Columns and summaries are both indexed with this value, so it is first forced into 0 to 2: -1
  // gives 0 and 7 gives 2.
  column = std::clamp(column, 0, kOpticsColumns - 1);
  if (format == TableFormat::kJson) {
    TextOutput out;
    WriteJsonTable(out, table, column, model);
    return out.Take();
  }
  const std::vector<TableRow> rows = TableRows(table, model, column);
  const LatticeSummary& summary = table.summaries[static_cast<size_t>(column)];
  return format == TableFormat::kTfs ? TfsText(rows, summary, model) : CsvText(rows);
}

// Appends the suffix of the format to base, so ring becomes ring_optics.csv for CSV, and returns
// that path. When the write reports failure, an error with the path is logged and the caller gets
// nullopt.
std::optional<std::string> WriteOpticsTableFile(const OpticsTable& table, const LatticeModel& model,
                                                TableFormat format, const std::string& base,
                                                MessageLog& log) {
  const std::string path = base + std::string(TableFileSuffix(format));
  // The JSON table goes to the file as it is made; the TFS and CSV texts are made whole.
  const bool written = format == TableFormat::kJson
                           ? WriteFileInChunks(path, [&](TextOutput& out) { WriteJsonTable(out, table, 0, model); })
                           : WriteFileAtomically(path, OpticsTableText(table, model, format));
  if (!written) {
    log.Log(kLogError, "could not write " + path);
    return std::nullopt;
  }
  return path;
}

}  // namespace zan
