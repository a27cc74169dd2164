// Ctrl-C during a long command: while an InterruptStop lives, SIGINT does not end the process
// but sets the stop flag the calculation tests, so that the command can report what it finished.
// SIGINT is blocked in the creating thread (and in the threads it starts afterwards) and taken
// by a watcher thread of its own; the destructor restores the signal mask.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace zan::cli {

class InterruptStop {
 public:
  explicit InterruptStop(std::atomic<bool>& stop);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

  // Whether a SIGINT arrived.
  bool Interrupted() const { return interrupted_.load(); }

 private:
  std::atomic<bool>& stop_;
  std::atomic<bool> done_{false};
  std::atomic<bool> interrupted_{false};
  sigset_t previous_;
  std::thread watcher_;
};

}  // namespace zan::cli
