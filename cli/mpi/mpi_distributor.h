// The MPI back end of the work-distribution layer, linked only by zan-mpi: rank 0 hands unit
// numbers out as ranks ask for work (MPI_ANY_SOURCE, so that ranks on slow seeds are not
// waited for), gathers each result text as it comes and hands it to the sink (which writes);
// the other ranks compute, and so does a thread of rank 0 beside the hand-out loop (which
// mostly waits), so that N ranks compute on N cores. A unit travels as its number followed by
// its input text (empty for a study's numbered units, the decision vector of an optimiser's
// batch), a result as its text. Between the batches of an optimisation the ranks wait for the
// next one; Finish ends them. Only rank 0's main thread calls MPI (MPI_THREAD_FUNNELED).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "studies/distribution/unit_distribution.h"

namespace zan {

class MpiDistributor : public UnitDistributor {
 public:
  // MPI must be initialised; the distributor reads the rank and size of MPI_COMM_WORLD.
  MpiDistributor();
  int Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
          const UnitRunOptions& options) override;
  int RunBatch(const std::vector<std::string>& inputs, const UnitInputCompute& compute, const UnitResultSink& sink,
               const UnitRunOptions& options) override;
  void Serve(const UnitInputCompute& compute) override;
  bool Gathers() const override { return rank_ == 0; }
  std::string Placement() const override;
  // After the command, on every rank: rank 0 ends every rank still waiting for work (all of
  // them when it ended before handing out any: bad options, a refused directory); a computing
  // rank that could not prepare the study tells rank 0, which hands it nothing (its units go
  // to the others) or has ended it already.
  void Finish();
  int Rank() const { return rank_; }

 private:
  // What rank 0 knows of another rank: not heard from yet, waiting for work, computing a
  // unit, ended.
  enum class Peer { kUnheard, kWaiting, kBusy, kEnded };
  // A computing rank's work: a unit from its number and input text.
  using RemoteCompute = std::function<std::optional<std::string>(int unit, const std::string& input)>;

  // Rank 0: hands out `units` (each with input(unit) when given) and delivers their results.
  // With `endRanks` (a study of one run) every rank is ended once no unit is left; otherwise
  // the ranks wait for the next batch.
  int Gather(const std::vector<int>& units, const std::function<std::string(int)>& input, const UnitCompute& compute,
             const UnitResultSink& sink, const UnitRunOptions& options, bool endRanks);
  // A computing rank: asks for work and computes what it is handed until it is ended.
  void Work(const RemoteCompute& compute);
  void End(int rank);

  int rank_ = 0, size_ = 1;
  bool ran_ = false;         // a computing rank took part in a run
  std::vector<Peer> peers_;  // rank 0's view of every rank (its own entry unused)
};

}  // namespace zan
