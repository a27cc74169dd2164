/*
 * Converts magnet strengths into power-supply currents and gathers them per supply.
 * MagnetCurrentOf does the conversion for one allocation entry, and both the full table and the
 * list for a single supply go through it, so their currents agree for the same model.
 * BuildCurrentTable also traces each entry and folds it into running sums, which keep no single
 * magnets; MagnetsOfSupply therefore converts them again.
 */
#include "studies/currents/currents_table.h"

#include <charconv>
#include <algorithm>
#include <cmath>

#include "core/files/side_files.h"

namespace zan {
namespace {

// A number right-aligned in 8 characters with 3 decimals.
std::string Trace8(double x) {
  char buffer[512];  // the longest double in fixed point has 309 integer digits
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
  std::string text(buffer, result.ptr);
  // 1.5 becomes "1.500" with three spaces in front; 12345.678 has nine characters and is kept
  // uncut, which widens its column.
  if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
  return text;
}

const CalibrationEntry* CalibrationOf(const LatticeModel& model, const AllocationEntry& entry) {
  // An index outside the table, negative ones included, means no calibration. The returned pointer
  // refers into model.calibration and lasts only while that vector is unchanged.
  if (entry.calibration < 0 || entry.calibration >= static_cast<int>(model.calibration.size())) return nullptr;
  return &model.calibration[static_cast<size_t>(entry.calibration)];
}

void AddToSupply(CurrentTable& table, const std::string& name, double current, double slope) {
  for (PowerSupplySummary& s : table.supplies) {
    if (s.name != name) continue;
    s.minCurrent = std::min(s.minCurrent, current);
    s.maxCurrent = std::max(s.maxCurrent, current);
    // Running mean: with two currents averaging 15, a third of 30 gives (2 * 15 + 30) / 3 = 20.
    // The count may rise only after both means, which need the old value.
    s.meanCurrent = (s.count * s.meanCurrent + current) / (s.count + 1);
    s.meanSlope = (s.count * s.meanSlope + slope) / (s.count + 1);
    ++s.count;
    return;
  }
  // The first entry of a supply is its mean, minimum and maximum at once.
  table.supplies.push_back({name, 1, current, current, current, slope});
}

}  // namespace

MagnetCurrent MagnetCurrentOf(LatticeModel& model, int element, const AllocationEntry& entry, MessageLog& log) {
  MagnetCurrent m;
  const Element& e = model.latticeElements[static_cast<size_t>(element)];
  const CalibrationEntry* c = CalibrationOf(model, entry);
  // Set before the early returns, so that the trace shows the knob value of uncalibrated entries
  // too.
  m.knob = GetKnobValue(model, element, 0, log);
  // Without a calibration, or one of no magnetic length, there is nothing to convert.
  if (c == nullptr || c->length == 0.0) return m;
  const double length = c->length;
  if (e.kind == kBending) {
    m.strength = e.bend.angle / length;
  } else if (e.kind == kSextupole || e.length == 0.0) {
    // Here the knob value is taken as already integrated over the length, so only the magnetic
    // length divides it.
    m.strength = m.knob / length;
  } else {
    // The product of strength and length is kept: a knob value of 2 on 0.5 m with a magnetic
    // length of 0.4 m gives 2 * 0.5 / 0.4 = 2.5.
    m.strength = m.knob * e.length / length;
  }
  if (c->tlin == 0.0) return m;
  // Only -1 turns the sign; polarity 0 converts like +1. The turned sign goes into the current,
  // while m.strength keeps its own.
  const double sign = entry.polarity == -1 ? -1.0 : 1.0;
  m.calibrated = true;
  m.current = getIfromB(*c, sign * m.strength, model.glob.energy, log);
  // The slope is taken at the current just found, so this step has to follow getIfromB.
  m.slope = getdBdI(*c, m.current);
  return m;
}

CurrentTable BuildCurrentTable(LatticeModel& model, TraceSink& trace, MessageLog& log) {
  CurrentTable table;
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    const Element& e = model.latticeElements[i];
    trace.WriteLine(e.name + std::string(54, '-'));
    for (const AllocationEntry& entry : e.allocation) {
      const MagnetCurrent m = MagnetCurrentOf(model, static_cast<int>(i), entry, log);
      const CalibrationEntry* c = CalibrationOf(model, entry);
      std::string line = e.name + " | " + Trace8(c != nullptr ? c->length : 0.0) + " | " + Trace8(e.length) +
                         " | " + entry.device + " | " + Trace8(m.knob) + " | " + Trace8(m.strength);
      // This text stands for every uncalibrated entry, also one without a calibration or with zero
      // magnetic length.
      line += m.calibrated ? " | " + Trace8(m.current) : " | ERROR (tlin=0)";
      trace.WriteLine(line);
      // Uncalibrated entries are counted as well, with current 0 and slope 0.
      AddToSupply(table, entry.powerSupply, m.current, m.slope);
    }
  }
  return table;
}

std::vector<SupplyMagnet> MagnetsOfSupply(LatticeModel& model, const std::string& name, MessageLog& log) {
  std::vector<SupplyMagnet> magnets;
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    for (const AllocationEntry& entry : model.latticeElements[i].allocation) {
      // Filtering first means that only the entries of this supply are converted.
      if (entry.powerSupply != name) continue;
      const MagnetCurrent m = MagnetCurrentOf(model, static_cast<int>(i), entry, log);
      const CalibrationEntry* c = CalibrationOf(model, entry);
      magnets.push_back({model.latticeElements[i].name, entry.device, c != nullptr ? c->name : std::string(),
                         entry.polarity, m.strength, m.current});
    }
  }
  return magnets;
}

char PolarityCharacter(int polarity) {
  // Polarity 0 gets its own sign here, although the conversion treats it as positive.
  if (polarity < 0) return '-';
  return polarity == 0 ? '~' : '+';
}

}  // namespace zan
