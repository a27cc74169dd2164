#include "cli/mpi/mpi_distributor.h"

#include <mpi.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace zan {

namespace {

// Message tags: a rank asks for work (its first message, no data), a rank returns a result
// (the unit number in 4 bytes, then the text), a rank could not prepare the study (no data),
// rank 0 hands out a unit (its number) or tells a rank to end (no data).
constexpr int kTagReady = 1, kTagResult = 2, kTagFailed = 3, kTagWork = 4, kTagEnd = 5;
// How long rank 0 sleeps between polls for messages, so that it sees the stop flag too.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

MpiDistributor::MpiDistributor() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

std::string MpiDistributor::Placement() const {
  return std::to_string(size_) + (size_ == 1 ? " MPI rank" : " MPI ranks (rank 0 hands out and writes)");
}

int MpiDistributor::Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
                        const UnitRunOptions& options) {
  ran_ = true;
  if (size_ == 1) {
    ThreadDistributor alone(1);
    return alone.Run(units, compute, sink, options);
  }
  if (rank_ == 0) return Gather(units, sink, options);
  Compute(compute);
  return 0;
}

int MpiDistributor::Gather(const std::vector<int>& units, const UnitResultSink& sink, const UnitRunOptions& options) {
  size_t next = 0;
  int delivered = 0;
  int working = size_ - 1;  // ranks not yet told to end
  while (working > 0) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    int bytes = 0;
    MPI_Get_count(&status, MPI_CHAR, &bytes);
    std::string message(static_cast<size_t>(bytes), '\0');
    MPI_Recv(message.data(), bytes, MPI_CHAR, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (status.MPI_TAG == kTagResult && bytes >= 4) {
      std::int32_t unit = 0;
      std::memcpy(&unit, message.data(), 4);
      sink(unit, message.substr(4));
      ++delivered;
      if (options.progress) options.progress(delivered, static_cast<int>(units.size()));
    }
    const bool stopped = options.stop != nullptr && options.stop->load();
    if (status.MPI_TAG != kTagFailed && !stopped && next < units.size()) {
      const std::int32_t unit = units[next++];
      MPI_Send(&unit, 1, MPI_INT32_T, status.MPI_SOURCE, kTagWork, MPI_COMM_WORLD);
    } else {
      MPI_Send(nullptr, 0, MPI_CHAR, status.MPI_SOURCE, kTagEnd, MPI_COMM_WORLD);
      --working;
    }
  }
  return delivered;
}

void MpiDistributor::Compute(const UnitCompute& compute) {
  MPI_Send(nullptr, 0, MPI_CHAR, 0, kTagReady, MPI_COMM_WORLD);
  for (;;) {
    std::int32_t unit = 0;
    MPI_Status status;
    MPI_Recv(&unit, 1, MPI_INT32_T, 0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    if (status.MPI_TAG != kTagWork) return;
    const std::optional<std::string> result = compute(unit, nullptr);
    std::string message(4, '\0');
    std::memcpy(message.data(), &unit, 4);
    if (result) message += *result;
    MPI_Send(message.data(), static_cast<int>(message.size()), MPI_CHAR, 0, kTagResult, MPI_COMM_WORLD);
  }
}

void MpiDistributor::Finish() {
  if (ran_ || size_ == 1) return;
  if (rank_ == 0) {
    // Every other rank waits for one answer: to its request for work or to its failure.
    for (int r = 1; r < size_; ++r) MPI_Send(nullptr, 0, MPI_CHAR, r, kTagEnd, MPI_COMM_WORLD);
    return;
  }
  // Rank 0 either hands out work (then it takes this rank's failure and ends it) or failed
  // as well (then it ends every rank).
  MPI_Send(nullptr, 0, MPI_CHAR, 0, kTagFailed, MPI_COMM_WORLD);
  std::int32_t ignored = 0;
  MPI_Recv(&ignored, 1, MPI_INT32_T, 0, MPI_ANY_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

}  // namespace zan
