// Studies made of many independent units (the seeds of an error ensemble, the individuals of an
// optimisation) go through one work-distribution layer: units are handed out one at a time as
// workers become free (units differ in cost), each unit's result comes back as a text (a JSON
// object, say) as soon as it ends, and a stop flag ends the run between units. A unit's result
// must depend only on the study and the unit's number, so that any back end and any number of
// workers give identical results. Back ends: the threads of this machine (here) and MPI ranks
// (the small library only `zan-mpi` links).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zan {

// Computes unit `unit`; nothing when the stop flag ended it (the result is then not kept).
using UnitCompute = std::function<std::optional<std::string>(int unit, const std::atomic<bool>* stop)>;
// Computes a unit from the input text that travels with it (an optimiser's decision vector);
// nothing when the stop flag ended it.
using UnitInputCompute = std::function<std::optional<std::string>(const std::string& input, const std::atomic<bool>* stop)>;
// Takes one finished unit's result; called one at a time, in the order units finish.
using UnitResultSink = std::function<void(int unit, const std::string& result)>;

struct UnitRunOptions {
  const std::atomic<bool>* stop = nullptr;  // no unit starts once it is set
  // Units done and the total of this run, after each finished unit, one call at a time.
  std::function<void(int done, int total)> progress;
};

class UnitDistributor {
 public:
  virtual ~UnitDistributor() = default;
  // Computes every unit of `units` and hands each result to `sink` where results are gathered.
  // Returns the number of results handed to the sink (units.size() unless stopped).
  virtual int Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
                  const UnitRunOptions& options) = 0;
  // A batch of units given by their inputs (one generation of an optimiser, whose decision
  // vectors only the gathering process knows); unit i of the sink is inputs[i]. A study may run
  // any number of batches; the workers that do not gather serve them all (Serve). Returns the
  // number of results handed to the sink.
  virtual int RunBatch(const std::vector<std::string>& inputs, const UnitInputCompute& compute,
                       const UnitResultSink& sink, const UnitRunOptions& options);
  // On a process that does not gather (an MPI worker rank): computes the batch units handed to
  // it until the gathering process ends the study. Nothing to do where every process gathers.
  virtual void Serve(const UnitInputCompute& compute) { (void)compute; }
  // Whether this process gathers the results (writes files, reports); false on MPI worker ranks.
  virtual bool Gathers() const { return true; }
  // Where the units run, for the report ("2 threads", "3 MPI ranks").
  virtual std::string Placement() const = 0;
};

// The threads of this machine over numerics/parallel_for.
class ThreadDistributor : public UnitDistributor {
 public:
  explicit ThreadDistributor(int threads) : threads_(threads) {}
  int Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
          const UnitRunOptions& options) override;
  std::string Placement() const override;

 private:
  int threads_;  // 0: all cores
};

}  // namespace zan
