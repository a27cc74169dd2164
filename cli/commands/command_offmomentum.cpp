// zan offmomentum LATTICE: the ring tunes, start optics, orbit and lattice parameters over a
// symmetric range of momentum deviations, with polynomial fits, as the off-momentum window
// computes them.
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/output_directory.h"
#include "cli/support/result_files.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/momentum/momentum_text.h"

namespace zan::cli {
namespace {

// Scans a lattice over a range of momentum deviations and shows the result as a table or a JSON
// object, with a text file on request. RunOffmomentum turns the options into MomentumScanOptions,
// loads the lattice, runs the scan under an InterruptibleWork and hands the finished MomentumScan
// to the printers, which only read it. The fit is not kept in the scan: the printers compute it
// from the scan and the order, one quantity at a time. Results go to io.out and messages to
// io.err, so the output can be piped. An interrupted scan returns before anything is printed or
// written.
constexpr int kTuneMode = 1;  // the plot mode "QX,QY" of the text file

// A whole number option into `value`, left alone when absent (its range is checked by the
// option's declaration).
void ReadWhole(const ParsedArgs& args, const std::string& name, int& value) {
  // The cast drops a fraction and is undefined outside the range of int, so the option's
  // declaration has to keep such values out (--steps is a whole number up to 100000). Text that is
  // no number leaves the default in place.
  if (const std::optional<std::string> text = args.Value(name)) value = static_cast<int>(ParseNumber(*text).value_or(value));
}

// The JSON names: the window's 18 names (SiName), and the ring tunes also as "Qx" and "Qy".
void AddNamed(Json& object, int q, const Json& values) {
  object[SiName(q)] = values;
  if (q == kMomQx) object["Qx"] = values;
  if (q == kMomQy) object["Qy"] = values;
}

// The fit coefficients, or nothing (null, blank) when the scan has too few valid points.
void PrintJson(const MomentumScan& scan, int order, std::ostream& os) {
  std::vector<double> dpp, failed;
  for (size_t i = 0; i < scan.dppPercent.size(); ++i) {
    // The scan holds dp/p in percent, the JSON object in fractions: 3 % becomes 0.03. A failed
    // point stays in dpp and is listed again in failed, so that index i of dpp still belongs to
    // entry i of the quantity lists, where such a point is null.
    dpp.push_back(scan.dppPercent[i] / 100.0);
    if (!scan.valid[i]) failed.push_back(scan.dppPercent[i] / 100.0);
  }
  Json quantities = Json::object();
  Json fits = Json::object();
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    AddNamed(quantities, q, SiValues(scan, q));
    const std::vector<double> fit = FitMomentumQuantity(scan, q, order);
    // The fit comes in display units with dp/p in %, so FitToSi has the powers of dp/p to convert
    // as well: a tune slope of 0.02 per % is 2 per unit of dp/p. Table and JSON therefore show
    // different coefficients for the same fit.
    AddNamed(fits, q, fit.empty() ? Json(nullptr) : Json(FitToSi(fit, q)));
  }
  const Json json = {{"dpp", dpp},
                     {"periodic", scan.reference.periodic},
                     {"quantities", std::move(quantities)},
                     {"fits", std::move(fits)},
                     {"failed", failed}};
  os << JsonLine(json) << "\n";
}

// Formats in a stream of its own, so that std::fixed and the precision do not stay set on the
// output stream. A new stream takes the global locale, which may write a decimal comma; the
// classic one gives "1.500" for Cell(1.5, 3) everywhere.
std::string Cell(double x, int decimals) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << std::fixed << std::setprecision(decimals) << x;
  return s.str();
}

void PrintTable(const MomentumScan& scan, int order, std::ostream& os) {
  os << std::setw(9) << "dp/p[%]";
  // The width holds for the next output only, hence it is set again for each cell; header and rows
  // must use the same widths to line up.
  for (const MomentumQuantityInfo& info : kMomentumQuantities) os << " " << std::setw(12) << info.name;
  os << "\n";
  for (size_t i = 0; i < scan.values.size(); ++i) {
    os << std::setw(9) << Cell(scan.dppPercent[i], 3);
    for (size_t q = 0; q < kMomentumQuantities.size(); ++q) {
      // The values of a failed point are not read at all; each of its columns shows "-".
      os << " " << std::setw(12)
         << (scan.valid[i] ? Cell(scan.values[i][q], kMomentumQuantities[q].decimals) : "-");
    }
    os << "\n";
  }
  // Ends quietly: RunOffmomentum makes the same test and reports the reason on stderr.
  if (!MomentumFitProblem(scan, order).empty()) return;
  // With order 2, the value at dp/p = 0.5 % is A0 + 0.5 A1 + 0.25 A2, in the unit of the table
  // column.
  os << "\nFit of order " << order << " (display units, dp/p in %), coefficients A0, A1, ...\n";
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    const MomentumQuantityInfo& info = kMomentumQuantities[static_cast<size_t>(q)];
    // Unlike the width, std::left stays set on the stream, so it is switched back for the output
    // that follows.
    os << std::left << std::setw(9) << info.name << std::right;
    for (const double c : FitMomentumQuantity(scan, q, order)) os << " " << FormatGeneral(c, 4);
    os << "\n";
  }
}

// Gives kExitUsage when the order does not suit the number of points, and kExitUserError when the
// lattice, the directory or the file fails or the scan is interrupted. Too few points for the fit
// also give kExitUserError, but only after the scan has been printed.
int RunOffmomentum(const ParsedArgs& args, Streams io) {
  MomentumScanOptions options;
  int order = 2;
  // Every option is checked by its declaration before the scan starts.
  if (const std::optional<std::string> r = args.Value("--range")) options.rangePercent = *ParseNumber(*r);
  ReadWhole(args, "--steps", options.steps);
  ReadWhole(args, "--fit", order);
  ReadWhole(args, "--threads", options.threads);
  // A declaration checks one option by itself; this test needs two together. --steps 4 and --steps
  // 5 both give 2 * 2 + 1 = 5 points, so --fit 5 is refused with either. It runs before the
  // lattice is read, so a wrong pair costs no scan.
  if (const std::string problem = MomentumFitOrderProblem(order, MomentumPointCount(options.steps)); !problem.empty()) {
    io.err << "zan offmomentum: --fit " << order << " --steps " << options.steps << ": " << problem << "\n";
    return kExitUsage;
  }
  options.nonlinearKicks = !args.Has("--no-sextupoles");
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], args.Value("--segment").value_or(""), io)) {
    return kExitUserError;
  }
  InterruptibleWork work(io.err, "momenta");
  const MomentumScan scan = work.Run([&] {
    return RunMomentumScan(workspace.lattice, options, work.Stop(),
                           [&work](int done, int total) { work.Report(done, total); });
  });
  if (work.Interrupted()) {
    work.ReportInterrupted(io.err, "offmomentum", "computed", "no result");
    return kExitUserError;
  }
  // Only a notice: the run goes on, and the JSON object carries the same fact as "periodic".
  if (!scan.reference.periodic) {
    io.err << "zan offmomentum: no periodic solution on momentum; the scan ran as a transfer line\n";
  }
  // Too few points survived for the fit: the scan is shown without it, nothing is written.
  const std::string fitProblem = MomentumFitProblem(scan, order);
  // Asked for even without --out, although the name is used only when a file is written; a failure
  // here ends the run before the table is printed.
  const std::optional<std::string> dir = OutputDirectory(args, "offmomentum", io.err);
  if (!dir) return kExitUserError;
  if (args.Value("--out") && fitProblem.empty()) {
    const std::filesystem::path path = MomentumFileName(*dir, args.positional[0], kTuneMode, ".txt");
    ResultFiles files("offmomentum", io.err);
    files.AddText(path.string(), MomentumText(scan, MomentumTargets{}, kTuneMode, order, MomentumTableUnits::kLikePlot));
    // Commit is told whether the scan ran to its end. When it fails, the run stops before the
    // table or the JSON object is printed.
    if (!files.Commit(!scan.stopped)) return kExitUserError;
    io.err << "Data saved to text file " << path.string() << "\n";
  }
  if (args.Has("--json")) {
    PrintJson(scan, order, io.out);
  } else {
    PrintTable(scan, order, io.out);
  }
  // Comes last so that the scan is already on stdout; the exit status then tells a script that the
  // fit is absent.
  if (!fitProblem.empty()) {
    io.err << "zan offmomentum: no fit: " << fitProblem << "\n";
    return kExitUserError;
  }
  return kExitOk;
}

}  // namespace

// RunOffmomentum relies on these declarations: it dereferences the parsed --range and casts
// --steps and --fit without a test of its own. Loosening a kind or a limit here calls for a check
// there.
Command OffmomentumCommand() {
  return {"offmomentum", "tunes, optics and lattice parameters against dp/p, with fits",
          "Usage: zan offmomentum LATTICE [--segment NAME] [--range PERCENT] [--steps N]\n"
          "                               [--fit ORDER] [--threads N] [--no-sextupoles]\n"
          "                               [--out DIR] [--json]\n\n"
          "Scans dp/p from -PERCENT to +PERCENT in 2 max(N div 2, 1) + 1 points, outward from\n"
          "dp/p = 0 on each side; at every point it finds the closed orbit (starting from the\n"
          "previous point's) and the periodic solution, and computes 18 quantities:\n"
          "  QX QY (ring tunes), BetaX BetaY AlphaX AlphaY Disp. Disp.' X X' (at the end of\n"
          "  the lattice), JX EmittX Uloss Espread (lattice parameters), Dpath (path-length\n"
          "  difference over the lattice), dQX dQY (tune shifts from dp/p = 0), AmpX (orbit\n"
          "  amplitude with the on-momentum horizontal start values).\n"
          "Points without closed orbit or periodic solution are reported, not fitted. An order\n"
          "above the number of points minus one is refused (exit 2); when fewer than ORDER + 1\n"
          "points have a solution, the scan is printed without fits (null in JSON), nothing is\n"
          "written, and the exit status is 1.\n",
          {SegmentOption(),
           {"--range", true, {ValueKind::kNumber, 1, 1, 0.0, 100.0, true, "%"}, "PERCENT",
            "half range of dp/p (default 3)"},
           {"--steps", true, {ValueKind::kWhole, 1, 1, 0.0, 100000.0}, "N", "number of steps (default 50, giving 51 points)"},
           {"--fit", true, {ValueKind::kWhole, 1, 1, 0.0, kMaxMomentumFitOrder}, "ORDER",
            "order of the least-squares polynomials (default 2)"},
           ThreadsOption(),
           {"--no-sextupoles", false, {}, "", "sextupole and multipole kicks off"},
           OutOption("also write the tunes and their fit as LATTICE_momentum_1.txt into DIR"),
           JsonOption("one JSON object: dpp (fractions), quantities {NAME: values in SI units (m, rad, m rad, "
                      "relative; the energy loss as \"Uloss_eV\" in eV), null at failed points}, fits {NAME: "
                      "coefficients from order 0 up, in powers of dp/p as a fraction, SI units}, failed (dp/p of the "
                      "failed points), periodic; the ring tunes also appear as \"Qx\" and \"Qy\"")},
          RunOffmomentum,
          1,
          "Without --json: a table in display units (X, X', Dpath in mm and mrad, EmittX,\n"
          "AmpX in nm rad, Uloss in keV, Espread in %) and the fit coefficients.\n\n"
          "Progress goes to stderr. Ctrl-C ends the run without a result or file, exit status 1.\n"};
}

}  // namespace zan::cli
