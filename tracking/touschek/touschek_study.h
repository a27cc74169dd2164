// The Touschek lifetime study: one period sampled finely with the beam sizes, bunch volume,
// chromatic invariant and momentum acceptance at every sample, the local Touschek loss rates
// and the lifetimes from Touschek scattering and residual gas. It recomputes only what an
// input change affects, and takes the tracked momentum acceptance from TrackMomentumAcceptance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/optics_table.h"
#include "tracking/touschek/momentum_acceptance.h"
#include "tracking/touschek/touschek_fields.h"
#include "tracking/touschek/touschek_physics.h"

namespace zan {

struct TouschekSample {
  double s = 0.0;
  double betax = 0.0, alphax = 0.0, betay = 0.0, alphay = 0.0;
  double etax = 0.0, etaxp = 0.0;
  double curlyH = 0.0;
  double sigmaX = 0.0, sigmaY = 0.0;
  double volume = 0.0;      // sigma_x sigma_y sigma_s [m3]
  double divergence = 0.0;  // sigma'x
  double maLin = 0.0, maPos = 0.0, maNeg = 0.0;
  double zetaLin = 0.0, zetaPos = 0.0, zetaNeg = 0.0;
  double rateLin = 0.0, rateDyn = 0.0;  // [1/(s m)]
  bool recompute = false;   // H differs from the previous sample's by more than 0.1 % of max |H|
};

// A corner of the aperture profile: position and the apertures [mm] there.
struct AperturePoint {
  double s = 0.0, ax = 0.0, ay = 0.0;
};

struct TouschekLifetimes {
  double elastic = 0.0;                        // [s]
  std::optional<double> bremsstrahlung;        // [s], none where its formula ends
  double touschekLinear = 0.0;                 // [s]
  std::optional<double> touschekDynamic;       // [s], with a valid tracked acceptance
  double totalLinearHours = 0.0;
  std::optional<double> totalDynamicHours;
};

// Largest values along the period, for the plot ranges.
struct TouschekMaxima {
  double betax = 0.0, betay = 0.0, etax = 0.0, sigmaX = 0.0, sigmaY = 0.0, volume = 0.0;
  double curlyH = 0.0, maLin = 0.0, zeta = 1.0, rateMax = 0.0, rateMin = 0.0, aperture = 0.0;
};

class TouschekStudy {
 public:
  // The optics of one period from the periodic solution (from the lattice's initial values when
  // there is none, which OpticsFailed tells), the aperture profile, the samples and everything
  // that follows from the inputs.
  TouschekStudy(const LatticeModel& model, const TouschekInputs& inputs);

  bool OpticsFailed() const { return opticsFailed_; }
  // Why the results are not valid (no periodic solution, a lattice of zero length, no stable
  // RF bucket), the message to show instead of them; empty when they are valid.
  std::string Failure() const;
  // Results taken at the limits of their formulas: a bucket height above 100 % (the Touschek
  // rates take 100 %) or at or above 61.5 % (no bremsstrahlung lifetime, its losses left out).
  std::vector<std::string> Warnings() const;
  const TouschekInputs& Inputs() const { return inputs_; }
  // Input k, brought into its range; recomputes what depends on it. False when the value
  // equals the stored one (nothing done). A harmonic number below the bunches lowers them.
  bool SetInput(int k, double value);

  // What the acceptance tracking needs: the samples, their linear acceptance and recompute
  // flags, the resolution (the input in per cent as a fraction), turns and, for synchronous
  // tracking, the synchrotron tune.
  AcceptanceSearch Search(bool synchronous) const;
  // The model the tracking runs on (the lattice with its periodic solution as start values).
  const LatticeModel& Model() const { return model_; }
  // Takes the tracked acceptance: valid when complete, then the lifetimes are recomputed.
  void ApplyAcceptance(const AcceptanceResult& result);
  bool DynamicValid() const { return dynamicValid_; }

  const std::vector<TouschekSample>& Samples() const { return samples_; }
  const std::vector<AperturePoint>& ApertureProfile() const { return apertures_; }
  const TouschekBeam& Beam() const { return beam_; }
  const TouschekLifetimes& Lifetimes() const { return lifetimes_; }
  const TouschekMaxima& Maxima() const { return maxima_; }
  const OpticsTable& Table() const { return table_; }
  double PeriodLength() const { return periodLength_; }
  int Periods() const { return periods_; }
  // The thirteen outputs in display units (kTouschekOutputs); NaN for a lifetime that has no
  // value (the bremsstrahlung lifetime beyond its formula).
  std::array<double, kTouschekOutputCount> Outputs() const;

 private:
  void Recompute(int k);
  void SamplePeriod();
  void BeamSizes();
  void Volumes();
  void Rates();
  void ComputeLifetimes();

  LatticeModel model_;
  OpticsTable table_;
  bool opticsFailed_ = false;
  LatticeSummary summary_;
  int periods_ = 1;
  double periodLength_ = 0.0;
  TouschekInputs inputs_;
  TouschekBeam beam_;
  std::vector<ApertureOptics> elementOptics_;
  std::vector<AperturePoint> apertures_;
  double verticalApertureFactor_ = 0.0;  // min over elements of a_y^2/beta_y [m]
  double elasticFactor_ = 0.0;
  std::vector<TouschekSample> samples_;
  bool dynamicValid_ = false;
  TouschekLifetimes lifetimes_;
  TouschekMaxima maxima_;
};

}  // namespace zan
