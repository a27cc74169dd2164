// Dynamic aperture of the hmba ring against the independent reference
// (../shared/reference/hmba_tracking.json, `da_xy` and `da_xdpp`, its `model` values: the same
// kick-record model recomputed by another code) on the reference's own grids and turns.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "optics/solution/optics_run.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"
#include "tracking/aperture/da_study.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// The strings of the array after "key", searched from `from`.
std::vector<std::string> StringsAfter(const std::string& json, const std::string& key, size_t from) {
  std::vector<std::string> out;
  size_t at = json.find("\"" + key + "\"", from);
  if (at == std::string::npos) return out;
  const size_t end = json.find(']', at);
  at = json.find('[', at);
  for (size_t q = json.find('"', at); q < end; q = json.find('"', q + 1)) {
    const size_t close = json.find('"', q + 1);
    out.push_back(json.substr(q + 1, close - q - 1));
    q = close;
  }
  return out;
}

struct Case {
  const char* key;
  const char* verticalKey;
  DaPlane plane;
};

class DaReference : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const fs::path lattice = test::kShared / "lattices" / "hmba.zan";
    const fs::path json = test::kShared / "reference" / "hmba_tracking.json";
    if (!fs::exists(lattice) || !fs::exists(json)) {
      GTEST_SKIP() << "shared reference data not found under " << test::kShared.string();
    }
    json_ = test::ReadText(json);
    ASSERT_TRUE(test::ReadAndExpand(lattice, model_));
    OpticsSession session;
    AllocateOpticsTable(session.table, model_);
    SelectStart(session.options, model_, kStartPeriodic);
    OpticsRun(session, model_, 0);
  }
  std::string json_;
  LatticeModel model_;
};

// Whether cell (h, v) of the rows has a cell of the other state within two cells of it: the
// border of the surviving region is chaotic, with islands of one or two cells next to it (the
// element-by-element reference loses the cells of this kind that ZAN loses).
bool OnBorder(const std::vector<std::string>& rows, int h, int v) {
  const char c = rows[static_cast<size_t>(v)][static_cast<size_t>(h)];
  for (int dv = -2; dv <= 2; ++dv) {
    for (int dh = -2; dh <= 2; ++dh) {
      const int vv = v + dv, hh = h + dh;
      if (vv < 0 || hh < 0 || vv >= static_cast<int>(rows.size()) ||
          hh >= static_cast<int>(rows[0].size())) {
        continue;
      }
      if (rows[static_cast<size_t>(vv)][static_cast<size_t>(hh)] != c) return true;
    }
  }
  return false;
}

TEST_P(DaReference, SurvivingCellsAgreeWithTheModel) {
  const Case c = GetParam();
  const size_t section = json_.find(std::string("\"") + c.key + "\"");
  const size_t model = json_.find("\"model\"", section);
  const std::vector<double> h = test::JsonNumbersFrom(json_, "x_centres_mm", section);
  const std::vector<double> v = test::JsonNumbersFrom(json_, c.verticalKey, section);
  const int turns = static_cast<int>(test::JsonNumbersFrom(json_, "turns", section).at(0));
  const std::vector<std::string> want = StringsAfter(json_, "rows_bottom_to_top", model);
  const double fraction = test::JsonNumbersFrom(json_, "surviving_fraction", model).at(0);
  const double area = test::JsonNumbersFrom(json_, "surviving_area", model).at(0);
  const double maxDiffering = test::JsonNumber(json_, std::string(c.key) + "_cells_differing_max");
  const double fractionTol = test::JsonNumber(json_, "da_surviving_fraction_abs");
  ASSERT_EQ(want.size(), v.size());

  DaSettings s;
  s.plane = c.plane;
  s.turns = turns;
  s.elementApertures = false;
  s.aperxMm = s.aperyMm = 50.0;
  const DaStudy study(model_, s);
  DaGrid grid = CentreGrid(c.plane, h.front(), h.back(), static_cast<int>(h.size()), v.front(), v.back(),
                           static_cast<int>(v.size()));
  ASSERT_TRUE(study.Run(grid, {}));
  const std::vector<std::string> got = SurvivalRows(grid);
  int differing = 0;
  for (size_t iv = 0; iv < want.size(); ++iv) {
    for (size_t ih = 0; ih < want[iv].size(); ++ih) {
      if (got[iv][ih] == want[iv][ih]) continue;
      ++differing;
      EXPECT_TRUE(OnBorder(want, static_cast<int>(ih), static_cast<int>(iv))) << "cell " << ih << ", " << iv;
    }
  }
  EXPECT_LE(differing, maxDiffering);
  EXPECT_NEAR(SurvivingFraction(grid), fraction, fractionTol);
  EXPECT_NEAR(SurvivingArea(grid), area, fractionTol * area / fraction);
}

INSTANTIATE_TEST_SUITE_P(Hmba, DaReference,
                         ::testing::Values(Case{"da_xy", "y_centres_mm", DaPlane::kXY},
                                           Case{"da_xdpp", "dpp_centres_percent", DaPlane::kXDpp}),
                         [](const auto& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace zan
