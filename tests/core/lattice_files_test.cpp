// Whole lattice files: the shared reference lattices and ZAN's bundled example.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "core/files/lattice_reader.h"

namespace zan {
namespace {

// Both results of one read are returned by value, so a test can check them after the log and its
// sink are gone.
struct ReadResult {
  LatticeModel model;
  std::vector<std::string> lines;
};

// Collects the log in a local sink and copies its lines before the sink goes out of scope. A
// failed read is recorded with EXPECT_TRUE because a function that returns a value cannot use the
// fatal ASSERT form; the caller then goes on with whatever the model holds.
ReadResult ReadFile(const std::filesystem::path& path) {
  ReadResult result;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  EXPECT_TRUE(ReadLatticeFile(path, result.model, log)) << path;
  result.lines = sink.lines;
  return result;
}

bool HasLatticeError(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.find("LATTICE ERROR") != std::string::npos; });
}

// A count from the "counts" block of a reference file.
std::optional<int> ReferenceCount(const std::string& json, const std::string& key) {
  // The quotes around the key keep it from matching the tail of a longer key. The first match
  // anywhere in the text counts, since the block itself is not looked for. The text "segments": 14
  // gives 14; a value that does not start with a digit gives no result.
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"" + key + "\"\\s*:\\s*([0-9]+)"))) return std::nullopt;
  return std::stoi(match[1].str());
}

TEST(SharedLattices, ReadWithoutErrorsAndWithTheReferenceCounts) {
  const std::filesystem::path shared = ZAN_SHARED_DIR;
  if (!std::filesystem::is_directory(shared / "lattices")) {
    GTEST_SKIP() << "no shared lattices at " << shared;
  }
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared / "lattices")) {
    if (entry.path().extension() != ".zan") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::filesystem::path reference = shared / "reference" / (entry.path().stem().string() + ".json");
    std::ifstream in(reference);
    ASSERT_TRUE(in) << "no reference " << reference;
    std::stringstream json;
    json << in.rdbuf();
    const std::optional<int> elements = ReferenceCount(json.str(), "element_definitions");
    const std::optional<int> segments = ReferenceCount(json.str(), "segments");
    // Both counts must be present before the optionals are dereferenced below.
    ASSERT_TRUE(elements && segments);

    const ReadResult r = ReadFile(entry.path());
    EXPECT_FALSE(HasLatticeError(r.lines));
    EXPECT_EQ(static_cast<int>(r.model.definedElements.size()), *elements);
    EXPECT_EQ(static_cast<int>(r.model.segments.size()), *segments);
    ++checked;
  }
  // Without this, a directory holding no .zan file would pass with nothing compared.
  EXPECT_GT(checked, 0);
}

TEST(ExampleLattice, DbaRingReadsWithoutErrors) {
  const ReadResult r = ReadFile(std::filesystem::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan");
  // front() runs only when the expectation fails, and then the log holds at least the error line.
  EXPECT_FALSE(HasLatticeError(r.lines)) << r.lines.front();
  EXPECT_EQ(r.model.glob.energy, 3.0);
  EXPECT_FALSE(r.model.glob.title.empty());
  ASSERT_FALSE(r.model.segments.empty());
  EXPECT_EQ(r.model.segments.back().name, "RING");
  EXPECT_EQ(r.model.segments.back().items.at(0).repeat, 12);
  // 12 cells of two bends close the ring: each bend turns by 2 pi / 24, the rectangular
  // edges by half of that; the angle is an expression in degrees (360/24, 4 ulp).
  const int bend = ElementIndex(r.model.definedElements, "B");
  // A negative index would wrap to a huge position in the cast below, so the test has to stop
  // here.
  ASSERT_GE(bend, 0);
  const Element& b = r.model.definedElements[static_cast<std::size_t>(bend)];
  EXPECT_DOUBLE_EQ(b.bend.angle, 2 * std::numbers::pi / 24);
  EXPECT_DOUBLE_EQ(b.bend.edge1, std::numbers::pi / 24);
  ASSERT_TRUE(b.bend.angleExpr);
  EXPECT_EQ(*b.bend.angleExpr, "BANGLE");
}

}  // namespace
}  // namespace zan
