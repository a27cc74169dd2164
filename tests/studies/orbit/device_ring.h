// A ring of FODO cells with a monitor, a horizontal and a vertical corrector after every
// quadrupole, the three named as the caller asks: the names MON, CH and CV give every position
// an element of its own in the expansion, other names one element at every position.
#pragma once

#include <string>

namespace zan::test {

inline constexpr size_t kDeviceRingCells = 8;

inline std::string DeviceRing(const std::string& monitor, const std::string& horizontal, const std::string& vertical) {
  const std::string devices = monitor + ", " + horizontal + ", " + vertical;
  return "Energy = 1.5;\n"
         "D: Drift, L = 0.6; QF: Quadrupole, L = 0.25, K = 1.4; QD: Quadrupole, L = 0.25, K = -1.3;\n"
         "B: Bending, L = 1.0, T = 22.5;\n" +
         monitor + ": Monitor; " + horizontal + ": H-Corrector; " + vertical + ": V-Corrector;\n" +
         "CELL: QF, " + devices + ", D, B, D, QD, " + devices + ", D, B, D;\n" +
         "RING: " + std::to_string(kDeviceRingCells) + "*CELL;\n";
}

}  // namespace zan::test
