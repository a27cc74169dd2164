#include "core/files/export_inversion.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace zan {

bool IsAsymmetricBend(const Element& e) {
  if (e.kind == kBending) return e.bend.edge1 != e.bend.edge2 || e.bend.k1in != e.bend.k1ex;
  if (e.kind == kCombined) {
    return e.combined.edge1 != e.combined.edge2 || e.combined.k1in != e.combined.k1ex;
  }
  return false;
}

Element MirroredBend(const Element& bend) {
  Element copy = bend;
  copy.name = std::string(kInvertedPrefix) + bend.name;
  if (copy.kind == kBending) {
    BendingParams& b = copy.bend;
    std::swap(b.edge1, b.edge2);
    std::swap(b.edge1Expr, b.edge2Expr);
    std::swap(b.k1in, b.k1ex);
    std::swap(b.k2in, b.k2ex);
  } else if (copy.kind == kCombined) {
    CombinedParams& c = copy.combined;
    std::swap(c.edge1, c.edge2);
    std::swap(c.edge1Expr, c.edge2Expr);
    std::swap(c.k1in, c.k1ex);
  }
  return copy;
}

void InversionList::AddBend(const std::string& name) {
  bends_.push_back(name);
  names_.insert(name);
}

void InversionList::AddSegment(const std::string& name) {
  segments_.push_back(name);
  names_.insert(name);
}

InversionList ListAsymmetricBends(const LatticeModel& model) {
  InversionList list;
  for (int kind : {kBending, kCombined}) {
    for (const Element& e : model.definedElements) {
      if (e.kind == kind && IsAsymmetricBend(e)) list.AddBend(e.name);
    }
  }
  return list;
}

void AddSegmentsToInvert(const LatticeModel& model, InversionList& list) {
  // Passes over the segments in file order, each adding every segment that contains a listed
  // name, until a pass adds none. Only the segments that refer to a name added since they were
  // last looked at can change: they are looked at again, later in the same pass when they
  // follow the added segment, in the next pass when they precede it.
  const std::vector<Segment>& segments = model.segments;
  std::map<std::string_view, std::vector<size_t>> referrers;  // item name -> segments using it
  for (size_t i = 0; i < segments.size(); ++i) {
    for (const SegmentItem& item : segments[i].items) referrers[item.name].push_back(i);
  }
  std::set<size_t> pass;
  for (size_t i = 0; i < segments.size(); ++i) pass.insert(i);
  while (!pass.empty()) {
    std::set<size_t> next;
    while (!pass.empty()) {
      const size_t i = *pass.begin();
      pass.erase(pass.begin());
      const Segment& segment = segments[i];
      if (list.Contains(segment.name)) continue;
      const bool containsListed =
          std::any_of(segment.items.begin(), segment.items.end(),
                      [&](const SegmentItem& item) { return list.Contains(item.name); });
      if (!containsListed) continue;
      list.AddSegment(segment.name);
      const auto users = referrers.find(segment.name);
      if (users == referrers.end()) continue;
      for (size_t user : users->second) (user > i ? pass : next).insert(user);
    }
    pass = std::move(next);
  }
}

}  // namespace zan
