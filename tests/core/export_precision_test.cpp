// Exports carry every number with the digits that read back as the same double: a lattice
// whose bends are sliced finely (pieces of 0.0494172857 m, a seventh of the angle each) comes
// back exactly from each of the four formats, and the MAD-X file is still accepted by the
// strict reader of the MAD-X subset.
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <numbers>
#include <string>
#include <string_view>

#include "core/files/lattice_writer.h"
#include "tests/core/lattice_builder.h"
#include "tests/core/madx_subset.h"

namespace zan {
namespace {

// A seventh of a 1.2 degree bend with edges and a gradient, a thin piece of a quadrupole and
// a sextupole, none of them a short decimal.
LatticeModel SlicedBendLattice() {
  LatticeBuilder b;
  b.model.glob.energy = 2.7182818284590452;
  Element& bend = b.AddBend("BS", 0.0494172857, 1.2 / 7.0);
  bend.bend.k = -0.31830988618379067;
  bend.bend.edge1 = 0.6 / 7.0 * kDegree;
  bend.bend.gap = 0.0230000000001;
  bend.bend.k1in = bend.bend.k1ex = 0.6180339887498949;
  b.Add("QS", kQuadrupole, 0.0494172857).quad.k = 2.2360679774997897;
  b.Add("SS", kSextupole, 0.11).sext.k = -48.88888888888889;
  b.AddSegment("CELL", {"BS", "QS", "SS"});
  return std::move(b.model);
}

// The items "key = value" of the statement defining `name` (continuation lines joined).
std::map<std::string, std::string> ItemsOf(const std::string& text, const std::string& name) {
  const size_t start = text.find("\r\n" + name + " ");
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos) return {};
  size_t end = start + 2;
  std::string statement;
  for (;;) {
    const size_t next = text.find("\r\n", end);
    std::string line = text.substr(end, next - end);
    if (!line.empty() && line.back() == '&') line.pop_back();
    statement += line;
    if (next == std::string::npos || text.compare(next + 2, 1, " ") != 0) break;
    end = next + 2;
  }
  std::map<std::string, std::string> items;
  size_t at = statement.find(',');
  while (at != std::string::npos) {
    const size_t next = statement.find(',', at + 1);
    const std::string item = statement.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) {
      auto trim = [](std::string s) {
        while (!s.empty() && (s.front() == ' ')) s.erase(s.begin());
        while (!s.empty() && (s.back() == ' ' || s.back() == ';')) s.pop_back();
        return s;
      };
      items[trim(item.substr(0, eq))] = trim(item.substr(eq + 1));
    }
    at = next;
  }
  return items;
}

double Number(const std::map<std::string, std::string>& items, const std::string& key) {
  const auto it = items.find(key);
  EXPECT_NE(it, items.end()) << key;
  if (it == items.end()) return 0.0;
  double value = 0.0;
  const auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == it->second.data() + it->second.size()) << key << " = " << it->second;
  return value;
}

struct FormatKeys {
  LatticeFormat format;
  const char* k1;
  const char* angle;
  const char* edge1;
  const char* sextupole;
  double angleUnit;   // radians per written unit
  double gapFactor;   // written gap per gap
  double sextupoleFactor;
};

TEST(ExportPrecision, FinelySlicedBendsReadBackExactly) {
  const LatticeModel model = SlicedBendLattice();
  const Element& bend = model.definedElements[0];
  const Element& quad = model.definedElements[1];
  const Element& sext = model.definedElements[2];
  const FormatKeys formats[] = {
      {LatticeFormat::kTracy2, "K", "T", "T1", "K", kDegree, 1.0, 1.0},
      {LatticeFormat::kElegant, "k1", "angle", "e1", "K2", 1.0, 0.5, 2.0},
      {LatticeFormat::kMadX, "k1", "angle", "e1", "K2", 1.0, 0.5, 2.0},
      {LatticeFormat::kBmad, "k1", "angle", "e1", "K2", 1.0, 0.5, 2.0},
  };
  for (const FormatKeys& f : formats) {
    SCOPED_TRACE(static_cast<int>(f.format));
    const std::string text = GenerateLatticeText(model, f.format);
    const auto b = ItemsOf(text, "BS");
    EXPECT_EQ(Number(b, "L"), bend.length);
    EXPECT_EQ(Number(b, f.angle), bend.bend.angle / f.angleUnit);
    EXPECT_EQ(Number(b, f.edge1), bend.bend.edge1 / f.angleUnit);
    EXPECT_EQ(Number(b, f.k1), bend.bend.k);
    EXPECT_EQ(Number(b, f.format == LatticeFormat::kTracy2 ? "Gap" : "hgap"), bend.bend.gap * f.gapFactor);
    if (f.format != LatticeFormat::kTracy2) {
      EXPECT_EQ(Number(b, "fint"), bend.bend.k1in);
    }
    const auto q = ItemsOf(text, "QS");
    EXPECT_EQ(Number(q, "L"), quad.length);
    EXPECT_EQ(Number(q, f.k1), quad.quad.k);
    EXPECT_EQ(Number(ItemsOf(text, "SS"), f.sextupole), sext.sext.k * f.sextupoleFactor);
  }
}

TEST(ExportPrecision, StrictMadxReaderTakesTheExactValues) {
  const LatticeModel model = SlicedBendLattice();
  std::string text = GenerateLatticeText(model, LatticeFormat::kMadX);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const testing::MadxInput in = testing::ParseMadx(text);
  EXPECT_TRUE(in.errors.empty()) << (in.errors.empty() ? "" : in.errors.front());
  const testing::MadxElement& b = in.elements.at("bs");
  EXPECT_EQ(b.attributes.at("l"), 0.0494172857);
  EXPECT_EQ(b.attributes.at("angle"), model.definedElements[0].bend.angle);
  EXPECT_EQ(b.attributes.at("k1"), model.definedElements[0].bend.k);
  EXPECT_EQ(in.variables.at("dtor"), std::numbers::pi / 180.0);
  EXPECT_EQ(in.beamEnergy, model.glob.energy);
}

}  // namespace
}  // namespace zan
