// Magnet currents: the strengths of the lattice's magnets converted into power-supply currents
// with the calibration and allocation data of the side files, summed up per power supply.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/settings/diag_file.h"
#include "core/text/log.h"

namespace zan {

// The current of one allocation entry of a lattice element.
struct MagnetCurrent {
  double knob = 0.0;      // q, the element's primary strength as a knob shows it
  double strength = 0.0;  // k per magnetic length of the calibration
  double current = 0.0;   // I [A], 0 when uncalibrated
  double slope = 0.0;     // relative slope dB/dI at I
  bool calibrated = false;
};

// Strength per magnetic length: Bending angle / LENG, Sextupole q / LENG, other kinds
// q / LENG without length and q L / LENG with; the polarity "neg" turns the sign for the
// current. An entry without calibration or with TLIN = 0 is uncalibrated (current 0); one
// whose calibration has no magnetic length (LENG = 0) has strength 0 too.
MagnetCurrent MagnetCurrentOf(LatticeModel& model, int element, const AllocationEntry& entry, MessageLog& log);

struct PowerSupplySummary {
  std::string name;
  int count = 0;
  double meanCurrent = 0.0;
  double minCurrent = 0.0;
  double maxCurrent = 0.0;
  double meanSlope = 0.0;
};

// One row of the magnets of a power supply.
struct SupplyMagnet {
  std::string element;
  std::string device;
  std::string calibration;
  int polarity = 0;
  double strength = 0.0;
  double current = 0.0;
};

struct CurrentTable {
  std::vector<PowerSupplySummary> supplies;  // in the order of first appearance
};

// Converts every allocation entry of every lattice element, in table order, writing the
// trace of the conversion to `trace`, and sums the power supplies up.
CurrentTable BuildCurrentTable(LatticeModel& model, TraceSink& trace, MessageLog& log);

// The magnets of the power supply `name`: every allocation entry of every lattice element
// (table order) that it feeds.
std::vector<SupplyMagnet> MagnetsOfSupply(LatticeModel& model, const std::string& name, MessageLog& log);

// "-" for polarity -1, "~" for 0, "+" for +1.
char PolarityCharacter(int polarity);

}  // namespace zan
