// zan lgb: optimises the field profile of a longitudinal-gradient bend for the smallest I5 and
// compares it with the homogeneous bend; optionally adds the LGB to a copy of a lattice.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "core/files/document.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "studies/lgb/lgb_lattice.h"

namespace zan::cli {
namespace {

// A numeric option into `value`, left alone when absent (a finite number: checked by the
// option's declaration).
void ReadNumber(const ParsedArgs& args, const std::string& name, double& value) {
  // A text that does not parse leaves `value` as it was, so the defaults set by the caller
  // survive.
  if (const std::optional<std::string> text = args.Value(name)) value = ParseNumber(*text).value_or(value);
}

// The profile keeps its slices as parallel arrays: entry i of s, ds and b describe the same slice,
// and the length of b drives the loop. The emittance ratio is optimised over homogeneous, so a
// value below 1 means the optimised bend does better.
void PrintJson(const LgbStudy& study, std::ostream& os) {
  const LgbProfile& p = study.profile;
  Json slices = Json::array();
  for (size_t i = 0; i < p.b.size(); ++i) slices.push_back({{"s", p.s[i]}, {"ds", p.ds[i]}, {"b", p.b[i]}});
  const Json json = {{"slices", std::move(slices)},
                     {"I2", p.i2},
                     {"I3", p.i3},
                     {"I5", p.i5},
                     {"I5_homogeneous", study.reference.i5},
                     {"emittance_ratio", p.emittance / study.reference.emittance},
                     {"beta0", p.start.beta0},
                     {"alpha0", p.start.alpha0},
                     {"D0", p.start.d0},
                     {"Dp0", p.start.dp0}};
  os << JsonLine(json) << "\n";
}

// Prints the slices first and then the figures of the homogeneous and the optimised bend side by
// side. The mode changes the title, the label of the beta row and the row that follows it; the
// other rows are common to both.
void PrintTable(const LgbStudy& study, std::ostream& os) {
  const LgbProfile& p = study.profile;
  const LgbHomogeneousFigures& h = study.reference;
  const bool half = study.parameters.mode == LgbMode::kHalfSymmetric;
  os << (half ? "Half symmetric bend" : "Dispersion suppressor") << ", "
     << FormatFixed(study.parameters.angleDeg, 6, 3) << " deg, " << FormatFixed(study.parameters.length, 6, 3)
     << " m, " << p.Slices() << " slices, " << FormatFixed(study.constants.energy, 6, 3) << " GeV\n\n";
  os << "   slice        s [m]       ds [m]       b [1/m]        B [T]\n";
  for (size_t i = 0; i < p.b.size(); ++i) {
    // The last column turns the curvature b into a field by multiplying with the magnetic
    // rigidity: at 1 GeV, where an electron's rigidity is about 3.336 T m, b = 0.5 1/m gives about
    // 1.668 T.
    os << std::setw(8) << i << std::setw(13) << FormatFixed(p.s[i], 8, 6) << std::setw(13)
       << FormatFixed(p.ds[i], 8, 6) << std::setw(14) << FormatFixed(p.b[i], 8, 6) << std::setw(13)
       << FormatFixed(p.b[i] * study.constants.brho, 8, 5) << "\n";
  }
  // std::left stays in force until changed, while std::setw holds for the next item only. The row
  // therefore switches back to std::right after its label, or the numbers of this row and later
  // ones would be aligned to the left.
  const auto row = [&](const std::string& label, double hom, double res, int decimals) {
    os << std::left << std::setw(32) << label << std::right << std::setw(14) << FormatFixed(hom, 8, decimals)
       << std::setw(14) << FormatFixed(res, 8, decimals) << "\n";
  };
  // The empty label padded to 32 and the two widths of 14 match those in `row`, so the headings
  // stand over their columns; change them together.
  os << "\n" << std::left << std::setw(32) << "" << std::right << std::setw(14) << "homogeneous"
     << std::setw(14) << "optimised" << "\n";
  // The factors here and below only bring the values to the unit in the label: an I5 of 2.5e-5 is
  // printed as 25.000.
  row("Reduced emittance I5 [1e-6/m]", h.i5 * 1e6, p.i5 * 1e6, 3);
  row("Iso-mag emittance [pm rad]", h.emittance * 1e12, p.emittance * 1e12, 2);
  row(half ? "Beta at center [m]" : "Beta at focus [m]", h.focusBeta, study.focusBeta, 4);
  // The reference's focusValue has two meanings: in half mode it is a dispersion in metres, shown
  // in millimetres beside the start dispersion d0; in suppressor mode it is the position of the
  // focus, shown beside the study's own focusValue. Mixing the two modes would print one quantity
  // under the other's label.
  if (half) {
    row("Disp at center [mm]", h.focusValue * 1e3, p.start.d0 * 1e3, 3);
  } else {
    row("Focus position [m]", h.focusValue, study.focusValue, 3);
  }
  row("Iso-mag radiation loss [keV]", h.u0, p.u0, 1);
  row("Iso-mag energy spread [o/oo]", h.sigmaE * 1e3, p.sigmaE * 1e3, 4);
  // Below 1 the optimised profile beats the homogeneous bend; 0.5 means half its I5.
  os << "\nI5 optimised / homogeneous: " << FormatFixed(p.i5 / h.i5, 8, 4) << "\n";
}

// Adds the LGB to the lattice read from --into and writes it to -o. Returns the exit code.
int WriteInto(const LgbStudy& study, Workspace& workspace, const ParsedArgs& args, Streams io) {
  // Dereferenced without a test because RunLgb has already refused --into without a non-empty -o.
  // A new caller must make the same check first.
  const std::string out = *args.Value("-o");
  // The lattice file is case-insensitive (read upper case): so is the name.
  const std::string name = ToUpper(args.Value("--name").value_or("LGB"));
  // CreateLgb reports through its text: empty means the LGB is in the lattice. On an error the
  // function returns before the output file is touched.
  const std::string error = CreateLgb(workspace.lattice, name, study.profile);
  if (!error.empty()) {
    io.err << "zan lgb: " << error << "\n";
    return kExitUserError;
  }
  // Set before the text is generated, since GenerateLatticeText takes the model and not the output
  // path.
  workspace.lattice.latticeFileName = out;
  if (!WriteLowerCaseFile(out, GenerateLatticeText(workspace.lattice, LatticeFormat::kZan))) {
    io.err << "zan lgb: could not write " << out << "\n";
    return kExitUserError;
  }
  // The confirmation goes to stderr, so stdout holds just the table or the JSON object.
  io.err << "zan lgb: " << name << " (marker " << LgbMarkerName(name) << ", " << study.profile.Slices()
         << " bends) written into " << out << "\n";
  return kExitOk;
}

// Options are laid over the defaults of LgbParameters, the --into lattice may then supply the
// energy, and only the complete set is checked. The reference, the optional field limit and the
// optimiser follow in that order on the same study, which is finally printed and, with --into,
// written into the lattice.
int RunLgb(const ParsedArgs& args, Streams io) {
  LgbStudy study;
  // An alias into the study, so each option read below lands directly in what the later steps
  // receive.
  LgbParameters& p = study.parameters;
  double slices = p.slices;
  double betaMin = 0.0, bMax = 0.0;
  // The first entry spells out the pair type so that the braces after it can be converted to it.
  // The pointers aim at the parameters or at local doubles; `slices` is one of these because
  // ReadNumber writes only doubles.
  for (const auto& [name, value] : {std::pair<const char*, double*>{"--angle", &p.angleDeg}, {"--length", &p.length},
                                    {"--slices", &slices}, {"--energy", &p.energy}, {"--beta-min", &betaMin},
                                    {"--b-max", &bMax}}) {
    ReadNumber(args, name, *value);
  }
  // Converting a double outside the range of int is undefined, so the value is clamped before the
  // cast: 1e12 becomes 1000 and -5 becomes -1. Both still lie outside the 1 to 22 slices of the
  // help text, so the clamp does not turn a wrong count into an allowed one.
  p.slices = static_cast<int>(std::clamp(slices, -1.0, 1000.0));
  const std::string mode = args.Value("--mode").value_or("half");
  if (mode != "half" && mode != "suppressor") {
    io.err << "zan lgb: --mode needs half or suppressor, not \"" << mode << "\"\n";
    return kExitUsage;
  }
  p.mode = mode == "half" ? LgbMode::kHalfSymmetric : LgbMode::kDispersionSuppressor;
  // Presence of the option, not its value, switches the constraint on. A given 0 therefore reaches
  // the parameter check as a fixed beta of 0 instead of passing for an absent option. --b-max
  // works the same way.
  p.fixBeta = args.Has("--beta-min");
  if (p.fixBeta) p.betaFixed = betaMin;
  p.limitField = args.Has("--b-max");
  if (p.limitField) p.fieldMax = bMax;
  // The lattice the LGB goes into, read once with the reader's messages on stderr (the ones
  // every command shows), before any work.
  Workspace into;
  if (args.Has("--into")) {
    if (args.Value("-o").value_or("").empty()) {
      io.err << "zan lgb: --into needs -o OUT.zan\n";
      return kExitUsage;
    }
    // Loaded into a workspace that lives until the end of the function, because WriteInto later
    // changes this same lattice; the input file is not read again.
    if (!LoadLattice(into, *args.Value("--into"), "", io)) return kExitUserError;
    // The lattice's beam energy sets the fields of the bends written into it.
    if (!args.Has("--energy")) p.energy = into.lattice.glob.energy;
  }
  // Checked only now because the energy may have come from the lattice just read; an empty text
  // means the parameters are accepted.
  const std::string error = LgbParametersError(p);
  if (!error.empty()) {
    io.err << "zan lgb: " << error << "\n";
    return kExitUserError;
  }
  // The homogeneous bend is set up first, as the figures it fills are what the results are
  // compared with.
  InitLgbReference(study);
  if (p.limitField) ClampMaxField(study, p.fieldMax);
  PowellControl control;
  const LgbRunEnd end = OptimiseLgb(study, control);
  // Running away is the one end treated as a failure, and it returns before anything is printed or
  // written. Any other end of the optimiser goes on to the output.
  if (end == LgbRunEnd::kRanAway) {
    io.err << "zan lgb: Optimizer ran away!\n";
    return kExitUserError;
  }
  // The figures are printed before the lattice is written, so they are on stdout even when
  // WriteInto fails; the exit status then comes from WriteInto.
  if (args.Has("--json")) {
    PrintJson(study, io.out);
  } else {
    PrintTable(study, io.out);
  }
  return args.Has("--into") ? WriteInto(study, into, args, io) : kExitOk;
}

}  // namespace

Command LgbCommand() {
  // Shared by the options that take any number. It sets no range of its own, so limits on these
  // values are left to LgbParametersError, which sees them together with the mode and the
  // lattice's energy.
  constexpr ValueRule kNumber = {ValueKind::kNumber};
  return {"lgb", "optimise a longitudinal-gradient bend for the smallest I5",
          "Usage: zan lgb [--angle DEG] [--length M] [--slices N] [--mode half|suppressor]\n"
          "               [--beta-min M] [--b-max T] [--energy GEV] [--json]\n"
          "               [--into LATTICE -o OUT.zan [--name NAME]]\n\n"
          "Optimises the field profile of a bend of slices of constant field for the smallest\n"
          "radiation integral I5 (drift-like beta, exact dispersion) and prints the profile and\n"
          "its figures against the homogeneous bend of the same angle and length.\n",
          {{"--angle", true, kNumber, "DEG", "total angle [deg] (default 4)"},
           {"--length", true, kNumber, "M", "length [m] (default 0.4)"},
           {"--slices", true, {ValueKind::kWhole}, "N", "slices of constant field, 1 to 22 (default 12)"},
           {"--mode", true, {ValueKind::kText}, "MODE",
            "half: one half of a symmetric bend, from its centre (default); suppressor: a bend with D = D' = 0 at "
            "its entrance"},
           {"--beta-min", true, kNumber, "M",
            "hold the beta at the centre (half) or waist (suppressor) at M; without it the beta is optimised too"},
           {"--b-max", true, kNumber, "T", "field limit of every slice (raised to the homogeneous field)"},
           {"--energy", true, kNumber, "GEV", "beam energy (default 1, or the energy of the --into lattice)"},
           JsonOption("one JSON object: slices [{s [m], ds [m], b [1/m]}], I2, I3, I5, I5_homogeneous, "
                      "emittance_ratio, beta0, alpha0, D0, Dp0 (start optics)"),
           {"--into", true, {ValueKind::kText}, "LATTICE",
            "add the LGB (marker NAME+OM, bends NAME00.., segment NAME first)"},
           {"-o", true, {ValueKind::kText}, "OUT.zan", "to a copy of LATTICE written here"},
           {"--name", true, {ValueKind::kText}, "NAME", "name of the LGB (default LGB, at most 13 characters)"}},
          RunLgb,
          0,
          "Exit status 1 when the parameters are invalid, the optimiser runs away or the\n"
          "name is taken in the lattice.\n"};
}

}  // namespace zan::cli
