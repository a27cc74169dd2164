// First stage of the expansion: the walk through the segment hierarchy that turns a segment
// into the flat sequence of element occurrences, each with its orientation.
#pragma once

#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

// Why a walk stopped; the numbers are the error codes the messages were designed around.
enum class TraversalError : int {
  kNone = 0,
  kUndefinedEntry = 1,     // a name that is neither a defined element nor a segment
  kTooManyPositions = 2,   // more than kMaxLatticeEntries positions
  kCircularReference = 3,  // a segment that contains itself, directly or through others
};

// Appends one LatticeEntry (name and orientation; the element index is left at -1) per element
// occurrence of model.segments[root] to model.lattice, in beam order. A repeated item is
// processed as often as its count says; an inverted item walks the referenced segment backwards,
// and two inversions cancel. Undefined and circular references are logged as lattice messages,
// once per repetition of the failing item; the walk stops before the next item after any error.
// The walk keeps its own stack, so the nesting depth is bounded by the segment count only.
TraversalError AppendSegmentPositions(LatticeModel& model, int root, MessageLog& log);

}  // namespace zan
