/*
 * Turns rms values into concrete offsets and rolls for girders, joints and lattice positions,
 * using one stream of cut Gaussian draws. Girder ends are drawn first, then moved onto shared
 * joints or neighbouring girders, and finally each mountable position adds its girder's offset to
 * its own error. The later steps read what the earlier ones left in Girder::misalignment, so their
 * order matters both for the geometry and for repeating a seed.
 */
#include "studies/orbit/orbit_misalignment.h"

#include <algorithm>
#include <cmath>

#include "numerics/random.h"

namespace zan {

namespace {

// Girder::misalignment holds dx start, dx end, dy start, dy end, roll.
constexpr int kDxStart = 0, kDxEnd = 1, kDyStart = 2, kDyEnd = 3, kRoll = 4;
constexpr int kJointSearch = 3;  // a closing girder looks this many girders ahead

// A girder with closing type 1 shares a joint with the first of the next three girders
// (cyclically) whose opening type is 1; the walk goes on from that girder and ends after
// wrapping round. A girder is never joined to itself.
std::vector<GirderJoint> FindJoints(const std::vector<Girder>& girders) {
  std::vector<GirderJoint> joints;
  const int count = static_cast<int>(girders.size());
  if (count < 2) return joints;
  // With 3 girders the reach is 2, so the cyclic search cannot come back to girder i itself.
  const int reach = std::min(kJointSearch, count - 1);
  int i = 0;
  while (i < count) {
    int partner = -1;
    if (girders[static_cast<size_t>(i)].typeEnd == 1) {
      for (int d = 1; d <= reach && partner < 0; ++d) {
        const int k = (i + d) % count;
        if (girders[static_cast<size_t>(k)].typeStart == 1) partner = k;
      }
    }
    if (partner < 0) {
      ++i;
      continue;
    }
    GirderJoint joint;
    joint.closing = i;
    joint.opening = partner;
    joint.s = (girders[static_cast<size_t>(i)].sEnd + girders[static_cast<size_t>(partner)].sStart) / 2.0;
    joints.push_back(joint);
    // With four girders of type 1 at both ends the joints are 0-1, 1-2, 2-3 and 3-0; partner 0 is
    // not beyond girder 3, so the walk ends there instead of circling for ever.
    if (partner <= i) break;  // wrapped round
    // Girders between i and its partner are passed over and close no joint of their own.
    i = partner;
  }
  return joints;
}

struct Support {
  double s = 0.0, dx = 0.0, dy = 0.0;
};

// Value at s of the line through two supports (the first one's values when they coincide).
double Interpolate(const Support& a, const Support& b, double Support::*value, double s) {
  if (b.s == a.s) return a.*value;
  // For example, supports at 0 m with 1 mm and at 4 m with 3 mm give 1.5 mm at 1 m.
  return a.*value + (b.*value - a.*value) * (s - a.s) / (b.s - a.s);
}

}  // namespace

// Outside the two ends the line is simply extended, which the chained girders use when their end
// lies beyond the neighbour. A girder of zero length returns its start value, as the slope would
// divide by zero.
double GirderOffsetAt(const Girder& g, int plane, double s) {
  const double start = g.misalignment[plane == 0 ? kDxStart : kDyStart];
  const double end = g.misalignment[plane == 0 ? kDxEnd : kDyEnd];
  if (g.sEnd == g.sStart) return start;
  return start + (end - start) * (s - g.sStart) / (g.sEnd - g.sStart);
}

std::vector<GirderJoint> GenerateMisalignments(LatticeModel& model, const MisalignmentInputs& in) {
  // A new generator for each call, so the same seed on the same lattice repeats the same errors.
  UniformRandom random(static_cast<std::uint64_t>(in.seed));
  return GenerateMisalignments(model, in, random);
}

std::vector<GirderJoint> GenerateMisalignments(LatticeModel& model, const MisalignmentInputs& in, UniformRandom& random) {
  const double cut = std::max(1.0, in.cut);
  // All errors come from this one stream: adding, dropping or moving a single G() changes every
  // later error of the same seed.
  const auto G = [&random, cut]() { return GaussCut(random, cut); };
  std::vector<Girder>& girders = model.girders;
  const int count = static_cast<int>(girders.size());

  // Five values are drawn for every girder, even for ends that a joint or a neighbour replaces
  // below, so the number of draws here depends only on the girder count.
  for (Girder& g : girders) {
    g.misalignment[kDxStart] = G() * in.girderDx;
    g.misalignment[kDyStart] = G() * in.girderDy;
    g.misalignment[kDxEnd] = G() * in.girderDx;
    g.misalignment[kDyEnd] = G() * in.girderDy;
    g.misalignment[kRoll] = G() * in.girderRoll;
  }

  std::vector<GirderJoint> joints = FindJoints(girders);
  for (GirderJoint& j : joints) {
    j.dx = G() * in.girderDx;
    j.dy = G() * in.girderDy;
  }

  // The supports of each girder: a joint (with the play of this girder on it) or its own ends.
  double length = 0.0;
  // The lattice length is needed for joints that span the end of the ring.
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e >= 0 && e < static_cast<int>(model.latticeElements.size())) {
      length += model.latticeElements[static_cast<size_t>(e)].length;
    }
  }
  // Half the gap between the two girder ends of a joint, measured round the ring.
  const auto halfGap = [&girders, length](const GirderJoint& j) {
    double gap = girders[static_cast<size_t>(j.opening)].sStart - girders[static_cast<size_t>(j.closing)].sEnd;
    // In a 100 m ring, a girder ending at 98 m and one starting at 2 m give -96 m, corrected to 4
    // m, so half the gap is 2 m.
    if (gap < 0.0) gap += length;
    return gap / 2.0;
  };
  for (int k = 0; k < count; ++k) {
    Girder& g = girders[static_cast<size_t>(k)];
    const auto startJoint = std::find_if(joints.begin(), joints.end(), [k](const GirderJoint& j) { return j.opening == k; });
    const auto endJoint = std::find_if(joints.begin(), joints.end(), [k](const GirderJoint& j) { return j.closing == k; });
    Support start{g.sStart, g.misalignment[kDxStart], g.misalignment[kDyStart]};
    Support end{g.sEnd, g.misalignment[kDxEnd], g.misalignment[kDyEnd]};
    if (startJoint != joints.end()) {
      // Measured from the girder's own end and not taken from the joint's `s`, so the support
      // stays next to the girder even across the ring end, where it may become negative.
      start.s = g.sStart - halfGap(*startJoint);
      // Both girders share the joint's offset, but each draws its own play on it.
      start.dx = startJoint->dx + G() * in.jointDx;
      start.dy = startJoint->dy + G() * in.jointDy;
    }
    if (endJoint != joints.end()) {
      end.s = g.sEnd + halfGap(*endJoint);
      end.dx = endJoint->dx + G() * in.jointDx;
      end.dy = endJoint->dy + G() * in.jointDy;
    }
    // `start` and `end` are copies, so these four writes do not disturb each other. Without a
    // joint the girder's drawn end values come out unchanged.
    g.misalignment[kDxStart] = Interpolate(start, end, &Support::dx, g.sStart);
    g.misalignment[kDxEnd] = Interpolate(start, end, &Support::dx, g.sEnd);
    g.misalignment[kDyStart] = Interpolate(start, end, &Support::dy, g.sStart);
    g.misalignment[kDyEnd] = Interpolate(start, end, &Support::dy, g.sEnd);
  }

  // Chained girders: an end of type 2 or more rests on the neighbouring girder.
  const double fx = in.elementDx * in.elementOnGirder, fy = in.elementDy * in.elementOnGirder;
  // Runs upwards, so the previous girder already has its final ends, while the following one still
  // has those of the joint step.
  for (int k = 1; k < count; ++k) {
    Girder& g = girders[static_cast<size_t>(k)];
    if (g.typeStart >= 2) {
      const Girder& previous = girders[static_cast<size_t>(k - 1)];
      g.misalignment[kDxStart] = GirderOffsetAt(previous, 0, g.sStart) + G() * fx;
      g.misalignment[kDyStart] = GirderOffsetAt(previous, 1, g.sStart) + G() * fy;
    }
    if (g.typeEnd >= 2 && k + 1 < count) {
      const Girder& following = girders[static_cast<size_t>(k + 1)];
      g.misalignment[kDxEnd] = GirderOffsetAt(following, 0, g.sEnd) + G() * fx;
      g.misalignment[kDyEnd] = GirderOffsetAt(following, 1, g.sEnd) + G() * fy;
    }
  }

  for (int j = 1; j <= model.LatticeCount(); ++j) {
    LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    // Cleared before the test below, so a position that is not mountable also loses an earlier
    // misalignment.
    entry.dx = entry.dy = entry.roll = 0.0;
    if (!entry.mountable) continue;
    ElementErrors rms{in.elementDx, in.elementDy, in.elementRoll};
    const int e = entry.element;
    if (e >= 0 && e < static_cast<int>(model.latticeElements.size())) {
      const auto own = in.byKind.find(model.latticeElements[static_cast<size_t>(e)].kind);
      // Replaces all three rms values, not just those that are set. Zeros are still drawn for,
      // which keeps the stream in step.
      if (own != in.byKind.end()) rms = own->second;
    }
    entry.dx = G() * rms.dx;
    entry.dy = G() * rms.dy;
    entry.roll = G() * rms.roll;
    if (entry.girder >= 0 && entry.girder < count) {
      const Girder& g = girders[static_cast<size_t>(entry.girder)];
      // On a girder chained at both ends the element's own error is dropped and it follows the
      // girder exactly. Otherwise, with a factor of 0.5, a draw of 0.1 mm on a girder offset of
      // 0.3 mm gives 0.35 mm.
      const double factor = g.typeStart >= 2 && g.typeEnd >= 2 ? 0.0 : in.elementOnGirder;
      entry.dx = entry.dx * factor + GirderOffsetAt(g, 0, entry.s);
      entry.dy = entry.dy * factor + GirderOffsetAt(g, 1, entry.s);
      entry.roll = entry.roll * factor + g.misalignment[kRoll];
    }
  }

  // Done after the draws, so the other positions get the same errors whether or not monitors are
  // included. This also removes the share that came from the girder.
  if (!in.includeMonitors) {
    for (int j = 1; j <= model.LatticeCount(); ++j) {
      LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
      const int e = entry.element;
      if (e >= 0 && e < static_cast<int>(model.latticeElements.size()) &&
          model.latticeElements[static_cast<size_t>(e)].kind == kMonitor) {
        entry.dx = entry.dy = entry.roll = 0.0;
      }
    }
  }
  return joints;
}

}  // namespace zan
