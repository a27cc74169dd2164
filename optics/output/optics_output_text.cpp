/*
 * Formats a finished optics run as text. The two parameter reports read the lattice summary and
 * the model and return their string directly. The two listing writers append to a TextOutput given
 * by the caller, and BetaText and MagnetText wrap them to return the same text as one string.
 * Element positions come from column 0 of the table in the beta text, but are summed from the
 * element lengths in the magnet text, which needs no table.
 */
#include "optics/output/optics_output_text.h"

#include <array>

#include "core/text/format.h"
#include "optics/output/optics_output_fields.h"

namespace zan {
namespace {

// A quantity of the plain-text parameter list: its 31-character label and its value in
// fixed(precision, decimals). A null label stands for an empty line.
struct ParameterLine {
  const char* label;
  // A lambda converts to this pointer only if it returns exactly double, so the tunes are cast. It
  // is null for the empty line.
  double (*value)(const LatticeSummary&, const LatticeModel&);
  int precision, decimals;
};

// The entries are printed in this order. Units are converted here: the energy loss from keV (512
// becomes 0.512 MeV), emittances from metres (5e-9 becomes 5 nm), damping times from seconds
// (0.004 becomes 4 ms). An added line needs the array size raised as well.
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

// Gives a row of three cells, matching the colspan=3 of the heading; a row without a unit still
// gets its third cell, left empty.
std::string HtmlRow(const std::string& label, const std::string& value, const std::string& unit) {
  return "<tr><td class=\"datnam\">" + label + "</td><td class=\"datval\">" + value +
         "</td><td class=\"datnam\">" + unit + "</td></tr>\n";
}

// A row of the optics table of "_beta.txt": the eleven values of `r`, each 12:6.
void AppendOpticsLine(std::string& text, const OpticsRow& r) {
  // The order must match the column heading that WriteBetaText prints above these rows. The orbit
  // is scaled from m and rad to mm and mrad, so 0.0015 m is printed as 1.5.
  for (const double v : {r[kRowS], r[kRowBetaX], r[kRowBetaY], r[kRowAlphaX], r[kRowAlphaY],
                         r[kRowEtaX], r[kRowEtaXP], r[kRowPhaseX], r[kRowPhaseY],
                         1000.0 * r[kRowOrbitX], 1000.0 * r[kRowOrbitXP]}) {
    AppendFieldFixed(text, v, 12, 6);
  }
  text += '\n';
}

// Fields of 12:6 after the letter, the name and one blank of a "_mag.txt" line.
void AppendMagnetLine(std::string& text, char letter, const std::string& name,
                      std::initializer_list<double> values) {
  text += letter;
  text += ' ';
  text += name;
  text += ' ';
  for (const double v : values) AppendFieldFixed(text, v, 12, 6);
  text += '\n';
}

}  // namespace

std::string LatticeParameterText(const LatticeSummary& summary, const LatticeModel& model) {
  std::string text = "Lattice Parameters\n\n";
  text += model.latticeFileName + ":" + model.activeSegment + "\n\n";
  for (const ParameterLine& line : kParameterLines) {
    // This test has to come before the call below, because the entry of the empty line has no
    // value function.
    if (line.label == nullptr) {
      text += "\n";
      continue;
    }
    text += line.label + FormatFixed(line.value(summary, model), line.precision, line.decimals) + "\n";
  }
  text += "\nRadiation Integrals:\n";
  // Units are padded to six characters so that the five values line up.
  constexpr std::array<const char*, 5> kUnits{"[m]   ", "[1/m] ", "[1/m2]", "[1/m] ", "[1/m] "};
  const std::array<double, 5> integrals{summary.i1, summary.i2, summary.i3, summary.i4, summary.i5};
  for (size_t n = 0; n < integrals.size(); ++n) {
    text += "      I" + std::to_string(n + 1) + "  " + kUnits[n] + "   " + FormatFixed(integrals[n], -10, 2) + "\n";
  }
  return text;
}

// Differs from the plain text in content: it adds the periodicity, leaves out the vertical
// emittance and the radiation integrals, and shows the energy loss in keV, as stored.
std::string LatticeParameterHtml(const LatticeSummary& s, const LatticeModel& model,
                                 const std::string& latticeName) {
  std::string html = "<table>\n";
  html += "<tr><th colspan=3>Lattice:Segment = " + latticeName + ":" + model.activeSegment + "</th></tr>\n";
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
  html += HtmlRow("Radiated energy/turn", FormatFixed(s.energyLoss, 6, 1), "keV");
  html += HtmlRow("Natural emittance", FormatFixed(1e9 * s.emitX, 7, 3), "nm.rad");
  html += HtmlRow("Natural energy spread", FormatFixed(s.energySpread, -3, 2), "");
  html += HtmlRow("Damping times x/y/E",
                  FormatFixed(1000.0 * s.tauX, 6, 2) + "/" + FormatFixed(1000.0 * s.tauY, 6, 2) + "/" +
                      FormatFixed(1000.0 * s.tauE, 6, 2),
                  "ms");
  return html + "</table>\n";
}

void WriteBetaText(TextOutput& out, const OpticsTable& table, const LatticeModel& model,
                   const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling) {
  const int n = model.LatticeCount();
  // This reference is held across the MayFlush calls and WriteSampledCurves, which gets the same
  // out, so the code relies on Text() staying the same string.
  std::string& text = out.Text();
  text += std::to_string(n) + "\n";
  text +=
      "# ^ this is the number of lattice points.\n"
      "# now follows this number of lines with start/end-position, magnet type and name.\n"
      "# types: 0=Drift,1=Marker,2=Quadrupole,3=Bending,4=Sextupole,5=Solenoid\n"
      "#  6=Undulator,7=Septum,8=Kicker,9=OpticsMarker,10=Combined,11=PhotonBeam\n"
      "#  12=PhaseKick,13=Matrix,14=Octupole,15=Decapole,16=LongGradBend\n"
      "#  17=Monitor,18=H-Corrector,19=V-Corrector\n";
  // Positions count from 1 and row 0 is the lattice start, so element j lies between the s of rows
  // j - 1 and j. With s = 0, 1.5 and 2 in rows 0 to 2, element 2 gets 1.5 and 2.
  for (int j = 1; j <= n; ++j) {
    const Element* e = ElementAt(model, j);
    AppendFieldFixed(text, ColumnZeroRow(table, j - 1)[kRowS], 12, 6);
    AppendFieldFixed(text, ColumnZeroRow(table, j)[kRowS], 12, 6);
    // A position without an element is listed as a drift instead of being skipped, since the count
    // at the top promises n lines.
    AppendFieldInteger(text, e != nullptr ? e->kind : kDrift, 8);
    text += "    ";
    text += model.lattice[static_cast<size_t>(j)].name;
    text += '\n';
    out.MayFlush();
  }
  text +=
      "# Done with magnet listing.\n"
      "# Number of lattice points.\n"
      "# Optics parameters after each element:\n"
      "#          s,     beta-x,     beta-y,     alfa-x,     alfa-y,      eta-x,     eta`-x,   mu-x/2pi,"
      "   mu-y/2pi,     X [mm],   X`[mrad]\n";
  text += std::to_string(n) + "\n";
  // Starts at row 0, so n + 1 lines follow the printed count n: three elements give the count 3
  // and four rows.
  for (int j = 0; j <= n; ++j) {
    AppendOpticsLine(text, ColumnZeroRow(table, j));
    out.MayFlush();
  }
  text +=
      "# Startt,end and resolution of the beta data:\n"
      "# Data for curves: spos, beta-x, beta-y, dispersion:\n";
  AppendFieldFixed(text, sampling.sMin, 12, 6);
  AppendFieldFixed(text, sampling.sMax, 12, 6);
  // The step gets eight decimals where the limits get six, so a small step keeps more of its
  // digits.
  AppendFieldFixed(text, sampling.ds, 12, 8);
  text += '\n';
  WriteSampledCurves(out, points);
  text += "# end of file.\n";
}

std::string BetaText(const OpticsTable& table, const LatticeModel& model,
                     const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling) {
  TextOutput out;
  WriteBetaText(out, table, model, points, sampling);
  return out.Take();
}

// Sums the element lengths in s while walking the lattice, so each line shows where its magnet
// starts. A drift of 1 m followed by a quadrupole of 0.5 m gives a q line at 1 and an end line at
// 1.5.
void WriteMagnetText(TextOutput& out, const LatticeModel& model) {
  std::string& text = out.Text();
  AppendFieldFixed(text, model.glob.energy, 12, 6);
  text += '\n';
  double s = 0.0;  // start of the element at position j
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const Element* e = ElementAt(model, j);
    // A position without an element adds neither a line nor any length.
    if (e == nullptr) continue;
    const std::string& name = model.lattice[static_cast<size_t>(j)].name;
    switch (e->kind) {
      case kQuadrupole: AppendMagnetLine(text, 'q', name, {s, e->length, e->quad.k}); break;
      case kBending: {
        const BendingParams& b = e->bend;
        AppendMagnetLine(text, 'b', name, {s, e->length, b.angle, b.edge1, b.edge2, b.k});
        break;
      }
      case kSextupole: AppendMagnetLine(text, 's', name, {s, e->length, e->sext.k}); break;
      case kCombined: {
        const CombinedParams& c = e->combined;
        AppendMagnetLine(text, 'c', name, {s, e->length, c.angle, c.edge1, c.edge2, c.k, c.m});
        break;
      }
      case kMultipole:
        // Not done by AppendMagnetLine, because the order is an integer field and the strength has
        // three decimals. Unlike for the other magnets, no length is printed.
        text += "p " + name + " ";
        AppendFieldFixed(text, s, 12, 6);
        AppendFieldInteger(text, e->multipole.order, 4);
        AppendFieldFixed(text, e->multipole.bnl, 12, 3);
        text += '\n';
        break;
      // Other kinds print no line, but this break leaves only the switch, so their length still
      // moves s on.
      default: break;
    }
    out.MayFlush();
    s += e->length;
  }
  text += "x end";
  AppendFieldFixed(text, s, 12, 6);
  text += '\n';
}

std::string MagnetText(const LatticeModel& model) {
  TextOutput out;
  WriteMagnetText(out, model);
  return out.Take();
}

}  // namespace zan
