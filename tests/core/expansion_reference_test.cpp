// The shared reference lattices expand to the number of positions, the circumference and the
// total bending angle another accelerator code found for them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "tests/reference_json.h"

namespace zan {
namespace {

const std::filesystem::path kShared = ZAN_SHARED_DIR;

std::optional<std::string> FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A lattice file as the main window hands it to the reader: its lines joined with nothing
// between them.
std::optional<std::string> JoinedLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string joined;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    joined += line;
  }
  return joined;
}

class ReferenceLattice : public ::testing::TestWithParam<const char*> {};

TEST_P(ReferenceLattice, PositionsLengthAndAngle) {
  const std::string name = GetParam();
  const std::optional<std::string> json = FileText(kShared / "reference" / (name + ".json"));
  const std::optional<std::string> text = JoinedLines(kShared / "lattices" / (name + ".zan"));
  if (!json || !text) GTEST_SKIP() << "shared reference data not found in " << kShared;

  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  ReadLattice(*text, model, log);
  ASSERT_TRUE(ExpandLattice(model, log));
  for (const std::string& line : sink.lines) EXPECT_EQ(line.find("LATTICE ERROR"), std::string::npos) << line;

  // Counts and expected values are per period and for the whole ring.
  EXPECT_EQ(model.LatticeCount(), test::JsonNumber(*json, "positions"));
  EXPECT_EQ(model.glob.periods, test::JsonNumber(*json, "periods"));
  const LatticeEntry& last = model.lattice.back();
  const Element& lastElement = model.latticeElements[static_cast<size_t>(last.element)];
  const double lastAngle = lastElement.kind == kBending    ? lastElement.bend.angle
                           : lastElement.kind == kCombined ? lastElement.combined.angle
                                                           : 0.0;
  const double length = model.glob.periods * (last.s + lastElement.length / 2.0);
  const double degrees = model.glob.periods * (last.bendAngle + lastAngle / 2.0) / kDegree;
  // Sums over a few hundred positions of values written with about 15 digits agree with the
  // reference to 5e-15 relative; 1e-11 leaves a wide margin and still sees the 3e-8 degrees by
  // which the hmba cell's written angles fall short of 360.
  const double expectedLength = test::JsonNumber(*json, "length_m");
  const double expectedDegrees = test::JsonNumber(*json, "angle_deg");
  EXPECT_NEAR(length, expectedLength, 1e-11 * expectedLength);
  EXPECT_NEAR(degrees, expectedDegrees, 1e-11 * expectedDegrees);
}

INSTANTIATE_TEST_SUITE_P(SharedLattices, ReferenceLattice,
                         ::testing::Values("dba", "fodo10", "fodo20", "hmba", "thomx"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zan
