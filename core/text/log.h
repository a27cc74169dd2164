// The message log: every message of the core goes through a MessageLog, which hands
// finished lines to a sink (the GUI's log window, stderr in the CLI, a vector in tests).
// Lines written before a sink exists are held, in order, and delivered first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan {

// Log levels: 0 plain, 1 error, 2 warning, 3 bare (no prefix).
enum LogLevel : int { kLogPlain = 0, kLogError = 1, kLogWarning = 2, kLogBare = 3 };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AddLine(const std::string& line) = 0;
};

// Keeps every line; used by tests and by callers that collect messages.
class CollectingLogSink : public LogSink {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Drops every line; for trace lines nobody reads (e.g. the knob accessors inside an iteration).
class DiscardLogSink : public LogSink {
 public:
  void AddLine(const std::string&) override {}
};

// The prefix of a level: " ERROR ", " WARNING ", nothing for bare, three blanks otherwise.
std::string_view LogPrefix(int level);

class MessageLog {
 public:
  // Adds prefix + text to the log.
  void Log(int level, std::string_view text);

  // Lattice reader and expansion messages: go without prefix to the lattice message
  // sink when one is set (the text editor's message box), else to the main log.
  void LatticeMessage(std::string_view text);

  // Sets the main sink and delivers the held lines to it. nullptr holds again.
  void SetSink(LogSink* sink);
  // Redirects lattice messages; nullptr sends them to the main log again.
  void SetLatticeSink(LogSink* sink) { latticeSink_ = sink; }
  LogSink* LatticeSink() const { return latticeSink_; }

  const std::vector<std::string>& HeldLines() const { return held_; }

 private:
  void Add(std::string line);

  LogSink* sink_ = nullptr;
  LogSink* latticeSink_ = nullptr;
  std::vector<std::string> held_;
};

}  // namespace zan
