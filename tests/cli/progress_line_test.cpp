// The durations of progress lines: whole units, never an exponent or a cut number.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/support/progress_line.h"

namespace zan::cli {
namespace {

TEST(DurationText, WholeUnitsForEveryRange) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.0, "0 s"},       {0.4, "0 s"},         {50.0, "50 s"},  {119.4, "119 s"},
               {120.0, "2 min"},   {3000.0, "50 min"},   {7199.0, "120 min"},
               {7200.0, "2.0 h"},  {9000.0, "2.5 h"},    {360000.0, "100.0 h"},
               {-1.0, "? s"},      {std::nan(""), "? s"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace zan::cli
