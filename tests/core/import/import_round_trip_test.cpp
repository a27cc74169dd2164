// Every shared lattice and the example, exported for MAD-X and elegant and imported back, has
// the same optics: the exports write round-trip numbers, and the import is their inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/expansion/expansion.h"
#include "core/files/lattice_writer.h"
#include "tests/core/import/import_test_util.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

struct RoundTrip {
  std::string lattice;  // path below the shared directory, or the example
  import::ImportFormat format;
};

std::string Name(const ::testing::TestParamInfo<RoundTrip>& info) {
  std::string name = std::filesystem::path(info.param.lattice).stem().string();
  return name + (info.param.format == import::ImportFormat::kMadX ? "_madx" : "_elegant");
}

class ExportImportRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Sums over some hundred elements of numbers read back as the same doubles: what differs is
// only the order of a few operations (expressions re-evaluated), far below these bounds.
constexpr double kTuneTolerance = 1e-10;
constexpr double kRelative = 1e-9;

void ExpectNearRelative(double a, double b, const char* what) {
  EXPECT_NEAR(a, b, kRelative * std::max(1.0, std::abs(b))) << what;
}

TEST_P(ExportImportRoundTrip, KeepsTheOptics) {
  const std::filesystem::path path = GetParam().lattice.starts_with("examples/")
                                         ? std::filesystem::path(ZAN_SOURCE_DIR) / GetParam().lattice
                                         : test::kShared / GetParam().lattice;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
  LatticeModel original;
  ASSERT_TRUE(test::ReadAndExpand(path, original));
  const bool madx = GetParam().format == import::ImportFormat::kMadX;
  const std::string text = GenerateLatticeText(original, madx ? LatticeFormat::kMadX : LatticeFormat::kElegant);
  test::Imported imported = test::ImportText(text, GetParam().format, original.activeSegment,
                                             madx ? "export.madx" : "export.lte");
  ASSERT_TRUE(imported.result.ok) << imported.Messages();
  // What the exports do not carry: the energy (elegant) and the number of superperiods of the
  // segment (ZAN's NPER; the other codes would repeat the line).
  imported.model.glob.energy = original.glob.energy;
  const int active = SegmentIndex(imported.model, imported.model.activeSegment);
  ASSERT_GE(active, 0);
  imported.model.segments[static_cast<size_t>(active)].periods = original.glob.periods;
  MessageLog log;
  ASSERT_TRUE(ExpandLattice(imported.model, log));

  for (const bool nonlinear : {false, true}) {
    SCOPED_TRACE(nonlinear ? "nonlinear" : "linear");
    const OpticsSession a = test::Periodic(original, nonlinear);
    const OpticsSession b = test::Periodic(imported.model, nonlinear);
    const LatticeSummary& x = a.table.summaries[0];
    const LatticeSummary& y = b.table.summaries[0];
    ASSERT_EQ(x.solved, y.solved);
    EXPECT_NEAR(static_cast<double>(y.tuneX), static_cast<double>(x.tuneX), kTuneTolerance);
    EXPECT_NEAR(static_cast<double>(y.tuneY), static_cast<double>(x.tuneY), kTuneTolerance);
    // The natural chromaticity; with the sextupoles' kicks it depends on ZAN's number of
    // slices of a thick sextupole, an integration setting the other codes' files do not carry.
    if (!nonlinear) {
      ExpectNearRelative(y.chromX, x.chromX, "chromaticity x");
      ExpectNearRelative(y.chromY, x.chromY, "chromaticity y");
    }
    ExpectNearRelative(y.i1, x.i1, "I1");
    ExpectNearRelative(y.i2, x.i2, "I2");
    ExpectNearRelative(y.i3, x.i3, "I3");
    ExpectNearRelative(y.i4, x.i4, "I4");
    ExpectNearRelative(y.i5, x.i5, "I5");
    // Position by position where the lattices have the same positions (composite imports, a
    // thick element as a thin one between drifts, add positions; then the ends agree).
    const auto& rx = a.table.columns[0];
    const auto& ry = b.table.columns[0];
    if (rx.size() == ry.size()) {
      for (size_t j = 0; j < rx.size(); ++j) {
        for (int column : {kRowS, kRowBetaX, kRowAlphaX, kRowBetaY, kRowAlphaY, kRowEtaX, kRowEtaXP, kRowPhaseX, kRowPhaseY}) {
          ASSERT_NEAR(ry[j][column], rx[j][column], kRelative * std::max(1.0, std::abs(rx[j][column])))
              << "position " << j << " column " << column;
        }
      }
    } else {
      ADD_FAILURE() << "positions differ: " << rx.size() << " and " << ry.size();
    }
  }
}

std::vector<RoundTrip> Cases() {
  std::vector<RoundTrip> cases;
  for (const char* lattice : {"lattices/dba.zan", "lattices/fodo10.zan", "lattices/fodo20.zan", "lattices/hmba.zan",
                              "lattices/thomx.zan", "examples/dba_ring.zan"}) {
    for (const import::ImportFormat format : {import::ImportFormat::kMadX, import::ImportFormat::kElegant}) {
      cases.push_back({lattice, format});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lattices, ExportImportRoundTrip, ::testing::ValuesIn(Cases()), Name);

}  // namespace
}  // namespace zan
