// A message log for fuzz targets: every line is built as in normal use, then dropped.
#pragma once

#include "core/text/log.h"

namespace zan {

class DiscardingLogSink : public LogSink {
 public:
  void AddLine(const std::string&) override {}
};

}  // namespace zan
