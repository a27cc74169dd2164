// The particle file of batch tracking: line ends of either kind, blank lines, and every way a
// line can be wrong, with the line named.
#include "core/files/particle_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan {
namespace {

TEST(ParticleTable, ReadsLfAndCrLfAlike) {
  for (const std::string end : {"\n", "\r\n"}) {
    std::string error;
    // Two things here are not errors: the blank after the comma in the first row, and the empty
    // line that the doubled line end puts between the rows, which must not count as a row.
    const auto rows = ParseParticleTable(
        "x_mm,px_mrad,y_mm,py_mrad,dpp_percent" + end + "1, 2,3,4,-0.5" + end + end + "0,0,0,0,1e-3" + end, error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], (ParticleRow{1, 2, 3, 4, -0.5}));
    EXPECT_EQ((*rows)[1], (ParticleRow{0, 0, 0, 0, 1e-3}));
  }
}

TEST(ParticleTable, WrongLinesAreNamed) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "the first line must be x_mm,px_mrad,y_mm,py_mrad,dpp_percent"},
      {"x,y\n1,2,3,4,5\n", "the first line must be"},
      {"x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,2,3,4\n", "line 2 needs five numbers"},
      {"x_mm,px_mrad,y_mm,py_mrad,dpp_percent\r\n1,2,3,4,5\r\n1,2,3,4,5,6\r\n", "line 3 needs five numbers"},
      {"x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,2,3,4,5,6\n", "not 6 columns"},
      {"x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,2,nan,4,5\n", "line 2 needs five numbers"},
      {"x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,2,,4,5\n", "line 2 needs five numbers"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseParticleTable(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zan
