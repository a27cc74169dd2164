// The MPI back end of the work-distribution layer, linked only by zan-mpi: rank 0 hands unit
// numbers out as ranks ask for work (MPI_ANY_SOURCE, so that ranks on slow seeds are not
// waited for), gathers each result text as it comes and hands it to the sink (which writes);
// the other ranks compute. A unit travels as its number, a result as its text. With one rank,
// rank 0 computes the units itself.
#pragma once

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
  bool Gathers() const override { return rank_ == 0; }
  std::string Placement() const override;
  // After the command, on every rank: a rank 0 that ended before handing out work (bad
  // options, a refused directory) releases the ranks that wait for work; a computing rank that
  // could not prepare the study tells rank 0, which hands it nothing (its units go to the
  // others) or, having failed as well, has released it.
  void Finish();
  int Rank() const { return rank_; }

 private:
  int Gather(const std::vector<int>& units, const UnitResultSink& sink, const UnitRunOptions& options);
  void Compute(const UnitCompute& compute);

  int rank_ = 0, size_ = 1;
  bool ran_ = false;
};

}  // namespace zan
