// The diagnostics file "diagzan.txt": created empty in the home directory at start-up and
// open until Exit; some calculations write traces into it (for example the exports list
// the bends they had to invert). Calculations take a TraceSink so that tests can collect
// the traces instead.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/text/log.h"

namespace zan {

inline constexpr std::string_view kDiagFileName = "diagzan.txt";

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Write(std::string_view text) = 0;
  void WriteLine(std::string_view text) {
    Write(text);
    Write("\n");
  }
};

// Keeps everything written; for tests and for callers that want the traces as text.
class CollectingTraceSink : public TraceSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class DiagFile : public TraceSink {
 public:
  // Creates homeDirectory/diagzan.txt empty (closing a file opened before). When it
  // cannot be created, "could not write " + path is logged as an error, false returned,
  // and later traces are dropped.
  bool Open(const std::filesystem::path& homeDirectory, MessageLog& log);

  // Appends text and flushes it, so that traces survive a crash; dropped when not open.
  void Write(std::string_view text) override;

  void Close();
  bool IsOpen() const { return out_.is_open(); }

 private:
  std::ofstream out_;
};

}  // namespace zan
