// Reversed beam lines in the exports. ZAN traverses a reversed element backwards, exchanging
// its entrance and exit; the target codes reverse only the order of the elements of a line.
// A bend whose two ends differ (edge angles or fringe integrals) therefore gets a mirrored copy
// "I_" + name, and every segment that contains such a bend, directly or through other
// segments, gets a reversed copy "I_" + name written with the mirrored pieces.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

inline constexpr std::string_view kInvertedPrefix = "I_";

// A Bending or Combined element whose entrance and exit differ (T1 != T2 or K1IN != K1EX).
bool IsAsymmetricBend(const Element& element);

// The copy of a bend seen from the other end: named "I_" + name, with entrance and exit
// values exchanged (edge angles, first and second fringe integrals, and their expressions).
Element MirroredBend(const Element& bend);

// The names that get "I_" copies, in the order they are added.
class InversionList {
 public:
  void AddBend(const std::string& name);
  void AddSegment(const std::string& name);
  bool Contains(std::string_view name) const { return names_.find(name) != names_.end(); }

  // Asymmetric bends: Bending before Combined, each in definition order (the order in which
  // the elements are written).
  const std::vector<std::string>& Bends() const { return bends_; }
  // Segments containing a listed bend or segment, in the order they were added.
  const std::vector<std::string>& Segments() const { return segments_; }

 private:
  std::vector<std::string> bends_;
  std::vector<std::string> segments_;
  std::set<std::string, std::less<>> names_;
};

// A list holding the asymmetric bends of the definitions.
InversionList ListAsymmetricBends(const LatticeModel& model);

// Adds to `list` every segment that contains an item whose name is listed, in file order;
// a segment added this way can make another segment qualify, before or after it in the file,
// so passes repeat until no segment is added.
void AddSegmentsToInvert(const LatticeModel& model, InversionList& list);

}  // namespace zan
