#include "cli/mpi/mpi_distributor.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

namespace zan {

namespace {

// Message tags: a rank asks for work (its first message, no data), a rank returns a result
// (the unit number in 4 bytes, then the text), a rank could not prepare the study (no data),
// rank 0 hands out a unit (its number in 4 bytes, then its input text) or tells a rank to end
// (no data).
constexpr int kTagReady = 1, kTagResult = 2, kTagFailed = 3, kTagWork = 4, kTagEnd = 5;
// How long rank 0 sleeps between polls for messages, so that it sees the stop flag too.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

// Receives the message `status` announced (after a probe).
std::string Receive(const MPI_Status& status) {
  int bytes = 0;
  MPI_Get_count(&status, MPI_CHAR, &bytes);
  std::string message(static_cast<size_t>(bytes), '\0');
  MPI_Recv(message.data(), bytes, MPI_CHAR, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return message;
}

// A unit number in 4 bytes followed by a text.
std::string Numbered(std::int32_t unit, const std::string& text) {
  std::string message(4, '\0');
  std::memcpy(message.data(), &unit, 4);
  return message + text;
}

std::int32_t NumberOf(const std::string& message) {
  std::int32_t unit = 0;
  std::memcpy(&unit, message.data(), 4);
  return unit;
}

}  // namespace

MpiDistributor::MpiDistributor() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  peers_.assign(static_cast<size_t>(size_), Peer::kUnheard);
}

std::string MpiDistributor::Placement() const {
  return std::to_string(size_) + (size_ == 1 ? " MPI rank" : " MPI ranks (rank 0 also hands out and writes)");
}

int MpiDistributor::Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
                        const UnitRunOptions& options) {
  if (rank_ == 0) return Gather(units, nullptr, compute, sink, options, true);
  Work([&](int unit, const std::string&) { return compute(unit, nullptr); });
  return 0;
}

int MpiDistributor::RunBatch(const std::vector<std::string>& inputs, const UnitInputCompute& compute,
                             const UnitResultSink& sink, const UnitRunOptions& options) {
  if (rank_ != 0) {
    Serve(compute);
    return 0;
  }
  std::vector<int> units(inputs.size());
  std::iota(units.begin(), units.end(), 0);
  return Gather(
      units, [&](int unit) { return inputs[static_cast<size_t>(unit)]; },
      [&](int unit, const std::atomic<bool>* stop) { return compute(inputs[static_cast<size_t>(unit)], stop); }, sink,
      options, false);
}

void MpiDistributor::Serve(const UnitInputCompute& compute) {
  if (rank_ == 0) return;
  Work([&](int, const std::string& input) { return compute(input, nullptr); });
}

void MpiDistributor::End(int rank) {
  MPI_Send(nullptr, 0, MPI_CHAR, rank, kTagEnd, MPI_COMM_WORLD);
  peers_[static_cast<size_t>(rank)] = Peer::kEnded;
}

int MpiDistributor::Gather(const std::vector<int>& units, const std::function<std::string(int)>& input,
                           const UnitCompute& compute, const UnitResultSink& sink, const UnitRunOptions& options,
                           bool endRanks) {
  // The queue of units and the sink, shared by the hand-out loop and rank 0's own computing
  // thread (which makes no MPI calls).
  std::mutex mutex;
  size_t next = 0;
  int delivered = 0;
  const auto stopped = [&] { return options.stop != nullptr && options.stop->load(); };
  const auto take = [&]() -> std::optional<std::int32_t> {
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopped() || next >= units.size()) return std::nullopt;
    return units[next++];
  };
  const auto left = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return !stopped() && next < units.size();
  };
  const auto deliver = [&](int unit, const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex);
    sink(unit, text);
    ++delivered;
    if (options.progress) options.progress(delivered, static_cast<int>(units.size()));
  };
  // Hands rank r its next unit; with none left, ends it or lets it wait for the next batch.
  const auto hand = [&](int r) {
    if (const std::optional<std::int32_t> unit = take()) {
      const std::string message = Numbered(*unit, input ? input(*unit) : std::string());
      MPI_Send(message.data(), static_cast<int>(message.size()), MPI_CHAR, r, kTagWork, MPI_COMM_WORLD);
      peers_[static_cast<size_t>(r)] = Peer::kBusy;
    } else if (endRanks) {
      End(r);
    } else {
      peers_[static_cast<size_t>(r)] = Peer::kWaiting;
    }
  };
  const auto any = [&](Peer state) {
    return std::count(peers_.begin() + 1, peers_.end(), state) > 0;
  };
  std::thread local([&] {
    while (const std::optional<std::int32_t> unit = take()) {
      if (const std::optional<std::string> result = compute(*unit, options.stop)) deliver(*unit, *result);
    }
  });
  for (int r = 1; r < size_; ++r) {
    if (peers_[static_cast<size_t>(r)] == Peer::kWaiting) hand(r);
  }
  // Results still to come from busy ranks; ranks to end; units a rank not heard from yet may
  // still take (rank 0's own thread takes them otherwise).
  while (any(Peer::kBusy) || (endRanks && (any(Peer::kUnheard) || any(Peer::kWaiting))) ||
         (left() && any(Peer::kUnheard))) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    const std::string message = Receive(status);
    if (status.MPI_TAG == kTagResult && message.size() > 4) deliver(NumberOf(message), message.substr(4));
    if (status.MPI_TAG == kTagFailed) {
      End(status.MPI_SOURCE);
    } else {
      hand(status.MPI_SOURCE);
    }
  }
  local.join();
  return delivered;
}

void MpiDistributor::Work(const RemoteCompute& compute) {
  ran_ = true;
  MPI_Send(nullptr, 0, MPI_CHAR, 0, kTagReady, MPI_COMM_WORLD);
  for (;;) {
    MPI_Status status;
    MPI_Probe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    const std::string message = Receive(status);
    if (status.MPI_TAG != kTagWork || message.size() < 4) return;
    const std::int32_t unit = NumberOf(message);
    const std::optional<std::string> result = compute(unit, message.substr(4));
    const std::string reply = Numbered(unit, result.value_or(std::string()));
    MPI_Send(reply.data(), static_cast<int>(reply.size()), MPI_CHAR, 0, kTagResult, MPI_COMM_WORLD);
  }
}

void MpiDistributor::Finish() {
  if (size_ == 1) return;
  if (rank_ == 0) {
    // A rank not heard from sends one message (ready for work, or failed) and waits for the
    // answer; a waiting rank has sent its own already.
    for (int r = 1; r < size_; ++r) {
      const Peer peer = peers_[static_cast<size_t>(r)];
      if (peer == Peer::kUnheard) {
        MPI_Status status;
        MPI_Probe(r, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
        Receive(status);
      }
      if (peer != Peer::kEnded) End(r);
    }
    return;
  }
  if (ran_) return;
  // Rank 0 either hands out work (then it takes this rank's failure and ends it) or ended as
  // well (then it ends every rank).
  MPI_Send(nullptr, 0, MPI_CHAR, 0, kTagFailed, MPI_COMM_WORLD);
  MPI_Status status;
  MPI_Probe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
  Receive(status);
}

}  // namespace zan
