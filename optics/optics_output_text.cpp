/*
 * Composes the optics reports as strings: the lattice parameters as plain text and as an HTML
 * table, the beta file with magnet list, optics table and sampled curves, and the magnet list with
 * strengths. Nothing is written to disk here; the caller does that. The parameter reports read a
 * finished summary, the beta file reads column 0 of the optics table row by row, and the magnet
 * list needs the model alone because it adds up the positions itself.
 */
#include "optics/optics_output_text.h"

#include <array>

#include "core/text/format.h"
#include "optics/optics_output_fields.h"

namespace zan {
namespace {

// A quantity of the plain-text parameter list: its 31-character label and its value in
// fixed(precision, decimals). A null label stands for an empty line.
struct ParameterLine {
  const char* label;
  // The lambdas in the table capture nothing, so they convert to plain function pointers and the
  // table can be constexpr.
  double (*value)(const LatticeSummary&, const LatticeModel&);
  int precision, decimals;
};

// The order here is the order of the printed lines. The lambdas convert to the unit in the label:
// the summary holds the energy loss in keV, so 512 prints as 0.512 MeV, and emittances and damping
// times are scaled from m rad and s to nm and ms. The array size must match the number of entries:
// a larger one would add entries with null labels, which print as empty lines.
constexpr std::array<ParameterLine, 16> kParameterLines{{
    {"Circumference           [m]    ", [](const LatticeSummary& s, const LatticeModel&) { return s.length; }, 12, 6},
    {"Horizontal Tune                ",
     [](const LatticeSummary& s, const LatticeModel&) { return static_cast<double>(s.tuneX); }, 12, 6},
    {"Vertical   Tune                ",
     [](const LatticeSummary& s, const LatticeModel&) { return static_cast<double>(s.tuneY); }, 12, 6},
    {"Nat. hor. Chromaticity         ", [](const LatticeSummary& s, const LatticeModel&) { return s.chromX; }, 12, 6},
    {"Nat. vert.Chromaticity         ", [](const LatticeSummary& s, const LatticeModel&) { return s.chromY; }, 12, 6},
    {"Momentum compaction            ", [](const LatticeSummary& s, const LatticeModel&) { return s.alphaC; }, -8, 2},
    {"Hor.damp.partition Jx          ", [](const LatticeSummary& s, const LatticeModel&) { return s.jx; }, 12, 6},
    {nullptr, nullptr, 0, 0},
    {"Energy                  [GeV]  ", [](const LatticeSummary&, const LatticeModel& m) { return m.glob.energy; }, 12, 6},
    {"Radiated energy/turn    [MeV]  ",
     [](const LatticeSummary& s, const LatticeModel&) { return s.energyLoss / 1000.0; }, 12, 6},
    {"Natural Emittance       [nm]   ", [](const LatticeSummary& s, const LatticeModel&) { return 1e9 * s.emitX; }, 12, 6},
    {"Approx.vert. Emittance  [nm]   ", [](const LatticeSummary& s, const LatticeModel&) { return 1e9 * s.emitY; }, 12, 6},
    {"Natural energy spread          ", [](const LatticeSummary& s, const LatticeModel&) { return s.energySpread; }, -8, 2},
    {"Hor.  damping time      [ms]   ", [](const LatticeSummary& s, const LatticeModel&) { return 1000.0 * s.tauX; }, 12, 6},
    {"Vert. damping time      [ms]   ", [](const LatticeSummary& s, const LatticeModel&) { return 1000.0 * s.tauY; }, 12, 6},
    {"Long. damping time      [ms]   ", [](const LatticeSummary& s, const LatticeModel&) { return 1000.0 * s.tauE; }, 12, 6},
}};

std::string HtmlRow(const std::string& label, const std::string& value, const std::string& unit) {
  // The unit cell is written even when the unit is empty, so the rows keep the three columns that
  // the heading spans.
  return "<tr><td class=\"datnam\">" + label + "</td><td class=\"datval\">" + value +
         "</td><td class=\"datnam\">" + unit + "</td></tr>\n";
}

// A row of the optics table of "_beta.txt": the eleven values of `r`, each 12:6.
std::string OpticsLine(const OpticsRow& r) {
  std::string line;
  // The order must match the column heading that BetaText writes above these lines. The orbit is
  // scaled from m and rad to the mm and mrad named there.
  for (const double v : {r[kRowS], r[kRowBetaX], r[kRowBetaY], r[kRowAlphaX], r[kRowAlphaY],
                         r[kRowEtaX], r[kRowEtaXP], r[kRowPhaseX], r[kRowPhaseY],
                         1000.0 * r[kRowOrbitX], 1000.0 * r[kRowOrbitXP]}) {
    line += FieldFixed(v, 12, 6);
  }
  return line + "\n";
}

// Fields of 12:6 after the letter, the name and one blank of a "_mag.txt" line.
std::string MagnetLine(char letter, const std::string& name, std::initializer_list<double> values) {
  // The braces make a string of these two characters; with parentheses the letter would be taken
  // as a repeat count.
  std::string line{letter, ' '};
  line += name + " ";
  for (const double v : values) line += FieldFixed(v, 12, 6);
  return line + "\n";
}

}  // namespace

std::string LatticeParameterText(const LatticeSummary& summary, const LatticeModel& model) {
  std::string text = "Lattice Parameters\n\n";
  text += model.latticeFileName + ":" + model.activeSegment + "\n\n";
  for (const ParameterLine& line : kParameterLines) {
    if (line.label == nullptr) {
      text += "\n";
      // The value pointer is null as well on such a line, so it must be skipped before the call
      // below.
      continue;
    }
    text += line.label + FormatFixed(line.value(summary, model), line.precision, line.decimals) + "\n";
  }
  text += "\nRadiation Integrals:\n";
  // Units and integrals are matched by index. The units are padded to six characters so that the
  // values start in the same column.
  constexpr std::array<const char*, 5> kUnits{"[m]   ", "[1/m] ", "[1/m2]", "[1/m] ", "[1/m] "};
  const std::array<double, 5> integrals{summary.i1, summary.i2, summary.i3, summary.i4, summary.i5};
  for (size_t n = 0; n < integrals.size(); ++n) {
    text += "      I" + std::to_string(n + 1) + "  " + kUnits[n] + "   " + FormatFixed(integrals[n], -10, 2) + "\n";
  }
  return text;
}

std::string LatticeParameterHtml(const LatticeSummary& s, const LatticeModel& model,
                                 const std::string& latticeName) {
  std::string html = "<table>\n";
  html += "<tr><th colspan=3>Lattice:Segment = " + latticeName + ":" + model.activeSegment + "</th></tr>\n";
  // Periodicity and beam energy come from the model, the other values from the summary.
  html += HtmlRow("Periodicity", std::to_string(model.glob.periods), "");
  html += HtmlRow("Circumference", FormatFixed(s.length, 8, 2), "m");
  html += HtmlRow("Working point Qx/Qy",
                  FormatFixed(static_cast<double>(s.tuneX), 7, 2) + "/" +
                      FormatFixed(static_cast<double>(s.tuneY), 7, 2),
                  "");
  html += HtmlRow("Natural chromaticities", FormatFixed(s.chromX, 7, 1) + "/" + FormatFixed(s.chromY, 7, 1), "");
  html += HtmlRow("Momentum compaction", FormatFixed(s.alphaC, -3, 2), "");
  html += HtmlRow("Horizontal damping Jx", FormatFixed(s.jx, 6, 3), "");
  html += HtmlRow("Beam energy", FormatFixed(model.glob.energy, 7, 2), "GeV");
  // Printed in keV as the summary holds it, unlike the plain-text list, which converts to MeV.
  html += HtmlRow("Radiated energy/turn", FormatFixed(s.energyLoss, 6, 1), "keV");
  html += HtmlRow("Natural emittance", FormatFixed(1e9 * s.emitX, 7, 3), "nm.rad");
  html += HtmlRow("Natural energy spread", FormatFixed(s.energySpread, -3, 2), "");
  html += HtmlRow("Damping times x/y/E",
                  FormatFixed(1000.0 * s.tauX, 6, 2) + "/" + FormatFixed(1000.0 * s.tauY, 6, 2) + "/" +
                      FormatFixed(1000.0 * s.tauE, 6, 2),
                  "ms");
  return html + "</table>\n";
}

std::string BetaText(const OpticsTable& table, const LatticeModel& model,
                     const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling) {
  // With n lattice positions the file has n magnet lines but n + 1 optics lines, because row 0 of
  // the table is the start of the lattice. For n = 3 these are rows 0 to 3.
  const int n = model.LatticeCount();
  std::string text = std::to_string(n) + "\n";
  text +=
      "# ^ this is the number of lattice points.\n"
      "# now follows this number of lines with start/end-position, magnet type and name.\n"
      "# types: 0=Drift,1=Marker,2=Quadrupole,3=Bending,4=Sextupole,5=Solenoid\n"
      "#  6=Undulator,7=Septum,8=Kicker,9=OpticsMarker,10=Combined,11=PhotonBeam\n"
      "#  12=PhaseKick,13=Matrix,14=Octupole,15=Decapole,16=LongGradBend\n"
      "#  17=Monitor,18=H-Corrector,19=V-Corrector\n";
  for (int j = 1; j <= n; ++j) {
    const Element* e = ElementAt(model, j);
    // The element at position j reaches from row j - 1 to row j of the optics table. A position
    // without a valid element is listed as a drift, so the number of lines still agrees with the
    // count at the top of the file.
    text += FieldFixed(ColumnZeroRow(table, j - 1)[kRowS], 12, 6) + FieldFixed(ColumnZeroRow(table, j)[kRowS], 12, 6) +
            FieldInteger(e != nullptr ? e->kind : kDrift, 8) + "    " + model.lattice[static_cast<size_t>(j)].name + "\n";
  }
  text +=
      "# Done with magnet listing.\n"
      "# Number of lattice points.\n"
      "# Optics parameters after each element:\n"
      "#          s,     beta-x,     beta-y,     alfa-x,     alfa-y,      eta-x,     eta`-x,   mu-x/2pi,"
      "   mu-y/2pi,     X [mm],   X`[mrad]\n";
  text += std::to_string(n) + "\n";
  // Starts at 0 to include the values at the entrance of the first element.
  for (int j = 0; j <= n; ++j) text += OpticsLine(ColumnZeroRow(table, j));
  text +=
      "# Startt,end and resolution of the beta data:\n"
      "# Data for curves: spos, beta-x, beta-y, dispersion:\n";
  // The step gets 8 decimals instead of 6, which keeps more digits of a small sampling distance.
  text += FieldFixed(sampling.sMin, 12, 6) + FieldFixed(sampling.sMax, 12, 6) + FieldFixed(sampling.ds, 12, 8) + "\n";
  return text + SampledCurveText(points) + "# end of file.\n";
}

std::string MagnetText(const LatticeModel& model) {
  std::string text = FieldFixed(model.glob.energy, 12, 6) + "\n";
  // Summed from the element lengths, so no optics table is needed: after a drift of 1.5 m a
  // quadrupole of 0.3 m starts at 1.5 and the next element at 1.8.
  double s = 0.0;  // start of the element at position j
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const Element* e = ElementAt(model, j);
    // Without an element there is no length to add, so the position stays where it was.
    if (e == nullptr) continue;
    const std::string& name = model.lattice[static_cast<size_t>(j)].name;
    switch (e->kind) {
      // The number and order of the values depend on the letter in front: here start, length and
      // strength, while bendings and combined magnets carry the angle and both edges before their
      // strengths.
      case kQuadrupole: text += MagnetLine('q', name, {s, e->length, e->quad.k}); break;
      case kBending: {
        const BendingParams& b = e->bend;
        text += MagnetLine('b', name, {s, e->length, b.angle, b.edge1, b.edge2, b.k});
        break;
      }
      case kSextupole: text += MagnetLine('s', name, {s, e->length, e->sext.k}); break;
      case kCombined: {
        const CombinedParams& c = e->combined;
        text += MagnetLine('c', name, {s, e->length, c.angle, c.edge1, c.edge2, c.k, c.m});
        break;
      }
      case kMultipole:
        // Built by hand because the order is an integer field and the strength has 3 decimals,
        // which MagnetLine cannot produce. No length is written for this kind.
        text += "p " + name + " " + FieldFixed(s, 12, 6) + FieldInteger(e->multipole.order, 4) +
                FieldFixed(e->multipole.bnl, 12, 3) + "\n";
        break;
      // Other kinds, such as drifts and markers, get no line, but their length still counts below.
      default: break;
    }
    // Must follow the switch for every kind, since the breaks above leave the switch and not the
    // loop. Adding it earlier would make the lines show the end of an element instead of its
    // start.
    s += e->length;
  }
  // The closing line carries the sum of the lengths, which is the end position of the last
  // element.
  return text + "x end" + FieldFixed(s, 12, 6) + "\n";
}

}  // namespace zan
