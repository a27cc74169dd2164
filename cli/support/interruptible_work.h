// A long calculation of a command: its progress shown on stderr (ProgressLine) and Ctrl-C as
// its stop flag (InterruptStop), with how much was done when it ended, for the report of an
// interrupted run.
#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

#include "cli/support/interrupt_stop.h"
#include "cli/support/progress_line.h"
#include "numerics/parallel_for.h"

namespace zan::cli {

class InterruptibleWork {
 public:
  // `what` names the items in the progress line.
  InterruptibleWork(std::ostream& err, std::string what)
      : progress_(err, StderrIsTerminal(err), what), what_(std::move(what)) {}

  // The stop flag the calculation tests.
  const std::atomic<bool>* Stop() const { return &stop_; }
  // Items done of the total, reported by the calculation; from any thread.
  void Report(int done, int total, const std::string& detail = {}) {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    total_ = total;
    progress_.Report(done, total, detail);
  }
  // Options of a parallel-for on `threads` threads with this stop flag and progress.
  ParallelOptions Options(int threads) {
    ParallelOptions options;
    options.threads = threads;
    options.stop = &stop_;
    options.progress = [this](int done, int total) { Report(done, total); };
    return options;
  }
  // Runs `work()` with Ctrl-C setting the stop flag, then ends the progress line.
  template <typename Work>
  auto Run(Work&& work) {
    struct EndLine {
      ProgressLine& line;
      ~EndLine() { line.Finish(); }
    } end{progress_};
    const InterruptStop interrupt(stop_);
    return work();
  }

  int Done() const { return done_; }
  int Total() const { return total_; }
  // Whether Ctrl-C ended the run (only the interrupt sets the stop flag).
  bool Interrupted() const { return stop_.load(); }
  // "zan COMMAND: interrupted; D of T ITEMS FINISHED" and `consequence` on `err`, the one
  // wording of every command for a run that Ctrl-C ended.
  void ReportInterrupted(std::ostream& err, const std::string& command, const std::string& finished,
                         const std::string& consequence) const {
    err << "zan " << command << ": interrupted; " << done_ << " of " << total_ << " " << what_ << " "
        << finished << ", " << consequence << "\n";
  }

 private:
  ProgressLine progress_;
  std::string what_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // progress may come from several worker threads
  int done_ = 0, total_ = 0;
};

}  // namespace zan::cli
