// After a sequence of editor operations, the lattice written in its own format and read back is
// the edited lattice: the text written from the read-back model is the text written from the
// edited one, and the edits themselves are found in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/editing/element_setup_apply.h"
#include "core/expansion/expansion.h"
#include "core/editing/lattice_edit.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "core/editing/segment_edit.h"
#include "core/editing/variable_edit.h"

namespace zan {
namespace {

// QD depends on K1 only by way of K2, so renaming K1 has to reach variables as well as elements.
// CELL is segment 0 and RING segment 1, which the edits below rely on.
constexpr const char* kLattice =
    "{com Round trip com}\n"
    "ENERGY = 1.7;\n"
    "K1 = 1.2;\n"
    "K2 = 2*K1;\n"
    "QF: QUADRUPOLE, L=0.2, K=K1;\n"
    "QD: QUADRUPOLE, L=0.2, K=-K2;\n"
    "B: BENDING, L=1.0, T=10, K=-0.2;\n"
    "D: DRIFT, L=0.5;\n"
    "CELL: QF, D, B, D, QD, D, B, D;\n"
    "RING: 4*CELL, NPER=2;\n";

// The lines of a text joined without anything between them, as the program hands text to the
// reader.
std::string Joined(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

// Expansion needs the segments just read, and the title takes a pass of its own over the same
// text. Problems show only in the log, so a caller has to look there.
void Read(const std::string& text, LatticeModel& model, MessageLog& log) {
  ReadLattice(Joined(text), model, log);
  ExpandLattice(model, log);
  ReadTitleComment(Joined(text), model, log);
}

// Types `text` into the setup row `label` of definition `name`.
void Type(LatticeModel& model, const char* name, std::string_view label, const std::string& text) {
  Element& e = model.definedElements.at(static_cast<size_t>(ElementIndex(model.definedElements, name)));
  const std::vector<SetupRow> rows = ElementSetupRows(e.kind);
  std::vector<std::string> cells;
  // Every row gets a cell, the others their present text, so that only one changes. The label must
  // match exactly, trailing blank included, as in "Number of slices "; otherwise nothing is typed
  // and no error appears.
  for (const SetupRow& row : rows) cells.push_back(row.label == label ? text : SetupRowText(e, row));
  ExpressionEvaluator evaluator(model.variables);
  const SetupApplied applied = ApplySetupCells(e, cells, SetupMode::kEditor, evaluator);
  // The message is evaluated only on failure, so front() is never called on an empty list. A
  // failure ends Type, not the calling test.
  ASSERT_TRUE(applied.errors.empty()) << applied.errors.front();
}

TEST(EditorRoundTrip, EditedLatticeSurvivesWritingAndReading) {
  MessageLog log;
  CollectingLogSink messages;
  log.SetSink(&messages);
  LatticeModel edited;
  edited.latticeFileName = "/tmp/roundtrip.zan";
  Read(kLattice, edited, log);
  ASSERT_EQ(edited.definedElements.size(), 4u);

  ASSERT_TRUE(AddElement(edited, "SF", kSextupole).ok);
  Type(edited, "SF", "Length", "0.1");
  Type(edited, "SF", "B3 [ *L ] = B\"/(2 B*rho)[ *L ]", "12.5");
  Type(edited, "SF", "Number of slices ", "2");
  // Typed in mm: 30 is the 0.03 found after reading back.
  Type(edited, "B", "Full gap height", "30");
  Type(edited, "B", "Fringe field K1 entry", "0.5");
  Type(edited, "B", "Fringe field K1 exit ", "0.5");
  // Typed while the variable is still K1 = 1.2, giving 0.3; the renaming below must turn it into
  // KF/4.
  Type(edited, "QD", "Length", "K1/4");
  RenameElement(edited, ElementIndex(edited.definedElements, "QF"), "QF1");
  RenameVariable(edited, VariableIndex(edited, "K1"), "KF");
  ASSERT_TRUE(SetVariableExpression(edited, VariableIndex(edited, "K2"), "3*KF").ok);
  // Uses the new name QF1, so it has to follow the renaming; SF is inserted and the second B
  // inverted.
  ASSERT_TRUE(UpdateSegment(edited, 0, {"CELL", {"QF1", "D", "B", "SF", "D", "QD", "D", "-B", "D"}, "1"}).ok);
  ASSERT_TRUE(CreateSegment(edited, {"ARC", {"2*CELL", "-CELL"}, "3"}).ok);
  edited.glob.defaultApertureX = 30.0;
  edited.glob.defaultApertureY = 15.0;
  // Hands the two defaults set just above to the elements, so it must come after them.
  SetAllApertures(edited);
  InvertDipolePolarities(edited);
  // Each brace becomes a blank, hence " New  title" at the end; left in, a brace would delimit a
  // comment in the written file.
  edited.glob.title = TitleFromComment("{New} title");
  edited.glob.energy = 2.4;

  const std::string written = GenerateLatticeText(edited, LatticeFormat::kZan);
  LatticeModel readBack;
  // The saved text quotes its file name, so both models need the same one for the texts to be
  // equal.
  readBack.latticeFileName = edited.latticeFileName;
  // Drops the messages of the first reading, so that the loop judges only the second.
  messages.lines.clear();
  Read(written, readBack, log);
  for (const std::string& line : messages.lines) {
    EXPECT_EQ(line.find("LATTICE ERROR"), std::string::npos) << line;
  }
  // Equal texts alone would not reveal an edit missing from both, so the values are checked one by
  // one as well.
  EXPECT_EQ(GenerateLatticeText(readBack, LatticeFormat::kZan), written);

  // The edits, against the numbers they were typed as.
  const auto element = [&readBack](const char* name) -> const Element& {
    return readBack.definedElements.at(static_cast<size_t>(ElementIndex(readBack.definedElements, name)));
  };
  EXPECT_EQ(element("SF").kind, kSextupole);
  EXPECT_EQ(element("SF").length, 0.1);
  EXPECT_EQ(element("SF").sext.k, 12.5);
  EXPECT_EQ(element("SF").sext.slices, 2);
  EXPECT_DOUBLE_EQ(element("B").bend.gap, 0.03);  // mm written, divided by 1000 on reading
  EXPECT_EQ(element("B").bend.k1in, 0.5);
  EXPECT_DOUBLE_EQ(element("B").bend.angle, -10.0 * kDegree);  // written in degrees, 6 decimals
  EXPECT_EQ(*element("QD").lengthExpr, "KF/4");
  EXPECT_DOUBLE_EQ(element("QD").length, 0.3);
  EXPECT_EQ(*element("QF1").quad.kExpr, "KF");
  EXPECT_EQ(*element("QD").quad.kExpr, "-K2");
  EXPECT_EQ(element("QF1").apertureX, 30.0);
  EXPECT_EQ(element("D").apertureY, 15.0);
  ASSERT_EQ(readBack.variables.size(), 2u);
  EXPECT_EQ(readBack.variables[0].name, "KF");
  EXPECT_EQ(readBack.variables[1].expression, "3*KF");
  // 3*KF with KF still 1.2, evaluated anew from the text read back.
  EXPECT_DOUBLE_EQ(readBack.variables[1].value, 3.6);
  ASSERT_EQ(readBack.segments.size(), 3u);
  EXPECT_EQ(SegmentCells(readBack.segments[0]),
            (std::vector<std::string>{"QF1", "D", "B", "SF", "D", "QD", "D", "-B", "D"}));
  // ARC was created after CELL and RING, so it is the third segment.
  EXPECT_EQ(SegmentCells(readBack.segments[2]), (std::vector<std::string>{"2*CELL", "-CELL"}));
  EXPECT_EQ(readBack.segments[2].periods, 3);
  EXPECT_EQ(readBack.glob.title, " New  title");
  EXPECT_EQ(readBack.glob.energy, 2.4);
}

}  // namespace
}  // namespace zan
