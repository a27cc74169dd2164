// Progress of a long command on stderr: a bar that rewrites one line when stderr is a terminal,
// otherwise a line at every further tenth of the work.
#pragma once

#include <ostream>
#include <string>

namespace zan::cli {

class ProgressLine {
 public:
  // `terminal`: the stream is a terminal (see StderrIsTerminal); `what` names the items.
  ProgressLine(std::ostream& out, bool terminal, std::string what);
  // `detail` (may be empty) follows the count: ", 2 failed, about 3 min left", say.
  void Report(int done, int total, const std::string& detail = {});
  // Ends the bar's line.
  void Finish();

 private:
  std::ostream& out_;
  bool terminal_;
  std::string what_;
  int lastTenth_ = -1;
  bool drawn_ = false;
};

// A duration for a progress line, rounded to whole units: "50 s" below two minutes, then
// "3 min", then "2.5 h".
std::string DurationText(double seconds);

// Whether `stream` is the process's standard error and that is a terminal.
bool StderrIsTerminal(const std::ostream& stream);

}  // namespace zan::cli
