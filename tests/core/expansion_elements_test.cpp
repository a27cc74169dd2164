// The working element table the expansion builds: copies of the used definitions, and one
// element per occurrence of the monitors and correctors named MON, CH and CV; and the same for
// monitors and correctors of any name that share an element, as the orbit study asks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/expansion/expansion_elements.h"
#include "tests/core/expansion_test_util.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

std::vector<std::string> Names(const std::vector<Element>& elements) {
  std::vector<std::string> names;
  for (const Element& e : elements) names.push_back(e.name);
  return names;
}

AllocationEntry Device(std::string name) {
  AllocationEntry entry;
  entry.device = std::move(name);
  return entry;
}

TEST(ExpandLattice, CopiesTheUsedDefinitionsInDefinitionOrder) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  Element& q = b.Add("Q", kQuadrupole, 0.3);
  q.quad.k = 1.7;
  q.quad.kExpr = MakeExpr("KQ");
  q.allocation = {Device("QPS1")};
  b.AddBend("B", 2.0, 10.0);
  b.Add("UNUSED", kQuadrupole, 0.3);
  b.Add("D", kKicker, 0.5);  // a duplicate name: copied as well, but positions use the first
  b.AddSegment("R", {"B", "Q", "-D", "B"});
  ASSERT_TRUE(Expand(b.model).valid);

  const LatticeModel& m = b.model;
  EXPECT_EQ(Names(m.latticeElements), (std::vector<std::string>{"D", "Q", "B", "D"}));
  EXPECT_EQ(m.latticeElements[3].kind, kKicker);
  const std::vector<int> elementOfPosition = {m.lattice[1].element, m.lattice[2].element,
                                              m.lattice[3].element, m.lattice[4].element};
  EXPECT_EQ(elementOfPosition, (std::vector<int>{2, 1, 0, 2}));
  const Element& copy = m.latticeElements[1];
  EXPECT_EQ(copy.quad.k, 1.7);
  EXPECT_EQ(copy.quad.kExpr, m.definedElements[1].quad.kExpr);  // the same expression object
  ASSERT_EQ(copy.allocation.size(), 1u);
  EXPECT_EQ(copy.allocation[0].device, "QPS1");
  EXPECT_FALSE(copy.instance);
}

// Working copies are rebuilt from the definitions: uncommitted changes are gone.
TEST(ExpandLattice, ReexpansionDiscardsWorkingCopyChanges) {
  LatticeBuilder b;
  b.Add("Q", kQuadrupole, 0.3).quad.k = 1.0;
  b.AddSegment("R", {"Q"});
  ASSERT_TRUE(Expand(b.model).valid);
  b.model.latticeElements[0].quad.k = 2.0;
  ASSERT_TRUE(Expand(b.model).valid);
  EXPECT_EQ(b.model.latticeElements[0].quad.k, 1.0);
}

TEST(ExpandLattice, InstanceNames) {
  struct Definition {
    std::string name;
    int kind;
  };
  struct Case {
    const char* label;
    std::vector<Definition> definitions;  // besides the drift D
    std::vector<std::string> monDevices;  // allocation list of the element MON
    std::vector<std::string> items;
    std::string positions;
  };
  const std::vector<Definition> monitorAndCorrectors = {
      {"MON", kMonitor}, {"CH", kHCorrector}, {"CV", kVCorrector}};
  const Case cases[] = {
      {"numbered in lattice order",
       monitorAndCorrectors,
       {},
       {"MON", "D", "MON", "D", "-MON"},
       "MON001 D MON002 D -MON003"},
      {"defined names are skipped",
       {{"MON", kMonitor}, {"MON002", kMarker}},
       {},
       {"3*MON"},
       "MON001 MON003 MON004"},
      {"allocation device names first",
       monitorAndCorrectors,
       {"BPM-A", "BPM-B"},
       {"3*MON"},
       "BPM-A BPM-B MON001"},
      {"device names are cut to 15 characters",
       monitorAndCorrectors,
       {"ABCDEFGHIJKLMNOPQRST"},
       {"MON"},
       "ABCDEFGHIJKLMNO"},
      {"each prefix counts for itself",
       monitorAndCorrectors,
       {},
       {"CH", "CV", "MON", "CH", "D", "CV"},
       "CH001 CV001 MON001 CH002 D CV002"},
      {"only the exact names", {{"MONX", kMonitor}, {"CH1", kHCorrector}}, {}, {"MONX", "CH1"}, "MONX CH1"},
      {"only the kinds that go with the names",
       {{"MON", kMarker}, {"CH", kVCorrector}, {"CV", kHCorrector}},
       {},
       {"MON", "CH", "CV"},
       "MON CH CV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LatticeBuilder b;
    b.Add("D", kDrift, 1.0);
    for (const Definition& d : c.definitions) b.Add(d.name, d.kind);
    if (const int mon = ElementIndex(b.model.definedElements, "MON"); mon >= 0) {
      for (const std::string& device : c.monDevices) {
        b.model.definedElements[static_cast<size_t>(mon)].allocation.push_back(Device(device));
      }
    }
    b.AddSegment("R", c.items);
    const ExpansionOutcome result = Expand(b.model);
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(Positions(b.model), c.positions);
    // Every position refers to an element of its own name.
    for (int p = 1; p <= b.model.LatticeCount(); ++p) {
      const LatticeEntry& position = b.model.lattice[static_cast<size_t>(p)];
      EXPECT_EQ(b.model.latticeElements[static_cast<size_t>(position.element)].name, position.name);
    }
  }
}

TEST(ExpandLattice, InstancesAreCopiesWithoutAllocation) {
  LatticeBuilder b;
  Element& mon = b.Add("MON", kMonitor);
  mon.apertureX = 12.0;
  mon.allocation = {Device("BPM-A")};
  b.Add("D", kDrift, 1.0);
  b.AddSegment("R", {"MON", "D", "MON"});
  ASSERT_TRUE(Expand(b.model).valid);
  const std::vector<Element>& elements = b.model.latticeElements;
  ASSERT_EQ(Names(elements), (std::vector<std::string>{"MON", "D", "BPM-A", "MON001"}));
  EXPECT_FALSE(elements[0].instance);  // the copy of the definition stays, unused
  EXPECT_EQ(elements[0].allocation.size(), 1u);
  for (size_t i : {2u, 3u}) {
    EXPECT_TRUE(elements[i].instance);
    EXPECT_TRUE(elements[i].allocation.empty());
    EXPECT_EQ(elements[i].kind, kMonitor);
    EXPECT_EQ(elements[i].apertureX, 12.0);
  }
  EXPECT_EQ(b.model.lattice[1].element, 2);
  EXPECT_EQ(b.model.lattice[3].element, 3);
}

// The used definitions and the instances of MON, CH and CV share the element table; it has room
// for kMaxElements entries, the copy of MON included.
TEST(ExpandLattice, LatticeElementLimit) {
  // `drifts` definitions used once each, MON and 999 instances of it.
  auto build = [](int drifts) {
    LatticeBuilder b;
    std::vector<std::string> items;
    for (int i = 0; i < drifts; ++i) {
      items.push_back("D" + std::to_string(i));
      b.Add(items.back(), kDrift, 0.1);
    }
    b.Add("MON", kMonitor);
    b.AddSegment("C", {"111*MON"});
    items.push_back("9*C");
    b.AddSegment("R", items);
    return std::move(b.model);
  };
  const int fillingDrifts = kMaxElements - 1000;
  LatticeModel fits = build(fillingDrifts);
  const ExpansionOutcome atLimit = Expand(fits);
  EXPECT_TRUE(atLimit.valid);
  EXPECT_TRUE(atLimit.messages.empty());
  EXPECT_EQ(fits.latticeElements.size(), static_cast<size_t>(kMaxElements));
  EXPECT_EQ(fits.latticeElements.back().name, "MON999");

  LatticeModel over = build(fillingDrifts + 1);
  const ExpansionOutcome beyond = Expand(over);
  EXPECT_FALSE(beyond.valid);
  EXPECT_EQ(beyond.messages,
            (std::vector<std::string>{
                "LATTICE ERROR > too many lattice elements (max.20000) including the instances of MON, "
                "CH and CV!",
                "Lattice expansion failed."}));
  EXPECT_EQ(over.LatticeCount(), 0);
  EXPECT_TRUE(over.latticeElements.empty());
}

// With MON001..MON499 defined, 501 three-digit names are left (MON500..MON999, MON000). The
// counter wraps after MON999; no instance may take a name twice.
TEST(ExpandLattice, InstanceNamesStayUniqueWhenTheNumbersWrap) {
  auto build = [](int occurrences) {
    LatticeBuilder b;
    b.Add("MON", kMonitor);
    for (int i = 1; i <= 499; ++i) {
      const std::string digits = std::to_string(1000 + i).substr(1);
      b.Add("MON" + digits, kMarker);
    }
    b.AddSegment("R", {std::to_string(occurrences) + "*MON"});
    return b.model;
  };
  LatticeModel all = build(501);
  ASSERT_TRUE(Expand(all).valid);
  std::set<std::string> names;
  for (const Element& e : all.latticeElements) names.insert(e.name);
  EXPECT_EQ(names.size(), all.latticeElements.size());
  EXPECT_EQ(all.latticeElements[1].name, "MON500");
  EXPECT_EQ(all.latticeElements.back().name, "MON000");

  LatticeModel tooMany = build(502);
  const ExpansionOutcome result = Expand(tooMany);
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"LATTICE ERROR > no free name left for another instance of MON",
                                      "Lattice expansion failed."}));
}

TEST(ExpandLattice, FlagsDescribeTheCurrentLattice) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  b.Add("K", kKicker, 0.2);
  b.Add("BPM", kMonitor);
  b.AddSegment("WITH", {"D", "K", "BPM"}, 12);
  b.AddSegment("WITHOUT", {"D"}, 3);
  b.model.flags.periodicFound = true;
  b.model.activeSegment = "WITH";
  ASSERT_TRUE(Expand(b.model).valid);
  EXPECT_TRUE(b.model.flags.hasKickers);
  EXPECT_TRUE(b.model.flags.hasMonitors);
  EXPECT_TRUE(b.model.flags.latticeValid);
  EXPECT_FALSE(b.model.flags.periodicFound);
  EXPECT_EQ(b.model.glob.periods, 12);

  b.model.activeSegment = "WITHOUT";
  ASSERT_TRUE(Expand(b.model).valid);
  EXPECT_FALSE(b.model.flags.hasKickers);
  EXPECT_FALSE(b.model.flags.hasMonitors);
  EXPECT_EQ(b.model.glob.periods, 3);
}

}  // namespace
}  // namespace zan

namespace zan {
namespace {

// Monitors and correctors of any name whose element several positions share get an element per
// position (for the orbit correction); single positions and other kinds stay as they are.
TEST(SeparateSharedDevices, NamesLikeTheInstancesOfMonChAndCv) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  Element& bpm = b.Add("BPM", kMonitor);
  bpm.allocation = {Device("BPM-A")};
  b.Add("HC", kHCorrector).corrector.kick = 1e-4;
  b.Add("VERTICALCORR123", kVCorrector);
  b.Add("HC002", kMarker);
  b.Add("ONE", kHCorrector);
  b.Add("MON", kMonitor);
  b.AddSegment("R", {"BPM", "HC", "D", "BPM", "HC", "VERTICALCORR123", "D", "-HC", "VERTICALCORR123", "ONE", "2*MON"});
  ASSERT_TRUE(Expand(b.model).valid);
  const size_t before = b.model.latticeElements.size();
  std::string error;
  EXPECT_EQ(SeparateSharedDevices(b.model, error), 7);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(Positions(b.model),
            "BPM-A HC001 D BPM001 HC003 VERTICALCORR001 D -HC004 VERTICALCORR002 ONE MON001 MON002");
  EXPECT_EQ(b.model.latticeElements.size(), before + 7);
  for (int p = 1; p <= b.model.LatticeCount(); ++p) {
    const LatticeEntry& position = b.model.lattice[static_cast<size_t>(p)];
    const Element& element = b.model.latticeElements[static_cast<size_t>(position.element)];
    EXPECT_EQ(element.name, position.name);
    if (position.name.rfind("HC", 0) == 0) {
      EXPECT_EQ(element.corrector.kick, 1e-4);
    }
  }
  EXPECT_EQ(SeparateSharedDevices(b.model, error), 0);  // nothing shared any more
}

TEST(SeparateSharedDevices, ATableThatWouldOverflowStaysUnchanged) {
  LatticeBuilder b;
  b.Add("BPM", kMonitor);
  b.AddSegment("R", {std::to_string(kMaxElements) + "*BPM"});
  ASSERT_TRUE(Expand(b.model).valid);
  const LatticeModel expanded = b.model;
  std::string error;
  EXPECT_EQ(SeparateSharedDevices(b.model, error), -1);
  // The three-digit numbered names (BPM000 .. BPM999) run out before the element table does.
  EXPECT_EQ(error, "no free name left for another instance of BPM");
  EXPECT_EQ(Positions(b.model), Positions(expanded));
  EXPECT_EQ(b.model.latticeElements.size(), expanded.latticeElements.size());
}

}  // namespace
}  // namespace zan
