/*
 * Produces the contents of the gnuplot files: a table of magnet symbols along the lattice and the
 * script that draws it together with the sampled curves. The extent of the sampled points sets the
 * axis ranges, and the symbol height is derived from the dispersion axis. The script reads the
 * data files by column number, so the table layout and the plot command must change together.
 */
#include "optics/output/optics_output_gnuplot.h"

#include <algorithm>
#include <cmath>

#include "optics/output/optics_output_fields.h"

namespace zan {
namespace {

// +code or -code by the sign of the strength, 0 for a zero strength.
double Signed(double code, double strength) {
  if (strength > 0.0) return code;
  if (strength < 0.0) return -code;
  return 0.0;
}

}  // namespace

// The size of the code tells the kinds apart in the plot and its sign shows the polarity: a
// quadrupole with negative k gives -1, a bend with positive angle 0.5. A combined magnet takes its
// sign from the gradient, not from the bending angle.
double MagnetSymbolCode(const Element& e) {
  switch (e.kind) {
    case kQuadrupole: return Signed(1.0, e.quad.k);
    case kBending: return Signed(0.5, e.bend.angle);
    case kSextupole: return Signed(1.5, e.sext.k);
    case kCombined: return Signed(0.75, e.combined.k);
    case kMultipole: return Signed(2.0, e.multipole.bnl);
    default: return 0.0;
  }
}

void WriteMagnetCodeText(TextOutput& out, const OpticsTable& table, const LatticeModel& model) {
  std::string& text = out.Text();
  // This row has the same five columns as the others and places a zero symbol at s = 0, from which
  // the first element's step begins.
  text += "  0     start         0.0         0.0        0.0\n";
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const Element* e = ElementAt(model, j);
    AppendFieldInteger(text, j, 5);
    text += ' ';
    text += model.lattice[static_cast<size_t>(j)].name;
    // Row j - 1 holds the position where element j starts and row j where it ends. Both print as 0
    // when the optics have not been computed.
    AppendFieldFixed(text, ColumnZeroRow(table, j - 1)[kRowS], 12, 6);
    AppendFieldFixed(text, ColumnZeroRow(table, j)[kRowS], 12, 6);
    AppendFieldFixed(text, e != nullptr ? MagnetSymbolCode(*e) : 0.0, 8, 3);
    text += '\n';
    out.MayFlush();
  }
}

std::string MagnetCodeText(const OpticsTable& table, const LatticeModel& model) {
  TextOutput out;
  WriteMagnetCodeText(out, table, model);
  return out.Take();
}

CurveExtent ExtentOf(const std::vector<SamplePoint>& points, const FineSamplingOptions& sampling) {
  CurveExtent extent;
  // Without points the requested plot range still gives the script its s axis.
  if (points.empty()) {
    extent.sFirst = sampling.sMin;
    extent.sLast = sampling.sMax;
    return extent;
  }
  extent.sFirst = points.front().s;
  extent.sLast = points.back().s;
  for (size_t i = 1; i < points.size(); ++i) {
    const SamplePoint& p = points[i];
    extent.betaMax = std::max({extent.betaMax, p.betax, p.betay});
    extent.etaMax = std::max(extent.etaMax, p.etax);
    extent.etaMin = std::min(extent.etaMin, p.etax);
  }
  return extent;
}

std::string BetaGnuplotScript(const std::string& latticeName, const CurveExtent& extent) {
  // gnuplot refuses to plot on an empty axis range: without dispersion (or without any point)
  // the axis gets the range of a curve of height 1 instead.
  const bool flatDispersion = extent.etaMax <= 0.0 && extent.etaMin >= 0.0;
  // A largest beta of 20 gives an axis up to 22; the 10 percent margin keeps the curve off the
  // frame.
  const double betaTop = extent.betaMax > 0.0 ? 1.1 * extent.betaMax : 1.1;
  const double etaTop = flatDispersion ? 1.1 : 1.1 * extent.etaMax;
  // Room below the dispersion curve for the magnet symbols, whose height follows it.
  const double etaBottom = etaTop / 5.0 > std::abs(extent.etaMin) ? -etaTop / 5.0 : extent.etaMin;
  // The largest symbol code is 2, so half the depth below zero lets that symbol just reach the
  // bottom of the axis. With etaMax 0.5 and etaMin 0, the top is 0.55, the bottom -0.11 and the
  // scale 0.055, so a quadrupole is drawn 0.055 high.
  const double symbolScale = std::abs(etaBottom) / 2.0;
  std::string gp;
  gp += "set term post eps enhanced\n";
  gp += "set output \"" + latticeName + "_beta.eps\"\n";
  gp += "set size 0.8,0.7\n";
  gp += "  set xlabel \"s [m]\"\n";
  gp += "set ylabel \"Beta Functions [m]\"\n";
  gp += "set y2label \"Dispersion [m]\"\n";
  gp += "set ytics nomirror; set y2tics\n";
  gp += "set yrange [0:" + FieldFixed(betaTop, 12, 5) + "]\n";
  gp += "set y2range [" + FieldFixed(etaBottom, 12, 6) + ":" + FieldFixed(etaTop, 12, 6) + "]\n";
  gp += "set style line 1 lt 1 lw 5\n";
  gp += "set style line 2 lt 2 lw 5\n";
  gp += "set style line 3 lt 3 lw 3\n";
  gp += "set style line 4 lt 1 lw 1\n";
  // The plot command runs over several lines, so the backslash must stay the last character before
  // each line break within it.
  gp += "plot [" + FieldFixed(extent.sFirst, 12, 4) + ":" + FieldFixed(extent.sLast, 12, 4) + "] [] \\\n";
  // Column 4 is the element's end and column 5 its code. With fsteps the line changes height first
  // and then runs across, so each code spans from the previous end to its own.
  gp += "     \"" + latticeName + "_mcod.out\" using 4:($5*" + FieldFixed(symbolScale, 8, 4) +
        ") axis x1y2 notitle with fsteps ls 4, \\\n";
  gp += "     \"" + latticeName + "_beta.out\" using 1:2 title \"{/Symbol b}_x\" with lines ls 1, \\\n";
  gp += "     \"" + latticeName + "_beta.out\" using 1:3 title \"{/Symbol b}_y\" with lines ls 2, \\\n";
  gp += "     \"" + latticeName + "_beta.out\" using 1:4 axis x1y2 title \"{/Symbol h}_x\" with lines ls 3;\n";
  return gp;
}

}  // namespace zan
