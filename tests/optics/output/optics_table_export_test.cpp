// The optics table for other programs: the TFS layout that MAD-X's and Python's TFS readers
// accept, CSV with units in the column names, and JSON with the summary, all carrying the
// values of the table.
#include "optics/output/optics_table_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/solution/optics_run.h"
#include "tests/core/temp_dir.h"
#include "tests/optics/test_lattices.h"
#include "tests/optics/tfs_reader.h"

namespace zan {
namespace {

// Twelve significant digits are written: a relative difference of half a unit in the twelfth.
constexpr double kWrittenPrecision = 5e-12;

// The newline that ends the text adds no empty last element, because getline finds nothing after
// it. The CSV test relies on this when it expects exactly one line more than there are rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tolerance scales with the expected value: 7.5 may be off by 3.75e-11. For an expected zero
// only the 1e-300 floor is left, so a written zero has to read back as zero. A NaN on either side
// fails the check.
void ExpectClose(double written, double value, const std::string& what) {
  EXPECT_NEAR(written, value, kWrittenPrecision * std::abs(value) + 1e-300) << what;
}

// The exporter takes the table and the model together, because row labels and header entries come
// from the model. The two are therefore kept as a pair, and the table has to stay the one solved
// from this model.
struct Cell {
  LatticeModel model;
  OpticsSession session;
};

// `cells` FODO cells with two bends each, the lattice of 10 / `cells` periods.
Cell PeriodicCell(int cells = 1) {
  // Beam energy in GeV, then the number of periods, which comes back as PERIODS in the headers.
  test::LineBuilder b(3.0, 10);
  b.Place(test::Marker("START0"));
  for (int k = 0; k < cells; ++k) {
    // Each period turns by 2 * pi/10 however many cells it has, so ten periods close the ring.
    // With `cells` = 100 a single bend turns by pi/1000. A cell adds nine elements, which together
    // with the leading marker fixes the row numbers used in the tests.
    b.Place(test::Quadrupole("QF", 0.2, 0.8))
        .Place(test::Drift("D1", 0.5))
        .Place(test::Bend("B", 2.0, 0.31415926535897931 / cells))
        .Place(test::Drift("D1", 0.5))
        .Place(test::Quadrupole("QD", 0.4, -0.8))
        .Place(test::Drift("D1", 0.5))
        .Place(test::Bend("B", 2.0, 0.31415926535897931 / cells))
        .Place(test::Drift("D1", 0.5))
        .Place(test::Quadrupole("QF", 0.2, 0.8));
  }
  Cell cell{b.Model(), {}};
  cell.model.latticeFileName = "/lattices/fodo.cell.zan";
  cell.model.activeSegment = "CELL";
  // The order matters: the table is sized from the finished model, the periodic start is chosen,
  // and only then does the run fill the table.
  AllocateOpticsTable(cell.session.table, cell.model);
  SelectStart(cell.session.options, cell.model, kStartPeriodic);
  // EXPECT rather than ASSERT, because a function that returns a value can't contain a fatal
  // assertion. A failed solution marks the test as failed, but the cell is still returned.
  EXPECT_FALSE(OpticsRun(cell.session, cell.model, 0).AnyFailed());
  return cell;
}

const std::vector<std::string> kValueNames = {"S",  "BETX", "BETY", "ALFX", "ALFY", "DX",
                                              "DPX", "DY",  "DPY",  "MUX",  "MUY",  "DL",
                                              "X",  "PX",   "Y",    "PY",   "DELTAP", "DXORBIT"};
// Parallel to kValueNames: entry c of both lists describes the same value column, for instance
// BETX and kRowBetaX at c = 1. A column added, removed or moved has to change in both.
const std::vector<int> kValueIndices = {kRowS,      kRowBetaX,  kRowBetaY,      kRowAlphaX, kRowAlphaY, kRowEtaX,
                                        kRowEtaXP,  kRowEtaY,   kRowEtaYP,      kRowPhaseX, kRowPhaseY,
                                        kRowPathLength, kRowOrbitX, kRowOrbitXP, kRowOrbitY, kRowOrbitYP,
                                        kRowDpp,    kRowOrbitXOverDpp};

// The columns and row labels scripts read are those of the files.
TEST(OpticsTableExport, ColumnsAndRowLabelsForScripts) {
  const std::span<const OpticsTableColumn> columns = OpticsTableColumns();
  // Fatal, since the loop below indexes both lists with the column count.
  ASSERT_EQ(columns.size(), kValueNames.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    EXPECT_EQ(columns[c].name, kValueNames[c]);
    EXPECT_EQ(columns[c].index, kValueIndices[c]) << kValueNames[c];
  }
  EXPECT_STREQ(columns[1].unit, "m");
  EXPECT_STREQ(columns[3].unit, "");
  const Cell cell = PeriodicCell();
  // Row 0 is the start of the lattice and not a placed element. The marker START0 is row 1,
  // followed by QF, D1 and the first bend at row 4.
  EXPECT_EQ(OpticsTableRowLabel(cell.model, 0).name, "START");
  EXPECT_EQ(OpticsTableRowLabel(cell.model, 0).keyword, "START");
  EXPECT_EQ(OpticsTableRowLabel(cell.model, 4).name, "B");
  EXPECT_EQ(OpticsTableRowLabel(cell.model, 4).keyword, "BENDING");
}

TEST(OpticsTableExport, FormatNames) {
  EXPECT_EQ(TableFormatFromName("tfs"), TableFormat::kTfs);
  EXPECT_EQ(TableFormatFromName("csv"), TableFormat::kCsv);
  EXPECT_EQ(TableFormatFromName("json"), TableFormat::kJson);
  // Names are matched with their case, and an unknown name gives an empty optional instead of a
  // default format.
  EXPECT_FALSE(TableFormatFromName("TFS").has_value());
  EXPECT_FALSE(TableFormatFromName("").has_value());
  // The suffix is appended to the caller's base name, so the base "fodo" becomes
  // "fodo_optics.tfs".
  EXPECT_EQ(TableFileSuffix(TableFormat::kTfs), "_optics.tfs");
}

TEST(OpticsTableExport, TfsLayoutAsTfsReadersExpect) {
  const Cell cell = PeriodicCell();
  const std::vector<OpticsRow>& rows = cell.session.table.columns[0];
  const LatticeSummary& summary = cell.session.table.summaries[0];
  const test::TfsTable tfs = test::ReadTfs(OpticsTableText(cell.session.table, cell.model, TableFormat::kTfs));
  // Fatal, because the checks below look up headers and columns that a failed read need not have
  // filled.
  ASSERT_EQ(tfs.error, "");

  EXPECT_EQ(tfs.headers.at("TYPE"), "TWISS");
  EXPECT_EQ(tfs.headers.at("SEQUENCE"), "CELL");
  EXPECT_EQ(tfs.headers.at("PERIODS"), "10");
  ExpectClose(tfs.Header("Q1"), static_cast<double>(summary.tuneX), "Q1");
  ExpectClose(tfs.Header("DQ2"), summary.chromY, "DQ2");
  ExpectClose(tfs.Header("EX"), summary.emitX, "EX");
  ExpectClose(tfs.Header("SYNCH_2"), summary.i2, "SYNCH_2");

  // Two label columns come before the 18 value columns, so value column c sits at index 2 + c here
  // and in each row.
  ASSERT_EQ(tfs.names.size(), 2 + kValueNames.size());
  EXPECT_EQ(tfs.names[0], "NAME");
  EXPECT_EQ(tfs.names[1], "KEYWORD");
  EXPECT_EQ(tfs.types[0], "%s");
  EXPECT_EQ(tfs.types[1], "%s");
  for (size_t c = 0; c < kValueNames.size(); ++c) {
    EXPECT_EQ(tfs.names[2 + c], kValueNames[c]);
    EXPECT_EQ(tfs.types[2 + c], "%le");
  }
  ASSERT_EQ(tfs.rows.size(), rows.size());
  for (size_t j = 0; j < rows.size(); ++j) {
    // Row 0 is labelled START whatever the model holds there; from row 1 on, the row index is also
    // the lattice index.
    EXPECT_EQ(tfs.rows[j][0], j == 0 ? "START" : cell.model.lattice[j].name);
    for (size_t c = 0; c < kValueIndices.size(); ++c) {
      ExpectClose(std::stod(tfs.rows[j][2 + c]), rows[j][kValueIndices[c]], kValueNames[c] + " row " + std::to_string(j));
    }
  }
  EXPECT_EQ(tfs.rows[2][1], "QUADRUPOLE");
}

TEST(OpticsTableExport, CsvWithUnitsInTheHeader) {
  const Cell cell = PeriodicCell();
  const std::vector<OpticsRow>& rows = cell.session.table.columns[0];
  const std::vector<std::string> lines = Lines(OpticsTableText(cell.session.table, cell.model, TableFormat::kCsv));
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines[0],
            "NAME,KEYWORD,S[m],BETX[m],BETY[m],ALFX,ALFY,DX[m],DPX,DY[m],DPY,MUX[2pi],MUY[2pi],DL[m],X[m],PX[rad],"
            "Y[m],PY[rad],DELTAP,DXORBIT[m]");
  for (size_t j = 0; j < rows.size(); ++j) {
    std::vector<std::string> fields;
    std::istringstream in(lines[j + 1]);
    // Splitting at bare commas is enough because no name in this lattice contains a comma or needs
    // quotes. An empty last field would not be counted, so the size check below would catch it.
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 2 + kValueIndices.size()) << lines[j + 1];
    for (size_t c = 0; c < kValueIndices.size(); ++c) {
      ExpectClose(std::stod(fields[2 + c]), rows[j][kValueIndices[c]], kValueNames[c]);
    }
  }
  // The third field is S, which has to appear as a plain 0 at the start.
  EXPECT_TRUE(lines[1].starts_with("START,START,0,"));
  EXPECT_TRUE(lines[5].starts_with("B,BENDING,"));
}

TEST(OpticsTableExport, JsonHoldsSummaryUnitsAndColumns) {
  const Cell cell = PeriodicCell();
  const size_t n = cell.session.table.columns[0].size();
  const std::string json = OpticsTableText(cell.session.table, cell.model, TableFormat::kJson);
  // Searching the raw text pins the spacing after the colon as well as the keys and values.
  for (const char* key : {"\"lattice\": \"/lattices/fodo.cell.zan\"", "\"segment\": \"CELL\"", "\"periods\": 10",
                          "\"solved\": true", "\"summary\": {", "\"units\": {", "\"BETX\": \"m\"", "\"optics\": {"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
  // Every column of the table is an array of one entry per position.
  for (const std::string& name : kValueNames) {
    // The opening bracket tells the data array from the entry of the same name under "units",
    // whose value is a string such as "m".
    const size_t at = json.find("    \"" + name + "\": [");
    ASSERT_NE(at, std::string::npos) << name;
    // The piece stops before the first closing bracket. Numbers contain no commas, so n entries
    // leave n - 1 of them.
    const std::string array = json.substr(at, json.find(']', at) - at);
    EXPECT_EQ(static_cast<size_t>(std::count(array.begin(), array.end(), ',')), n - 1) << name;
  }
}

// The JSON table is written straight to its file, column by column, without a JSON tree of its
// values: read back by the JSON library and laid out again by the writer of JSON documents it
// gives the same text, file and string alike, for a table of several 64 KiB pieces and a
// title that needs escapes; its values are those of the table to twelve digits.
TEST(OpticsTableExport, JsonTableWrittenAsTheDocumentOfItsValues) {
  // One hundred cells place 900 elements and the marker, which makes the text long enough to be
  // written in several pieces.
  Cell cell = PeriodicCell(100);
  // The title mixes characters that need a backslash, a control character and the byte 0xff, which
  // can't occur in valid UTF-8.
  cell.model.glob.title = "a \"title\"\twith\\ escapes \x01 and \xff";
  const std::string text = OpticsTableText(cell.session.table, cell.model, TableFormat::kJson);
  // 2u << 16 is 131072 bytes, two full pieces of 64 KiB, so the text has to run into a third.
  EXPECT_GT(text.size(), 2u << 16);
  const Json parsed = ParseJson(text);
  ASSERT_FALSE(parsed.is_discarded());
  // Comparing whole texts covers key order, indentation, escapes and the form of each number at
  // once.
  EXPECT_EQ(JsonDocument(parsed), text);
  testing::TempDir dir;
  MessageLog log;
  const std::string base = (dir / "fodo").string();
  ASSERT_TRUE(WriteOpticsTableFile(cell.session.table, cell.model, TableFormat::kJson, base, log));
  EXPECT_EQ(testing::ReadText(dir / "fodo_optics.json"), text);

  // The invalid byte comes back as U+FFFD, whose UTF-8 form is ef bf bd; the other characters
  // survive unchanged.
  EXPECT_EQ(parsed["title"], "a \"title\"\twith\\ escapes \x01 and \xef\xbf\xbd");
  const std::vector<OpticsRow>& rows = cell.session.table.columns[0];
  ASSERT_EQ(parsed["optics"]["NAME"].size(), rows.size());
  EXPECT_EQ(parsed["optics"]["NAME"][3], "D1");
  EXPECT_EQ(parsed["optics"]["KEYWORD"][4], "BENDING");
  for (size_t c = 0; c < kValueNames.size(); ++c) {
    const Json& column = parsed["optics"][kValueNames[c]];
    // A step of 37 is four cells of nine elements plus one, so successive samples move on by one
    // element and reach each place in the cell.
    for (size_t j = 0; j < rows.size(); j += 37) {
      const double value = rows[j][kValueIndices[c]];
      // Exact equality works because the expected value takes the same path through twelve digits
      // of text. Comparing with the unrounded value would fail on the digits dropped.
      EXPECT_EQ(column[j].get<double>(), std::strtod(FormatGeneral(value, 12).c_str(), nullptr))
          << kValueNames[c] << " row " << j;
    }
  }
}

TEST(OpticsTableExport, ValuesThatAreNotFinite) {
  Cell cell = PeriodicCell();
  // The NaN is put in after the run and in row 1, between two rows whose orbit is zero, which
  // gives the JSON check below a fixed surrounding.
  cell.session.table.columns[0][1][kRowOrbitX] = std::nan("");
  const std::string tfs = OpticsTableText(cell.session.table, cell.model, TableFormat::kTfs);
  const std::string csv = OpticsTableText(cell.session.table, cell.model, TableFormat::kCsv);
  const std::string json = OpticsTableText(cell.session.table, cell.model, TableFormat::kJson);
  // The separators on both sides make sure that a complete field is matched and not part of a
  // name.
  EXPECT_NE(tfs.find(" nan "), std::string::npos);
  EXPECT_NE(csv.find(",nan,"), std::string::npos);
  // JSON has no literal for NaN, so the value becomes null and keeps its place in the array.
  EXPECT_NE(json.find("\"X\": [0, null, 0"), std::string::npos);
  EXPECT_EQ(json.find("nan"), std::string::npos);
}

// The JSON and CSV files read by an independent parser (Python's json and csv modules), when
// Python is installed.
TEST(OpticsTableExport, PythonReadsJsonAndCsv) {
  // The probe imports the modules the script needs. Any nonzero status, including a missing
  // interpreter, skips the test instead of failing it.
  if (std::system("python3 -c 'import json, csv' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  const Cell cell = PeriodicCell();
  testing::TempDir dir;
  MessageLog log;
  const std::string base = (dir / "fodo").string();
  ASSERT_TRUE(WriteOpticsTableFile(cell.session.table, cell.model, TableFormat::kJson, base, log));
  ASSERT_TRUE(WriteOpticsTableFile(cell.session.table, cell.model, TableFormat::kCsv, base, log));
  const double tune = static_cast<double>(cell.session.table.summaries[0].tuneX);
  const int rows = static_cast<int>(cell.session.table.columns[0].size());
  // The script exits 0 only when both files parse, hold `rows` rows and the tune agrees.
  const std::string script =
      "import json, csv, sys\n"
      "d = json.load(open(sys.argv[1] + '_optics.json'))\n"
      "t = d['optics']\n"
      "assert all(len(v) == " + std::to_string(rows) + " for v in t.values()), 'json rows'\n"
      "assert abs(d['summary']['Q1'] - " + FormatGeneral(tune, 15) + ") < 1e-10, 'json Q1'\n"
      "r = list(csv.DictReader(open(sys.argv[1] + '_optics.csv')))\n"
      "assert len(r) == " + std::to_string(rows) + ", 'csv rows'\n"
      "assert all(abs(float(a['BETX[m]']) - b) <= 1e-9 * b for a, b in zip(r, t['BETX'])), 'csv vs json'\n";
  // The row counts are asserted before the values, since zip stops at the shorter list and would
  // hide missing rows.
  testing::WriteText(dir / "check.py", script);
  // A failed assert or a parse error ends Python with a nonzero status, which is what fails the
  // test here.
  EXPECT_EQ(std::system(("python3 " + (dir / "check.py").string() + " " + base).c_str()), 0);
}

}  // namespace
}  // namespace zan
