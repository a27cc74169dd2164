/*
 * Checks the exact log lines that ListLattice writes for an expanded lattice. Position builds bare
 * entries, List runs the listing into a collecting sink, and the tests compare the whole sequence
 * of lines, so blanks and line order count too.
 */
#include "core/expansion/lattice_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan {
namespace {

const std::string kRule = "--------------------------------------------------------";

LatticeEntry Position(std::string name, int orientation) {
  LatticeEntry entry;
  entry.name = std::move(name);
  entry.orientation = orientation;
  return entry;
}

std::vector<std::string> List(const LatticeModel& model) {
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  ListLattice(model, log);
  return sink.lines;
}

// An orientation of -1 puts a minus before the name, and reversed positions still count towards
// the total of 3.
TEST(ListLattice, NamesWithReversedPositionsMarked) {
  LatticeModel model;
  model.lattice.push_back(Position("QF", 1));
  model.lattice.push_back(Position("B", -1));
  model.lattice.push_back(Position("MON001", 1));
  EXPECT_EQ(List(model), (std::vector<std::string>{kRule, "Expanded Lattice structure:  QF -B MON001",
                                                   "--- (3 elements) ---------------------------"}));
}

// The heading ends in one blank even with no names, as each name brings its own leading blank.
TEST(ListLattice, EmptyLattice) {
  EXPECT_EQ(List(LatticeModel{}), (std::vector<std::string>{kRule, "Expanded Lattice structure: ",
                                                            "--- (0 elements) ---------------------------"}));
}

}  // namespace
}  // namespace zan
