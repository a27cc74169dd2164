// The walk through the segment hierarchy: which segment, which positions in which order and
// orientation, and how undefined names, circular references and the position limit end it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "tests/core/expansion_test_util.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// Items are in written form, as in "-3*B": an optional minus sign for the inverted direction, an
// optional repetition count with a star, then the name.
struct SegmentSpec {
  std::string name;
  std::vector<std::string> items;
};

// Drifts A, B, D, Q, Q1, D1 and the given segments in order; names other than these are
// segment references.
LatticeModel Build(const std::vector<SegmentSpec>& segments, std::string active = " ") {
  LatticeBuilder b;
  // The order counts: ElementReferenceToADeletedElement removes B by its index 1.
  for (const char* name : {"A", "B", "D", "Q", "Q1", "D1"}) b.Add(name, kDrift, 1.0);
  for (const SegmentSpec& s : segments) b.AddSegment(s.name, s.items);
  // The default, a single blank, means that no segment is chosen; the walk then starts at the last
  // one.
  b.model.activeSegment = std::move(active);
  // The model is a member of a local object, so without the explicit move it would be copied.
  return std::move(b.model);
}

// Positions are compared as one string with a blank between names and a minus sign before each
// inverted element. `chosen` is the active segment after the expansion, which writes back the name
// of the segment it really used.
TEST(ExpandLattice, PositionsInBeamOrder) {
  struct Case {
    const char* label;
    std::vector<SegmentSpec> segments;
    std::string active;
    std::string positions;
    std::string chosen;
  };
  // Inverting a segment reverses its order and flips each sign. In the nested case S is A -B A -B
  // Q when walked forwards, so -S gives -Q B -A B -A.
  const Case cases[] = {
      {"no choice takes the last segment", {{"A1", {"A"}}, {"B1", {"B"}}}, " ", "B", "B1"},
      {"the chosen segment", {{"A1", {"A"}}, {"B1", {"B"}}}, "A1", "A", "A1"},
      {"an unknown choice takes the last", {{"A1", {"A"}}, {"B1", {"B"}}}, "NONE", "B", "B1"},
      {"repeated segment", {{"C", {"Q1", "-D1"}}, {"R", {"2*C"}}}, " ", "Q1 -D1 Q1 -D1", "R"},
      {"inverted segment: inverted twice is forward",
       {{"C", {"A", "B", "-D"}}, {"R", {"-C"}}},
       " ",
       "D -B -A",
       "R"},
      {"inverted nesting with repetitions",
       {{"T", {"A", "-B"}}, {"S", {"2*T", "Q"}}, {"R", {"-S"}}},
       " ",
       "-Q B -A B -A",
       "R"},
      {"inverted repeated element", {{"R", {"A", "-3*B", "D"}}}, " ", "A -B -B -B D", "R"},
      {"a segment may use segments defined after it", {{"R", {"C", "C"}}, {"C", {"A"}}}, "R", "A A", "R"},
      {"repetition count 0 gives nothing", {{"R", {"0*A", "B"}}}, " ", "B", "R"},
      {"an empty segment gives nothing", {{"E", {}}, {"R", {"A", "3*E", "-E", "B"}}}, " ", "A B", "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LatticeModel model = Build(c.segments, c.active);
    const ExpansionOutcome result = Expand(model);
    // Also holds for the unknown choice: falling back to the last segment is not reported.
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.valid);
    EXPECT_EQ(Positions(model), c.positions);
    EXPECT_EQ(model.activeSegment, c.chosen);
  }
}

TEST(ExpandLattice, FailuresReportAndLeaveAnEmptyLattice) {
  const std::string failed = "Lattice expansion failed.";
  struct Case {
    const char* label;
    std::vector<SegmentSpec> segments;
    std::vector<std::string> messages;
  };
  // Each walk starts at the last segment listed. From TOP it runs through A1, B1 and C1 back to
  // A1, and the message names only the circle, without TOP. A repeated faulty item reports once
  // per repetition: 2*Y inside X gives two messages. A fault inside a repeated segment ends the
  // walk on the first pass, so 3*C gives one.
  const Case cases[] = {
      {"segment containing itself",
       {{"X", {"A", "X"}}},
       {"LATTICE ERROR > circular reference for segments  X -> X", failed}},
      {"circle through several levels",
       {{"A1", {"A", "B1"}}, {"B1", {"C1"}}, {"C1", {"D", "A1"}}, {"TOP", {"Q", "A1"}}},
       {"LATTICE ERROR > circular reference for segments  A1 -> B1 -> C1", failed}},
      {"undefined name",
       {{"S", {"A", "NOWHERE", "B"}}},
       {"LATTICE ERROR > undefinded entry NOWHERE in segment S", failed}},
      {"undefined name repeated: one message per repetition",
       {{"S", {"3*NOWHERE", "B"}}},
       {"LATTICE ERROR > undefinded entry NOWHERE in segment S",
        "LATTICE ERROR > undefinded entry NOWHERE in segment S",
        "LATTICE ERROR > undefinded entry NOWHERE in segment S", failed}},
      {"circle referenced twice: one message per repetition",
       {{"X", {"2*Y"}}, {"Y", {"X"}}},
       {"LATTICE ERROR > circular reference for segments  Y -> X",
        "LATTICE ERROR > circular reference for segments  Y -> X", failed}},
      {"an error inside a repeated segment stops the walk",
       {{"C", {"A", "NOWHERE"}}, {"R", {"3*C", "B"}}},
       {"LATTICE ERROR > undefinded entry NOWHERE in segment C", failed}},
      {"empty item name", {{"S", {"A", ""}}}, {"LATTICE ERROR > undefinded entry  in segment S", failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LatticeModel model = Build(c.segments);
    const ExpansionOutcome result = Expand(model);
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_FALSE(result.valid);
    // The flag, the positions and the element table must all be reset, as other code may look at
    // just one of them.
    EXPECT_FALSE(model.flags.latticeValid);
    EXPECT_EQ(model.LatticeCount(), 0);
    EXPECT_TRUE(model.latticeElements.empty());
  }
}

TEST(ExpandLattice, NoSegments) {
  LatticeModel model = Build({});
  const ExpansionOutcome result = Expand(model);
  // Here the single message stands alone, without the closing "Lattice expansion failed." of the
  // other failures.
  EXPECT_EQ(result.messages,
            std::vector<std::string>{"LATTICE ERROR > there are no segments to build a lattice !"});
  EXPECT_FALSE(result.valid);
}

// A failed or impossible expansion must not leave the previous lattice looking valid.
TEST(ExpandLattice, FailureDiscardsThePreviousLattice) {
  LatticeModel model = Build({{"R", {"A", "B"}}});
  // The first expansion has to succeed, otherwise the empty lattice below would prove nothing
  // about discarding.
  ASSERT_TRUE(Expand(model).valid);
  // Appended to the segment directly, so the item refers to a name that neither an element nor a
  // segment has.
  model.segments.front().items.push_back(SegmentItem{.name = "NOWHERE"});
  EXPECT_FALSE(Expand(model).valid);
  EXPECT_EQ(model.LatticeCount(), 0);
  model.segments.clear();
  EXPECT_FALSE(Expand(model).valid);
  EXPECT_EQ(model.LatticeCount(), 0);
  EXPECT_TRUE(model.latticeElements.empty());
}

// An element reference whose element was deleted after the segment was read is undefined.
TEST(ExpandLattice, ElementReferenceToADeletedElement) {
  LatticeModel model = Build({{"R", {"A", "B"}}});
  // D moves up to index 1, the former place of B. An expansion relying on a remembered index would
  // put D there without complaint; the expected message shows that B is noticed as gone.
  model.definedElements.erase(model.definedElements.begin() + 1);  // B
  const ExpansionOutcome result = Expand(model);
  EXPECT_EQ(result.messages, (std::vector<std::string>{"LATTICE ERROR > undefinded entry B in segment R",
                                                       "Lattice expansion failed."}));
}

TEST(ExpandLattice, PositionLimit) {
  // The limit is spelled out in the text, so this string has to change together with
  // kMaxLatticeEntries.
  const std::vector<std::string> tooMany = {
      "LATTICE ERROR > too many elements (max.100000) OR circular segment reference!",
      "Lattice expansion failed."};
  // 10 x 100 x 100 positions exactly fill the lattice; one more is refused.
  LatticeModel full = Build({{"C", {"100*A"}}, {"E", {"100*C"}}, {"R", {"10*E"}}});
  const ExpansionOutcome atLimit = Expand(full);
  EXPECT_TRUE(atLimit.valid);
  EXPECT_TRUE(atLimit.messages.empty());
  EXPECT_EQ(full.LatticeCount(), kMaxLatticeEntries);

  // The extra B is position 100001 and comes last, so the limit is hit only after all the others
  // were placed. Even then nothing is kept: the lattice ends up empty, not cut off at the limit.
  LatticeModel over = Build({{"C", {"100*A"}}, {"E", {"100*C"}}, {"R", {"10*E", "B"}}});
  const ExpansionOutcome beyond = Expand(over);
  EXPECT_FALSE(beyond.valid);
  EXPECT_EQ(beyond.messages, tooMany);
  EXPECT_EQ(over.LatticeCount(), 0);
}

// Segment names S0 ... S(n-1).
std::vector<std::string> ChainNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("S" + std::to_string(i));
  return names;
}

// S0 contains S1 inverted, which contains S2 inverted, ... : as deep as the segment table
// allows. Segment Si = (Qi, -S(i+1)) is walked forwards for even i and backwards for odd i, so
// the even Qi come first in ascending order, then the odd ones, reversed, in descending order.
TEST(ExpandLattice, DeepChainOfInvertedSegments) {
  LatticeBuilder b;
  const std::vector<std::string> names = ChainNames(kMaxSegments);
  for (int i = 0; i < kMaxSegments; ++i) b.Add("Q" + std::to_string(i), kQuadrupole, 0.1);
  // Stops one short, because the last segment has no successor to refer to; it is added after the
  // loop with its quadrupole alone.
  for (int i = 0; i + 1 < kMaxSegments; ++i) {
    b.AddSegment(names[static_cast<size_t>(i)],
                 {"Q" + std::to_string(i), "-" + names[static_cast<size_t>(i) + 1]});
  }
  b.AddSegment(names.back(), {"Q" + std::to_string(kMaxSegments - 1)});
  // Needed because without a choice the walk would start at the last segment, which holds a single
  // quadrupole.
  b.model.activeSegment = "S0";
  std::string expected;
  // With four segments the result would be Q0 Q2 -Q3 -Q1: S1 is walked backwards, so everything
  // nested in it comes before its own -Q1. The second loop starts at kMaxSegments - 1 and steps by
  // two, so it meets the odd numbers only if kMaxSegments is even. It leaves out the blank after
  // -Q1, the last name.
  for (int i = 0; i < kMaxSegments; i += 2) expected += "Q" + std::to_string(i) + " ";
  for (int i = kMaxSegments - 1; i > 0; i -= 2) expected += "-Q" + std::to_string(i) + (i > 1 ? " " : "");
  const ExpansionOutcome result = Expand(b.model);
  EXPECT_TRUE(result.valid);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(Positions(b.model), expected);
}

TEST(ExpandLattice, CircleThroughTheWholeChain) {
  LatticeBuilder b;
  b.Add("Q", kQuadrupole, 0.1);
  const std::vector<std::string> names = ChainNames(kMaxSegments);
  // The modulo makes the last segment refer to S0, which closes the circle.
  for (size_t i = 0; i < names.size(); ++i) b.AddSegment(names[i], {"Q", names[(i + 1) % names.size()]});
  b.model.activeSegment = "S0";
  // The message names each segment of the circle once, from S0 to the last; S0 is not repeated at
  // the end.
  std::string chain;
  for (size_t i = 0; i + 1 < names.size(); ++i) chain += names[i] + " -> ";
  chain += names.back();
  const ExpansionOutcome result = Expand(b.model);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"LATTICE ERROR > circular reference for segments  " + chain,
                                      "Lattice expansion failed."}));
}

// Many repetitions of segments without positions: the walk must not visit them all
// (255^2 per level over 20 levels), nor lose the positions around them.
TEST(ExpandLattice, DeepTreeOfEmptySegmentsEnds) {
  LatticeBuilder b;
  b.Add("Q", kQuadrupole, 0.1);
  // The only segment at the bottom has no items, so no level above it can yield a position either.
  b.AddSegment("E0", {});
  constexpr int kLevels = 20;
  for (int i = 1; i <= kLevels; ++i) {
    const std::string below = "255*E" + std::to_string(i - 1);
    // Each level refers to the one below 255 + 255 = 510 times. Walking every repetition would
    // enter E0 510^20 times from E20 alone, so the test finishes only if repetitions of segments
    // without positions are skipped.
    b.AddSegment("E" + std::to_string(i), {below, below});
  }
  // The empty tree is used both forwards and inverted, between two quadrupoles that must both
  // survive. R is added last, so the walk starts here without an explicit choice.
  b.AddSegment("R", {"Q", "E20", "-E20", "Q"});
  const ExpansionOutcome result = Expand(b.model);
  EXPECT_TRUE(result.valid);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(Positions(b.model), "Q Q");
}

}  // namespace
}  // namespace zan
