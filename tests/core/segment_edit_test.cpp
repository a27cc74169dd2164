/*
 * Checks the editing of segments as rows of text cells. SegmentCells turns the items of a segment
 * into cells and ParseSegmentCell reads one cell back; UpdateSegment and CreateSegment take a
 * whole form of name, cells and periodicity. A refused form must leave the model as it was and
 * return a message that is compared word for word. An accepted rename has to reach the other
 * segments that refer to the old name.
 */
#include "core/editing/segment_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// The tests address segments by index: CELL is 0, ARC is 1 and RING is 2. CELL is used by both
// others, directly in each, while nothing uses RING; the rules on empty segments and on renaming
// depend on that.
class SegmentEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b.Add("QF", kQuadrupole);
    b.Add("QD", kQuadrupole);
    b.Add("D", kDrift);
    b.AddSegment("CELL", {"QF", "D", "-QD", "3*D"});
    b.AddSegment("ARC", {"2*CELL", "-CELL"});
    b.AddSegment("RING", {"4*ARC", "CELL"}, 12);
  }
  LatticeModel& model() { return b.model; }
  std::vector<std::string> Cells(int index) { return SegmentCells(model().segments[static_cast<size_t>(index)]); }

  LatticeBuilder b;
};

TEST_F(SegmentEditTest, CellsInTheFileNotation) {
  EXPECT_EQ(Cells(0), (std::vector<std::string>{"QF", "D", "-QD", "3*D"}));
  b.AddSegment("BACK", {"-2*CELL"});
  EXPECT_EQ(Cells(3), std::vector<std::string>{"-2*CELL"});
}

// Parsing a cell checks its form, not whether the name exists: NOSUCH is valid and, like a segment
// name, has isElement false. Counts run from 1 to 255, and a name of 17 letters is cut to its
// first 15.
TEST_F(SegmentEditTest, CellsReadAsTheReaderReadsItems) {
  struct Case {
    const char* cell;
    bool valid;
    const char* name;
    bool inverted;
    int repeat;
    bool isElement;
  };
  const std::vector<Case> cases = {
      {"QF", true, "QF", false, 1, true},
      {"-QF", true, "QF", true, 1, true},
      {"3*QF", true, "QF", false, 3, true},
      {"-3*QF", true, "QF", true, 3, true},
      {"3-QF", true, "QF", true, 1, true},  // a count before the "-" is lost
      {"*QF", true, "QF", false, 1, true},
      {"255*CELL", true, "CELL", false, 255, false},
      {"NOSUCH", true, "NOSUCH", false, 1, false},
      {"ABCDEFGHIJKLMNOPQ", true, "ABCDEFGHIJKLMNO", false, 1, false},
      {"0*QF", false, "", false, 0, false},
      {"256*QF", false, "", false, 0, false},
      {"X*QF", false, "", false, 0, false},
      {"1.5*QF", false, "", false, 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<SegmentItem> item = ParseSegmentCell(model(), c.cell);
    ASSERT_EQ(item.has_value(), c.valid) << c.cell;
    if (!item) continue;
    EXPECT_EQ(item->name, c.name) << c.cell;
    EXPECT_EQ(item->inverted, c.inverted) << c.cell;
    EXPECT_EQ(item->repeat, c.repeat) << c.cell;
    EXPECT_EQ(item->isElement, c.isElement) << c.cell;
  }
}

TEST_F(SegmentEditTest, UpdateRebuildsTheItemsSkippingEmptyCells) {
  // Blank cells vanish instead of becoming items, so five cells give three. The periodicity 2,0 is
  // read with a decimal comma and accepted because its value is whole.
  const EditStatus status = UpdateSegment(model(), 0, {"CELL", {"-2*QD", "", "D", "  ", "QF"}, "2,0"});
  ASSERT_TRUE(status.ok) << status.message;
  EXPECT_EQ(Cells(0), (std::vector<std::string>{"-2*QD", "D", "QF"}));
  EXPECT_EQ(model().segments[0].periods, 2);
  EXPECT_TRUE(model().segments[0].items[0].isElement);
}

// The form edits CELL itself, so keeping that name is no clash, while the names of an element (QF)
// or of another segment (ARC) are refused. A periodicity that is no number and one out of range
// have different messages.
TEST_F(SegmentEditTest, ChecksRefuseAndChangeNothing) {
  struct Case {
    SegmentForm form;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"CELL", {"QF", "QX"}, "1"}, "Segment contains unknown elements!"},
      {{"1CELL", {"QF"}, "1"}, "Invalid element/variable/segment name: 1CELL"},
      {{"QF", {"QF"}, "1"}, "Name QF exists already!"},
      {{"ARC", {"QF"}, "1"}, "Name ARC exists already!"},
      {{"CELL", {"QF"}, "one"}, "Invalid numeric format: one"},
      {{"CELL", {"QF"}, ""}, "Invalid numeric format: "},
      {{"CELL", {"QF"}, "0"}, "Periodicity must be a whole number from 1 to 65535: 0"},
      {{"CELL", {"0*QF"}, "1"}, "Invalid repetition count in 0*QF (a whole number 1..255)"},
      {{"CELL", {}, "1"}, "Empty segment not allowed, because this segment is used by segments ARC RING "},
      {{"CELL", {"", " "}, "1"}, "Empty segment not allowed, because this segment is used by segments ARC RING "},
  };
  // A full copy, taken once: since no case may change the model, it stays the right comparison for
  // the whole loop.
  const LatticeModel before = model();
  for (const Case& c : cases) {
    const EditStatus status = UpdateSegment(model(), 0, c.form);
    EXPECT_FALSE(status.ok) << c.message;
    EXPECT_EQ(status.message, c.message);
    EXPECT_EQ(Cells(0), SegmentCells(before.segments[0])) << c.message;
    EXPECT_EQ(model().segments[0].name, "CELL");
  }
}

// The same empty form is refused for CELL, which others refer to.
TEST_F(SegmentEditTest, AnUnusedSegmentMayBecomeEmpty) {
  ASSERT_TRUE(UpdateSegment(model(), 2, {"RING", {}, "12"}).ok);
  EXPECT_TRUE(model().segments[2].items.empty());
}

TEST_F(SegmentEditTest, RenamingRenamesTheReferencesOfOtherSegments) {
  model().activeSegment = "CELL";
  ASSERT_TRUE(UpdateSegment(model(), 0, {"CELL2", Cells(0), "1"}).ok);
  EXPECT_EQ(model().segments[0].name, "CELL2");
  // Only the name changes in a reference; its count and minus sign stay. The active segment is
  // held by name as well, so it has to follow.
  EXPECT_EQ(Cells(1), (std::vector<std::string>{"2*CELL2", "-CELL2"}));
  EXPECT_EQ(Cells(2), (std::vector<std::string>{"4*ARC", "CELL2"}));
  EXPECT_EQ(model().activeSegment, "CELL2");
}

TEST_F(SegmentEditTest, CreateAppendsANewSegment) {
  ASSERT_TRUE(CreateSegment(model(), {"HALF", {"QF", "D", "CELL"}, "1"}).ok);
  ASSERT_EQ(model().segments.size(), 4u);
  EXPECT_EQ(model().segments[3].name, "HALF");
  EXPECT_EQ(Cells(3), (std::vector<std::string>{"QF", "D", "CELL"}));
  EXPECT_FALSE(model().segments[3].items[2].isElement);
  EXPECT_EQ(CreateSegment(model(), {"CELL", {"QF"}, "1"}).message, "Name CELL exists already!");
  EXPECT_EQ(model().segments.size(), 4u);
}

TEST_F(SegmentEditTest, The501stSegmentIsRefused) {
  // Three segments exist at the start, so the generated names run from S3 upwards and never
  // repeat; a repeated name would be refused before the limit is reached.
  while (model().segments.size() < static_cast<size_t>(kMaxSegments)) {
    ASSERT_TRUE(CreateSegment(model(), {"S" + std::to_string(model().segments.size()), {"QF"}, "1"}).ok);
  }
  const EditStatus status = CreateSegment(model(), {"ONEMORE", {"QF"}, "1"});
  EXPECT_FALSE(status.ok);
  EXPECT_FALSE(status.message.empty());
  EXPECT_EQ(model().segments.size(), static_cast<size_t>(kMaxSegments));
}

}  // namespace
}  // namespace zan
