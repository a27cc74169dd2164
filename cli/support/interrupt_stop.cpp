/*
 * Turns SIGINT into a flag: a watcher thread collects the signal with a timed wait, and
 * destruction joins that thread before the old mask returns.
 */
#include "cli/support/interrupt_stop.h"

#include <pthread.h>

#include <ctime>

namespace zan::cli {

namespace {
constexpr long kPollNanoseconds = 100'000'000;  // the watcher looks at the end of the run this often
}

InterruptStop::InterruptStop(std::atomic<bool>& stop) : stop_(stop) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // Must precede the thread's start: the watcher inherits the mask, and sigtimedwait needs the
  // signal blocked.
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous_);
  watcher_ = std::thread([this, interrupt] {
    const timespec poll{0, kPollNanoseconds};
    while (!done_.load()) {
      if (sigtimedwait(&interrupt, nullptr, &poll) == SIGINT) {
        interrupted_ = true;
        stop_ = true;
      }
    }
  });
}

InterruptStop::~InterruptStop() {
  done_ = true;
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace zan::cli
