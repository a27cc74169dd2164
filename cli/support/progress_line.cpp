/*
 * Turns counts of finished work into progress output. Report either redraws one bar line or prints
 * a line when the tenth changes, and remembers which it did; Finish then ends an open bar line and
 * does nothing otherwise.
 */
#include "cli/support/progress_line.h"

#include <unistd.h>

#include <cmath>
#include <iostream>
#include <utility>

namespace zan::cli {

namespace {
constexpr int kBarWidth = 40;
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal, std::string what)
    : out_(out), terminal_(terminal), what_(std::move(what)) {}

void ProgressLine::Report(int done, int total, const std::string& detail) {
  if (total <= 0) return;
  if (terminal_) {
    // Widened before multiplying so that a large count cannot overflow; 5 of 20 fills 10 of the 40
    // places. `done` must lie within 0 to `total`.
    const int filled = static_cast<int>(static_cast<long long>(kBarWidth) * done / total);
    out_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << done << "/" << total
         << " " << what_ << detail << "   " << std::flush;
    drawn_ = true;
    return;
  }
  // With 30 items, 3 to 5 done give tenth 1, so only the first of them prints.
  const int tenth = static_cast<int>(10LL * done / total);
  if (tenth == lastTenth_) return;
  lastTenth_ = tenth;
  out_ << done << " of " << total << " " << what_ << detail << "\n";
}

void ProgressLine::Finish() {
  if (drawn_) out_ << "\n";
  drawn_ = false;
}

std::string DurationText(double seconds) {
  // Written as a negation so that NaN is caught together with negative values.
  if (!(seconds >= 0.0)) return "? s";
  if (seconds < 120.0) return std::to_string(std::lround(seconds)) + " s";
  if (seconds < 7200.0) return std::to_string(std::lround(seconds / 60.0)) + " min";
  // 9000 s give 25 tenths, shown as "2.5 h".
  const long tenths = std::lround(seconds / 360.0);  // hours to one decimal
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " h";
}

bool StderrIsTerminal(const std::ostream& stream) { return &stream == &std::cerr && isatty(STDERR_FILENO) != 0; }

}  // namespace zan::cli
