// The optics of the shared reference lattices against the independent numbers of another
// accelerator code (same lattice model), within the tolerances each reference file states.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "optics/solution/optics_run.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::JsonNumber;
using test::JsonNumbers;

using test::kShared;
using test::ReadText;

// One row of NAME_optics.csv.
struct CsvRow {
  double s, betax, alphax, betay, alphay, etax, etaxp, mux, muy;
  int position;
};

std::vector<CsvRow> ReadOpticsCsv(const fs::path& path) {
  std::vector<CsvRow> rows;
  std::istringstream in(ReadText(path));
  std::string line;
  std::getline(in, line);  // s_m,name,betax_m,alfx,betay_m,alfy,etax_m,etaxp,mux_2pi,muy_2pi,position
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    if (f.size() < 11) continue;
    rows.push_back({std::stod(f[0]), std::stod(f[2]), std::stod(f[3]), std::stod(f[4]),
                    std::stod(f[5]), std::stod(f[6]), std::stod(f[7]), std::stod(f[8]),
                    std::stod(f[9]), std::stoi(f[10])});
  }
  return rows;
}

struct Reference {
  std::string name;
  std::string json;
  LatticeModel model;
};

// Reads and expands NAME.zan and its reference; nullopt (with the reason) when absent.
std::optional<Reference> Load(const std::string& name, std::string& why) {
  const fs::path lattice = kShared / "lattices" / (name + ".zan");
  const fs::path json = kShared / "reference" / (name + ".json");
  if (!fs::exists(lattice) || !fs::exists(json)) {
    why = "shared reference data not found under " + kShared.string();
    return std::nullopt;
  }
  Reference r{name, ReadText(json), {}};
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  if (!ReadLatticeFile(lattice, r.model, log) || !ExpandLattice(r.model, log)) {
    why = "could not read " + lattice.string();
    return std::nullopt;
  }
  return r;
}

OpticsSession PeriodicRun(LatticeModel& model, bool nonlinear) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  return session;
}

class ReferenceLattice : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    ref_ = Load(GetParam(), why);
    if (!ref_) GTEST_SKIP() << why;
  }
  double Expected(const std::string& key) const { return JsonNumber(ref_->json, key); }
  double Tolerance(const std::string& key) const { return JsonNumber(ref_->json, key); }
  std::optional<Reference> ref_;
};

TEST_P(ReferenceLattice, CountsAndGlobalParameters) {
  LatticeModel& model = ref_->model;
  EXPECT_EQ(model.LatticeCount(), static_cast<int>(Expected("positions")));
  EXPECT_EQ(model.glob.periods, static_cast<int>(Expected("periods")));
  const OpticsSession session = PeriodicRun(model, false);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);

  const double tune = Tolerance("tunes_abs");
  EXPECT_NEAR(static_cast<double>(s.tuneX), Expected("tune_x"), tune);
  EXPECT_NEAR(static_cast<double>(s.tuneY), Expected("tune_y"), tune);
  const double chrom = Tolerance("chromaticities_abs");
  EXPECT_NEAR(s.chromX, Expected("natural_chromaticity_x"), chrom);
  EXPECT_NEAR(s.chromY, Expected("natural_chromaticity_y"), chrom);

  const double rad = Tolerance("radiation_integrals_rel");
  const double beam = Tolerance("emittance_Jx_U0_spread_damping_rel");
  auto rel = [](double value, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(value, expected, tolerance * std::abs(expected)) << what;
  };
  rel(s.length, Expected("length_m"), 1e-12, "length");  // sums of the file's lengths
  rel(s.angle, Expected("angle_deg"), 1e-12, "angle");
  rel(s.i1, Expected("I1_m"), rad, "I1");
  rel(s.i2, Expected("I2_per_m"), rad, "I2");
  rel(s.i3, Expected("I3_per_m2"), rad, "I3");
  rel(s.i4, Expected("I4_per_m"), rad, "I4");
  rel(s.i5, Expected("I5_per_m"), rad, "I5");
  rel(s.alphaC, Expected("momentum_compaction"), rad, "momentum compaction");
  rel(s.jx, Expected("Jx"), beam, "Jx");
  rel(s.je, Expected("Je"), beam, "Je");
  rel(s.energyLoss, Expected("U0_keV"), beam, "U0");
  rel(s.emitX, Expected("emittance_x_m_rad"), beam, "emittance");
  rel(s.energySpread, Expected("energy_spread_rel"), beam, "energy spread");
  const std::vector<double> tau = JsonNumbers(ref_->json, "damping_times_s");
  ASSERT_EQ(tau.size(), 3u);
  rel(s.tauX, tau[0], beam, "tau x");
  rel(s.tauY, tau[1], beam, "tau y");
  rel(s.tauE, tau[2], beam, "tau e");
}

TEST_P(ReferenceLattice, ChromaticityWithSextupoles) {
  const OpticsSession session = PeriodicRun(ref_->model, true);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);
  const double chrom = Tolerance("chromaticities_abs");
  EXPECT_NEAR(s.chromX, Expected("chromaticity_with_sextupoles_x"), chrom);
  EXPECT_NEAR(s.chromY, Expected("chromaticity_with_sextupoles_y"), chrom);
}

TEST_P(ReferenceLattice, OpticsAtEveryPosition) {
  const std::vector<CsvRow> csv = ReadOpticsCsv(kShared / "reference" / (GetParam() + "_optics.csv"));
  ASSERT_EQ(static_cast<int>(csv.size()), ref_->model.LatticeCount() + 1);
  const OpticsSession session = PeriodicRun(ref_->model, false);
  const auto& rows = session.table.columns[0];
  const double rel = Tolerance("optics_functions_rel");
  const double dispersion = Tolerance("dispersion_abs_m");
  const double phase = Tolerance("tunes_abs");
  for (const CsvRow& r : csv) {
    const OpticsRow& z = rows[static_cast<size_t>(r.position)];
    SCOPED_TRACE("position " + std::to_string(r.position));
    EXPECT_NEAR(z[kRowS], r.s, 1e-9);
    EXPECT_NEAR(z[kRowBetaX], r.betax, rel * r.betax);
    EXPECT_NEAR(z[kRowBetaY], r.betay, rel * r.betay);
    // Alphas pass through zero: relative to at least 1 (their natural scale).
    EXPECT_NEAR(z[kRowAlphaX], r.alphax, rel * std::max(1.0, std::abs(r.alphax)));
    EXPECT_NEAR(z[kRowAlphaY], r.alphay, rel * std::max(1.0, std::abs(r.alphay)));
    EXPECT_NEAR(z[kRowEtaX], r.etax, std::max(dispersion, rel * std::abs(r.etax)));
    EXPECT_NEAR(z[kRowEtaXP], r.etaxp, std::max(dispersion, rel * std::abs(r.etaxp)));
    EXPECT_NEAR(z[kRowPhaseX], r.mux, phase);
    EXPECT_NEAR(z[kRowPhaseY], r.muy, phase);
  }
}

// The off-momentum closed orbit divided by dp/p is the dispersion to first order. At
// dp/p = +-1e-3 the second-order dispersion alone shifts x/dp by up to 3 % of the largest
// dispersion (DBA), so the orders are separated: the odd part (x(d) - x(-d))/(2d) removes the
// second order, and Richardson's combination of d = 1e-3 and 2e-3 the third.
TEST_P(ReferenceLattice, OffMomentumClosedOrbitIsTheDispersion) {
  LatticeModel& model = ref_->model;
  const OpticsSession onMomentum = PeriodicRun(model, false);
  const auto& d0 = onMomentum.table.columns[0];
  auto oddPart = [&](double percent) {
    OpticsSession session;
    AllocateOpticsTable(session.table, model);
    SelectStart(session.options, model, kStartPeriodic);
    session.options.momentumMode = true;
    session.options.momentumSetting = percent;
    const OpticsRunReport report = OpticsRun(session, model, 0);
    EXPECT_FALSE(report.AnyFailed()) << percent;
    std::vector<double> odd;
    for (size_t j = 0; j < d0.size(); ++j) {
      odd.push_back((session.table.columns[2][j][kRowOrbitX] - session.table.columns[1][j][kRowOrbitX]) /
                    (2 * 0.01 * percent));
    }
    return std::make_pair(odd, session);
  };
  const auto [odd1, session1] = oddPart(0.1);
  const auto [odd2, session2] = oddPart(0.2);
  double largest = 0.0;
  for (const OpticsRow& r : d0) largest = std::max(largest, std::abs(r[kRowEtaX]));
  double worstRaw = 0.0;
  for (size_t j = 1; j < d0.size(); ++j) {
    const double extrapolated = (4 * odd1[j] - odd2[j]) / 3;
    EXPECT_NEAR(extrapolated, d0[j][kRowEtaX], 1e-3 * largest) << j;
    for (int c = 1; c <= 2; ++c) {
      worstRaw = std::max(worstRaw, std::abs(session1.table.columns[static_cast<size_t>(c)][j][kRowOrbitXOverDpp] -
                                            d0[j][kRowEtaX]));
    }
  }
  RecordProperty("raw_x_over_dpp_deviation_rel", std::to_string(worstRaw / largest));
}

// Optics at dp/p = 0, -d and +d (percent) from the closed orbit and the periodic solution, with
// the sextupole and multipole kicks on or off.
OpticsSession MomentumRun(LatticeModel& model, double percent, bool nonlinear) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  session.options.momentumMode = true;
  session.options.momentumSetting = percent;
  const OpticsRunReport report = OpticsRun(session, model, 0);
  EXPECT_FALSE(report.AnyFailed()) << percent;
  return session;
}

// The ring tunes at dp/p = +-1e-3 differ by 2e-3 times the analytic chromaticity up to the
// cubic term (xi3 d^2 <= 3e-3 on these rings with sextupoles, more on hmba without them): the
// off-momentum maps and the chromaticity sums describe the same focusing. On thomx the bends'
// fringe-field correction enters the vertical edge focusing off momentum and the analytic sum
// differently (0.65 vertically), so only its horizontal plane is held to it.
TEST_P(ReferenceLattice, TuneChangeOverMomentumIsTheChromaticity) {
  for (const bool sextupoles : {true, false}) {
    const OpticsSession session = MomentumRun(ref_->model, 0.1, sextupoles);
    const auto& s = session.table.summaries;
    const double numericX = static_cast<double>(s[2].tuneX - s[1].tuneX) / 2e-3;
    const double numericY = static_cast<double>(s[2].tuneY - s[1].tuneY) / 2e-3;
    const std::string set = sextupoles ? "_with_sextupoles" : "_natural";
    RecordProperty("chromaticity_x_analytic" + set, std::to_string(s[0].chromX));
    RecordProperty("chromaticity_x_from_tunes" + set, std::to_string(numericX));
    RecordProperty("chromaticity_y_analytic" + set, std::to_string(s[0].chromY));
    RecordProperty("chromaticity_y_from_tunes" + set, std::to_string(numericY));
    // Without sextupoles hmba's cubic chromaticity alone makes 0.015 at this step.
    if (!sextupoles) continue;
    EXPECT_NEAR(numericX, s[0].chromX, 1e-2);
    if (GetParam() != "thomx") {
      EXPECT_NEAR(numericY, s[0].chromY, 1e-2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, ReferenceLattice,
                         ::testing::Values("dba", "fodo10", "fodo20", "hmba", "thomx"));

// Off-momentum ring tunes against NAME_nonlinear.json (another code's expanded-Hamiltonian
// maps), with the sextupole kicks on and off, at the momenta within 1 % where both exist.
class NonlinearReference : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    ref_ = Load(GetParam(), why);
    const fs::path json = kShared / "reference" / (GetParam() + "_nonlinear.json");
    if (!ref_ || !fs::exists(json)) GTEST_SKIP() << "shared nonlinear reference data not found under " << kShared;
    nonlinear_ = ReadText(json);
  }
  std::optional<Reference> ref_;
  std::string nonlinear_;
};

TEST_P(NonlinearReference, OffMomentumTunes) {
  const std::vector<double> dpp = test::JsonNumbersAt(nonlinear_, {"offmomentum_tunes", "dpp"});
  ASSERT_FALSE(dpp.empty());
  const double near = test::JsonNumber(nonlinear_, "offmomentum_tunes_abs_within_0.1pct");
  const double far = test::JsonNumber(nonlinear_, "offmomentum_tunes_abs_within_1pct");
  int compared = 0;
  for (const bool sextupoles : {true, false}) {
    const std::string set = sextupoles ? "with_sextupoles" : "sextupoles_off";
    const std::vector<double> qx = test::JsonNumbersAt(nonlinear_, {"offmomentum_tunes", set, "Qx"});
    const std::vector<double> qy = test::JsonNumbersAt(nonlinear_, {"offmomentum_tunes", set, "Qy"});
    ASSERT_EQ(qx.size(), dpp.size());
    ASSERT_EQ(qy.size(), dpp.size());
    for (const double percent : {0.1, 0.5, 1.0}) {
      const OpticsSession session = MomentumRun(ref_->model, percent, sextupoles);
      for (int side = 1; side <= 2; ++side) {
        const double d = (side == 1 ? -0.01 : 0.01) * percent;
        size_t i = 0;
        while (i < dpp.size() && std::abs(dpp[i] - d) > 1e-12) ++i;
        if (i == dpp.size() || std::isnan(qx[i]) || std::isnan(qy[i])) continue;
        const LatticeSummary& s = session.table.summaries[static_cast<size_t>(side)];
        const double tolerance = percent <= 0.1 ? near : far;
        SCOPED_TRACE(set + " dp/p " + std::to_string(d));
        EXPECT_NEAR(static_cast<double>(s.tuneX), qx[i], tolerance);
        EXPECT_NEAR(static_cast<double>(s.tuneY), qy[i], tolerance);
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 8);
}

INSTANTIATE_TEST_SUITE_P(Shared, NonlinearReference,
                         ::testing::Values("dba", "fodo10", "fodo20", "hmba"));

}  // namespace
}  // namespace zan
