#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "studies/lgb/lgb_table.h"

namespace zan {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LgbTable, OneLinePerSliceThenTheEnd) {
  LgbStudy study;
  study.parameters.slices = 4;
  study.parameters.energy = 3.0;
  InitLgbReference(study);
  const std::vector<std::string> lines = Lines(LgbTableText(study));
  ASSERT_EQ(lines.size(), 2u + 4u + 2u);
  EXPECT_EQ(lines[0].substr(0, 12), "#     S[m]  ");
  EXPECT_EQ(lines[1].size(), 99u);
  EXPECT_EQ(lines[7], lines[1]);
  // Slice 1 of 4 equal slices of 1 degree: s = 0.1 m, 1 degree before, 1 degree in it.
  EXPECT_EQ(lines[3].substr(0, 43), "1.0000E-01 1.0000E-01 1.0000E+00 1.0000E+00");
  std::istringstream fields(lines[3]);
  std::vector<double> v;
  for (double x; fields >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 9u);
  EXPECT_NEAR(v[4], study.constants.brho * study.constants.h0, 1e-4);  // B [T]
  EXPECT_NEAR(v[5], study.profile.beta[1], 1e-4 * v[5]);
  // End line: s = L, blanks, total angle, blanks, then the optics at the end.
  EXPECT_EQ(lines[6].substr(0, 32), "4.0000E-01" + std::string(12, ' ') + "4.0000E+00");
  EXPECT_EQ(lines[6].substr(32, 23), std::string(23, ' '));
  EXPECT_NE(lines[6][55], ' ');
}

TEST(LgbTable, FileNameFromTheLatticeFile) {
  LatticeModel model;
  model.workingDirectory = "/tmp/w/";
  model.latticeFileName = "/data/ring.v2.zan";
  EXPECT_EQ(LgbTableFileName(model, "LGB"), "/tmp/w/ring_LGB_LGB.txt");
}

}  // namespace
}  // namespace zan
