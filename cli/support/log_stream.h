// Message-log sinks of the command-line program: log lines go to a stream (stdout or stderr),
// and lattice errors among them are counted.
#pragma once

#include <ostream>
#include <string>

#include "core/text/log.h"

namespace zan::cli {

// Writes every log line to `out`, error lines (" ERROR ...") to `errors` when given, and
// counts the lattice errors among them.
class StreamLogSink : public LogSink {
 public:
  explicit StreamLogSink(std::ostream& out, std::ostream* errors = nullptr) : out_(out), errors_(errors) {}
  void AddLine(const std::string& line) override {
    if (line.find("LATTICE ERROR") != std::string::npos) ++latticeErrors;
    const bool error = errors_ != nullptr && line.starts_with(LogPrefix(kLogError));
    (error ? *errors_ : out_) << line << "\n";
  }
  int latticeErrors = 0;

 private:
  std::ostream& out_;
  std::ostream* errors_;
};

// Routes a log to a sink while the object lives.
class ScopedLogSink {
 public:
  ScopedLogSink(MessageLog& log, LogSink& sink) : log_(log) { log_.SetSink(&sink); }
  ~ScopedLogSink() { log_.SetSink(nullptr); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  MessageLog& log_;
};

}  // namespace zan::cli
