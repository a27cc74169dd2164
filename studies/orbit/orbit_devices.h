// The devices of the orbit study, collected from the lattice positions in order: beam-position
// monitors, horizontal and vertical correctors (orbit mode) and pulsed kickers (injection mode).
// Every Monitor, H-Corrector and V-Corrector position whose element no other position shares
// takes part in the correction, whatever its name (the orbit study gives shared ones an element
// of their own first); the others are shown only.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

enum class OrbitMode { kOrbit = 0, kInjection = 1 };

struct OrbitBpm {
  int position = 0;
  int element = -1;
  bool used = false;
  double s = 0.0;                       // path length after the monitor [m]
  double refX = 0.0, refY = 0.0;        // reference orbit [m]
  double betaX = 0.0, betaY = 0.0;      // filled with the response matrix
  double muX = 0.0, muY = 0.0;          // phase from the lattice start [rad]
};

struct OrbitCorrector {
  int position = 0;
  int element = -1;
  int plane = 0;  // 0 horizontal, 1 vertical
  bool used = false;
  double s = 0.0;
  double beta = 0.0, mu = 0.0;  // of its plane, filled with the response matrix
};

struct OrbitKicker {
  int position = 0;
  int element = -1;
  double s = 0.0;
  bool orderBelowOne = false;  // the kicker element's N < 1
};

struct OrbitDevices {
  std::vector<OrbitBpm> bpms;
  std::vector<OrbitCorrector> correctors;
  std::vector<OrbitKicker> kickers;
  // Indices into bpms / correctors.
  std::vector<int> horizontal, vertical;          // all correctors of a plane
  std::vector<int> usedHorizontal, usedVertical;  // nh, nv
  std::vector<int> usedBpms;                      // m

  const std::vector<int>& Used(int plane) const { return plane == 0 ? usedHorizontal : usedVertical; }
  const std::vector<int>& All(int plane) const { return plane == 0 ? horizontal : vertical; }
};

// Collects the devices of the mode (correctors in orbit mode, kickers in injection mode).
OrbitDevices CollectOrbitDevices(const LatticeModel& model, OrbitMode mode);

// Gives a lattice without correctors a thin horizontal and vertical corrector right after every
// monitor (names CH001, CV001, ... that no element has yet; instance copies). They are not
// girder-mountable, so that misalignments drawn with a seed stay those of the bare lattice. Returns the number of monitors so equipped, 0 when the lattice has correctors or
// monitors are missing; -1 (nothing changed, message in `error`) when the element or position
// tables would overflow.
int AddCorrectorsAtMonitors(LatticeModel& model, std::string& error);

}  // namespace zan
