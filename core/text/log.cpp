/*
 * Builds prefixed lines and passes each to the sink that is set, or holds it in order until a main
 * sink arrives; lattice messages try their own sink first.
 */
#include "core/text/log.h"

namespace zan {

std::string_view LogPrefix(int level) {
  switch (level) {
    case kLogError: return " ERROR ";
    case kLogWarning: return " WARNING ";
    case kLogBare: return "";
    default: return "   ";
  }
}

void MessageLog::Log(int level, std::string_view text) {
  std::string line(LogPrefix(level));
  line.append(text);
  Add(std::move(line));
}

void MessageLog::LatticeMessage(std::string_view text) {
  if (latticeSink_ != nullptr) {
    latticeSink_->AddLine(std::string(text));
  } else {
    Add(std::string(text));
  }
}

void MessageLog::SetSink(LogSink* sink) {
  sink_ = sink;
  if (sink_ == nullptr) return;
  for (const std::string& line : held_) sink_->AddLine(line);
  // Emptied after delivery, so a sink set later does not get the same lines again.
  held_.clear();
}

void MessageLog::Add(std::string line) {
  if (sink_ != nullptr) {
    sink_->AddLine(line);
  } else {
    held_.push_back(std::move(line));
  }
}

}  // namespace zan
