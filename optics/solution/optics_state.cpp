/*
 * Turns the beta and alpha of both planes into one matrix, with gamma derived so that each plane's
 * block has determinant 1; neither beta may be zero.
 */
#include "optics/solution/optics_state.h"

namespace zan {

Matrix5 MakeTwissMatrix(double betax, double alphax, double betay, double alphay) {
  Matrix5 b = Matrix5::Identity();
  b(0, 0) = betax;
  b(0, 1) = b(1, 0) = -alphax;
  b(1, 1) = (1.0 + alphax * alphax) / betax;
  b(2, 2) = betay;
  b(2, 3) = b(3, 2) = -alphay;
  b(3, 3) = (1.0 + alphay * alphay) / betay;
  return b;
}

}  // namespace zan
