#include "core/expansion/expansion_traversal.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zan {
namespace {

// One segment being walked. In the walker's stack, the frames below the innermost one are the
// ancestors of the segment being walked.
struct Frame {
  int segment = 0;
  bool inverted = false;        // walked from the last item to the first
  size_t started = 0;           // items begun so far
  size_t item = 0;              // index of the item being repeated
  int repeatsLeft = 0;          // repetitions of that item still to do
  size_t positionsAtStart = 0;  // lattice size when the walk of this segment began
};

class SegmentWalker {
 public:
  SegmentWalker(LatticeModel& model, MessageLog& log) : model_(model), log_(log) {
    for (size_t i = 0; i < model.segments.size(); ++i) {
      segmentIndex_.emplace(model.segments[i].name, static_cast<int>(i));  // first of a name wins
    }
    for (const Element& element : model.definedElements) elementNames_.insert(element.name);
    ancestorCount_.assign(model.segments.size(), 0);
    yieldsNothing_.assign(model.segments.size(), false);
  }

  TraversalError Run(int root) {
    stack_.push_back(Frame{.segment = root, .positionsAtStart = model_.lattice.size()});
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      const std::vector<SegmentItem>& items = Items(frame.segment);
      if (frame.repeatsLeft == 0) {
        // Between items: the only place where an error stops the walk.
        if (error_ != TraversalError::kNone || frame.started == items.size()) {
          Leave();
          continue;
        }
        frame.item = frame.inverted ? items.size() - 1 - frame.started : frame.started;
        ++frame.started;
        frame.repeatsLeft = std::max(0, items[frame.item].repeat);
        continue;
      }
      --frame.repeatsLeft;
      const SegmentItem& item = items[frame.item];
      if (item.isElement) {
        AddElement(item, frame);
      } else {
        EnterSegment(item, frame);  // may grow the stack: `frame` is not used after this
      }
    }
    return error_;
  }

 private:
  const std::vector<SegmentItem>& Items(int segment) const {
    return model_.segments[static_cast<size_t>(segment)].items;
  }
  const std::string& SegmentName(int segment) const {
    return model_.segments[static_cast<size_t>(segment)].name;
  }

  void AddElement(const SegmentItem& item, const Frame& frame) {
    if (model_.LatticeCount() >= kMaxLatticeEntries) {
      error_ = TraversalError::kTooManyPositions;
    } else if (!elementNames_.contains(item.name)) {
      // Read as an element, but the element has since been deleted or renamed.
      ReportUndefined(item, frame);
    } else {
      LatticeEntry entry;
      entry.name = item.name;
      entry.orientation = item.inverted == frame.inverted ? 1 : -1;
      model_.lattice.push_back(std::move(entry));
    }
  }

  void EnterSegment(const SegmentItem& item, const Frame& frame) {
    const auto found = segmentIndex_.find(item.name);
    if (found == segmentIndex_.end()) {
      ReportUndefined(item, frame);
      return;
    }
    const int target = found->second;
    if (ancestorCount_[static_cast<size_t>(target)] > 0) {
      ReportCircular(target);
      return;
    }
    // A segment walked once without error and without a position is acyclic and fully defined,
    // so walking it again changes nothing; skipping it keeps deep trees of empty segments cheap.
    if (yieldsNothing_[static_cast<size_t>(target)]) return;
    const bool inverted = item.inverted != frame.inverted;
    ++ancestorCount_[static_cast<size_t>(frame.segment)];
    stack_.push_back(
        Frame{.segment = target, .inverted = inverted, .positionsAtStart = model_.lattice.size()});
  }

  // Ends the walk of the innermost segment; its parent stops being an ancestor.
  void Leave() {
    const Frame& done = stack_.back();
    if (error_ == TraversalError::kNone && model_.lattice.size() == done.positionsAtStart) {
      yieldsNothing_[static_cast<size_t>(done.segment)] = true;
    }
    stack_.pop_back();
    if (!stack_.empty()) --ancestorCount_[static_cast<size_t>(stack_.back().segment)];
  }

  void ReportUndefined(const SegmentItem& item, const Frame& frame) {
    error_ = TraversalError::kUndefinedEntry;
    log_.LatticeMessage("LATTICE ERROR > undefinded entry " + item.name + " in segment " +
                        SegmentName(frame.segment));
  }

  // The chain runs from the ancestor that is referenced again down to the current segment.
  void ReportCircular(int target) {
    error_ = TraversalError::kCircularReference;
    std::string text = "LATTICE ERROR > circular reference for segments  ";
    const size_t current = stack_.size() - 1;
    size_t first = 0;
    while (first < current && stack_[first].segment != target) ++first;
    assert(first < current);
    for (size_t i = first; i < current; ++i) text += SegmentName(stack_[i].segment) + " -> ";
    text += SegmentName(stack_[current].segment);
    log_.LatticeMessage(text);
  }

  LatticeModel& model_;
  MessageLog& log_;
  std::unordered_map<std::string_view, int> segmentIndex_;
  std::unordered_set<std::string_view> elementNames_;
  std::vector<int> ancestorCount_;   // per segment: frames below the innermost walking it
  std::vector<bool> yieldsNothing_;  // per segment: a clean walk gave no position
  std::vector<Frame> stack_;
  TraversalError error_ = TraversalError::kNone;
};

}  // namespace

TraversalError AppendSegmentPositions(LatticeModel& model, int root, MessageLog& log) {
  return SegmentWalker(model, log).Run(root);
}

}  // namespace zan
