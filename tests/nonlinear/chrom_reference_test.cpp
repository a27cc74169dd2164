// Driving terms, tune shifts and chromaticities of the shared reference rings against another
// code's numbers (NAME_nonlinear.json), within the tolerances the files state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "nonlinear/chrom_model.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::JsonNumber;
using test::JsonNumberAt;

using test::kShared;
using test::ReadText;

class ChromReference : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const fs::path lattice = kShared / "lattices" / (GetParam() + ".zan");
    const fs::path json = kShared / "reference" / (GetParam() + "_nonlinear.json");
    if (!fs::exists(lattice) || !fs::exists(json)) {
      GTEST_SKIP() << "shared nonlinear reference data not found under " << kShared;
    }
    ref_ = ReadText(json);
    ASSERT_TRUE(test::ReadAndExpand(lattice, model_));
    ChromOptions options;
    options.incqxx = options.incoct = options.inccr2 = true;
    MessageLog log;
    CollectingLogSink sink;
    log.SetSink(&sink);
    ChromInit(chrom_, model_, options, log, nullptr);
    ASSERT_TRUE(chrom_.periodicFound);
    EvaluateTerms(chrom_);
  }
  std::string ref_;
  LatticeModel model_;
  ChromModel chrom_;
};

// re and im of the object at a path of up to four keys.
Cplx Ref(const std::string& json, const std::string& a, const std::string& b, const std::string& c,
         const std::string& d) {
  return {JsonNumberAt(json, {a, b, c, d, "re"}), JsonNumberAt(json, {a, b, c, d, "im"})};
}

TEST_P(ChromReference, TunesAndPeriods) {
  EXPECT_EQ(chrom_.periods, static_cast<int>(JsonNumber(ref_, "periods")));
  const std::vector<double> q = test::JsonNumbers(ref_, "one_period_tunes");
  ASSERT_EQ(q.size(), 2u);
  // The file's one-period tunes are given without their integer parts on some rings; the
  // period factors need only the fractional parts.
  auto fraction = [](double a, double b) { return std::abs(std::remainder(a - b, 1.0)); };
  EXPECT_LT(fraction(chrom_.qx, q[0]), 1e-6);
  EXPECT_LT(fraction(chrom_.qy, q[1]), 1e-6);
  // The file counts the thin octupoles with the sextupole slices.
  int octupoles = 0;
  for (const OctFamily& o : chrom_.octupoles) octupoles += o.occurrences;
  EXPECT_EQ(static_cast<double>(chrom_.kicks.size() + static_cast<size_t>(octupoles)),
            JsonNumber(ref_, "kick_points_per_period"));
}

TEST_P(ChromReference, FirstOrderGeometricTerms) {
  const double rel = JsonNumber(ref_, "rdt_geometric_rel_of_abs");
  const char* names[] = {"h21000", "h30000", "h10110", "h10020", "h10200"};
  for (int t = 2; t <= 6; ++t) {
    const Cplx want = Ref(ref_, "rdt", "ring", names[t - 2], "sextupoles");
    const Cplx got = chrom_.terms[static_cast<size_t>(t)];
    SCOPED_TRACE(names[t - 2]);
    ASSERT_TRUE(std::isfinite(std::abs(want)));
    EXPECT_NEAR(got.real(), want.real(), rel * std::abs(want));
    EXPECT_NEAR(got.imag(), want.imag(), rel * std::abs(want));
  }
}

// The sextupole parts of h20001, h00201, h10002, and the natural parts of one period with
// ZAN's integration rule (entrance, centre and exit of each half, Simpson's weights), which
// the file gives besides the converged integral (they differ by up to 4e-3 relative on hmba).
TEST_P(ChromReference, ChromaticTermsAndTheirNaturalParts) {
  const char* names[] = {"h20001", "h00201", "h10002"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const Cplx sext = Ref(ref_, "rdt", "ring", names[i], "sextupoles");
    const Cplx natural{JsonNumberAt(ref_, {"rdt", "natural_contribution_ring", names[i], "re"}),
                       JsonNumberAt(ref_, {"rdt", "natural_contribution_ring", names[i], "im"})};
    // 1e-3 of the two parts' sizes, as the reference states.
    const double tol = 1e-3 * (std::abs(sext) + std::abs(natural));
    const Cplx got = chrom_.terms[static_cast<size_t>(7 + i)];
    EXPECT_NEAR(got.real(), sext.real(), tol);
    EXPECT_NEAR(got.imag(), sext.imag(), tol);
    const Cplx rule = Ref(ref_, "rdt", "natural_contribution_one_period", names[i], "entrance_centre_exit_simpson");
    // The optics agree with the linear reference to 1e-5; 1e-4 of the size leaves room.
    const Cplx own = chrom_.naturalOnePeriod[static_cast<size_t>(i)];
    EXPECT_NEAR(own.real(), rule.real(), 1e-4 * std::abs(rule));
    EXPECT_NEAR(own.imag(), rule.imag(), 1e-4 * std::abs(rule));
  }
}

TEST_P(ChromReference, TuneShiftsWithAmplitude) {
  const double rel = JsonNumber(ref_, "adts_analytic_rel");
  const char* keys[] = {"dQx_d2Jx", "dQx_d2Jy", "dQy_d2Jy"};
  for (int i = 0; i < 3; ++i) {
    const double want = JsonNumberAt(ref_, {"adts", "zan_formula_terms_12_14_per_2J", keys[i]});
    EXPECT_NEAR(chrom_.terms[static_cast<size_t>(12 + i)].real(), want, rel * std::abs(want)) << keys[i];
  }
}

TEST_P(ChromReference, SecondOrderTerms) {
  const double rel = JsonNumber(ref_, "second_order_rdt_rel_of_abs");
  const char* names[] = {"h31000", "h40000", "h20110", "h11200", "h20020", "h20200", "h00310", "h00400"};
  for (int i = 0; i < kSecondOrderTerms; ++i) {
    SCOPED_TRACE(names[i]);
    // The sextupole part, in the convention of the first-order terms (the reference code's).
    Cplx sext{};
    const size_t nf = chrom_.families.size();
    for (size_t f = 0; f < nf; ++f) {
      for (size_t g = 0; g < nf; ++g) {
        sext += chrom_.families[f].sliceStrength * chrom_.families[g].sliceStrength *
                chrom_.pairs[f * nf + g].secondOrder[static_cast<size_t>(i)];
      }
    }
    const Cplx want = Ref(ref_, "rdt", "second_order_ring", names[i], "pyat_sextupole_second_order");
    EXPECT_NEAR(sext.real(), want.real(), rel * std::abs(want));
    EXPECT_NEAR(sext.imag(), want.imag(), rel * std::abs(want));
    // With the octupoles: the sum of the two parts.
    Cplx oct{};
    if (ref_.find("pyat_octupole_first_order") != std::string::npos) {
      oct = Ref(ref_, "rdt", "second_order_ring", names[i], "pyat_octupole_first_order");
    }
    const Cplx got = chrom_.terms[static_cast<size_t>(15 + i)];
    EXPECT_NEAR(got.real(), (want + oct).real(), rel * (std::abs(want) + std::abs(oct)));
    EXPECT_NEAR(got.imag(), (want + oct).imag(), rel * (std::abs(want) + std::abs(oct)));
  }
}

TEST_P(ChromReference, ChromaticityFit) {
  ASSERT_TRUE(chrom_.fit.valid);
  const double lin = JsonNumber(ref_, "linear_chromaticity_abs");
  const std::vector<double> analytic =
      test::JsonNumbersAt(ref_, {"chromaticity_fit", "analytic_linear_chromaticity", "with_sextupoles"});
  ASSERT_EQ(analytic.size(), 2u);
  EXPECT_NEAR(chrom_.terms[0].real(), analytic[0], lin);
  EXPECT_NEAR(chrom_.terms[1].real(), analytic[1], lin);
  const std::vector<double> x = test::JsonNumbersAt(ref_, {"chromaticity_fit", "taylor_at_0", "with_sextupoles", "x"});
  const std::vector<double> y = test::JsonNumbersAt(ref_, {"chromaticity_fit", "taylor_at_0", "with_sextupoles", "y"});
  ASSERT_EQ(x.size(), 3u);
  const double quadratic = JsonNumber(ref_, "quadratic_chromaticity_rel");
  const double cubic = JsonNumber(ref_, "cubic_chromaticity_rel");
  EXPECT_NEAR(chrom_.terms[10].real(), x[1], quadratic * std::abs(x[1]));
  EXPECT_NEAR(chrom_.terms[11].real(), y[1], quadratic * std::abs(y[1]));
  EXPECT_NEAR(chrom_.terms[23].real(), x[2], cubic * std::abs(x[2]));
  EXPECT_NEAR(chrom_.terms[24].real(), y[2], cubic * std::abs(y[2]));
  // The analytic linear chromaticity and its sextupole part.
  const Chromaticity xi = LinearChromaticity(chrom_);
  const double p = chrom_.periods;
  EXPECT_NEAR(p * xi.x, analytic[0], lin);
  EXPECT_NEAR(p * xi.y, analytic[1], lin);
  EXPECT_NEAR(p * (xi.x - chrom_.naturalChromX), JsonNumberAt(ref_, {"chromaticity_fit", "sextupole_sum", "x"}), lin);
  EXPECT_NEAR(p * (xi.y - chrom_.naturalChromY), JsonNumberAt(ref_, {"chromaticity_fit", "sextupole_sum", "y"}), lin);
}

INSTANTIATE_TEST_SUITE_P(Shared, ChromReference, ::testing::Values("dba", "fodo10", "fodo20", "hmba"));

}  // namespace
}  // namespace zan
