// Long calculations that Ctrl-C ends: the work runs without the GIL on a thread of its own
// while the calling thread looks for a Python signal every 50 ms; a signal sets the work's stop
// flag, waits for the work to end at its next test of the flag and raises the signal's
// exception (KeyboardInterrupt).
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <future>

namespace zan::python {

// Calls work(stop) with stop a const std::atomic<bool>&.
template <typename Work>
void RunInterruptible(Work&& work) {
  std::atomic<bool> stop{false};
  pybind11::gil_scoped_release release;
  std::future<void> done = std::async(std::launch::async, [&work, &stop] { work(stop); });
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    pybind11::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      stop = true;
      {
        pybind11::gil_scoped_release wait;
        done.wait();
      }
      throw pybind11::error_already_set();
    }
  }
  done.get();
}

}  // namespace zan::python
