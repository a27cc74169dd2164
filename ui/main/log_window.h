// The main window's message log: a LogSink that appends every line to a read-only text box
// (`errlog`) and makes the box visible, so each message is seen when it arrives.
#pragma once

#include "core/text/log.h"

class QPlainTextEdit;

namespace zan {

class LogWindowSink : public LogSink {
 public:
  explicit LogWindowSink(QPlainTextEdit* memo) : memo_(memo) {}
  void AddLine(const std::string& line) override;
  void Clear();

 private:
  QPlainTextEdit* memo_;
};

}  // namespace zan
