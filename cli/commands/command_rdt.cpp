// zan rdt LATTICE: the resonance driving terms, tune shifts with amplitude and chromaticities
// of the sextupole design, as the sextupole window computes them on opening.
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "nonlinear/chrom_model.h"

namespace zan::cli {
namespace {

// A table cell: fixed with 6 decimals while that shows the value well, else exponent form;
// "n/a" for a term without finite value (tunes on a resonance).
std::string Cell(double x) {
  // Has to come first: a NaN fails the comparisons below and would be printed in fixed form as
  // "nan".
  if (!std::isfinite(x)) return "n/a";
  std::ostringstream s;
  s.imbue(std::locale::classic());
  const double a = std::abs(x);
  // Zero is excluded by its own test, as it is below 1e-3 yet reads best in fixed form. With 6
  // decimals 0.00012345 would shrink to 0.000123; the exponent form gives 1.234500e-04. At the
  // other end 12345678 becomes 1.234568e+07, while -9999999 in fixed form takes 15 characters and
  // still fits the columns of 16.
  if (a != 0.0 && (a < 1e-3 || a >= 1e7)) {
    s << std::scientific << std::setprecision(6) << x;
  } else {
    s << std::fixed << std::setprecision(6) << x;
  }
  return s.str();
}

void PrintTable(const ChromModel& chrom, std::ostream& os) {
  os << "periods " << chrom.periods << ", one-period tunes Qx " << Cell(chrom.qx) << ", Qy "
     << Cell(chrom.qy) << "\n";
  os << std::left << std::setw(6) << "index" << std::setw(16) << "name" << std::right << std::setw(16)
     << "real" << std::setw(16) << "imaginary" << std::setw(16) << "modulus" << "\n";
  for (int t = 0; t < kChromTermCount; ++t) {
    // The index t ties chrom.terms to kChromTerms, so both must keep the same order. It is also
    // the term number that the help texts use, from 0 to 25.
    const Cplx v = chrom.terms[static_cast<size_t>(t)];
    os << std::left << std::setw(6) << t << std::setw(16) << kChromTerms[static_cast<size_t>(t)].name
       << std::right << std::setw(16) << Cell(v.real()) << std::setw(16) << Cell(v.imag())
       << std::setw(16) << Cell(std::abs(v)) << "\n";
  }
}

void PrintJson(const ChromModel& chrom, std::ostream& os) {
  Json terms = Json::array();
  for (int t = 0; t < kChromTermCount; ++t) {
    const Cplx v = chrom.terms[static_cast<size_t>(t)];
    // The name comes from TermKeyName, with single blanks, whereas the table prints the name as
    // kChromTerms holds it. The numbers go in as they are, without the rounding that Cell does.
    terms.push_back({{"index", t}, {"name", TermKeyName(t)}, {"re", v.real()}, {"im", v.imag()}, {"abs", std::abs(v)}});
  }
  os << JsonLine({{"periods", chrom.periods}, {"qx", chrom.qx}, {"qy", chrom.qy}, {"terms", std::move(terms)}}) << "\n";
}

// Builds the model in three steps whose order matters: ChromInit finds the periodic solution and
// collects the data of one period, SetPeriods may change the number of periods, and EvaluateTerms
// computes the terms that the printers read. Without a periodic solution, or without a valid fit
// when one is asked for, it gives kExitUserError and prints no terms.
int RunRdt(const ParsedArgs& args, Streams io) {
  // Left empty when the option is absent, since 0 cannot stand for that: it is a valid request for
  // the form of an infinite ring. Empty keeps the number of periods of the lattice.
  std::optional<int> periods;
  // A whole number of 0 or more: checked by the option's declaration.
  if (const std::optional<std::string> p = args.Value("--periods")) periods = static_cast<int>(*ParseNumber(*p));
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], args.Value("--segment").value_or(""), io)) {
    return kExitUserError;
  }
  ChromOptions options;
  // One option sets both flags, so the tune shifts with amplitude and the second-order terms are
  // switched on or off together.
  options.incqxx = options.incoct = args.Has("--second-order");
  options.inccr2 = args.Has("--chromaticity-fit");
  ChromModel chrom;
  {
    // The progress lines go to stderr, so that stdout holds only the table or the JSON object.
    StreamLogSink sink(io.err);
    // Routes the log only within this block, that is for ChromInit. Declared after sink, route is
    // destroyed before it.
    ScopedLogSink route(workspace.log, sink);
    ChromInit(chrom, workspace.lattice, options, workspace.log, nullptr);
  }
  if (!chrom.periodicFound) return kExitUserError;  // ChromInit said so on stderr
  // Has to come before EvaluateTerms, because the terms are those of the whole ring and depend on
  // the number of periods.
  if (periods) {
    SetPeriods(chrom, *periods);
  }
  // The fit counts only when it was asked for; without --chromaticity-fit an invalid one is no
  // error.
  if (options.inccr2 && !chrom.fit.valid) {
    io.err << "zan rdt: the chromaticity fit found no periodic solution off momentum\n";
    return kExitUserError;
  }
  EvaluateTerms(chrom);
  if (args.Has("--json")) {
    PrintJson(chrom, io.out);
  } else {
    PrintTable(chrom, io.out);
  }
  return kExitOk;
}

}  // namespace

// RunRdt dereferences and casts the value of --periods without a test, relying on the declaration
// here as a whole number from 0 to 1e6. A wider range or another kind would need a check there.
Command RdtCommand() {
  return {"rdt", "resonance driving terms, tune shifts with amplitude, chromaticities",
          "Usage: zan rdt LATTICE [--segment NAME] [--periods P] [--second-order]\n"
          "                       [--chromaticity-fit] [--json]\n\n"
          "Finds the periodic solution, collects the sextupole kicks and octupoles of one\n"
          "period and prints the 26 terms of the sextupole design (index, name, real and\n"
          "imaginary part, modulus) for the ring of P periods (default: the lattice's NPER;\n"
          "0 gives the resonance-denominator form of an infinite ring).\n",
          {SegmentOption(),
           {"--periods", true, {ValueKind::kWhole, 1, 1, 0.0, 1e6}, "P", "number of periods of the ring"},
           {"--second-order", false, {}, "",
            "tune shifts with amplitude (terms 12..14, per 2J) and the second-order terms 15..22 (sextupole pairs "
            "plus octupoles)"},
           {"--chromaticity-fit", false, {}, "",
            "linear, quadratic and cubic chromaticities (terms 0, 1, 10, 11, 23, 24) from the tunes at four "
            "momenta; without it terms 0 and 1 are the analytic linear chromaticities"},
           JsonOption("one JSON object: periods, qx, qy (one period) and terms, a list of {index, name, re, im, "
                      "abs}; a name has single blanks (\"Qx H21000\")")},
          RunRdt,
          1,
          "Terms 7..9 hold the sextupole parts. Exit status 1 when the lattice has no\n"
          "periodic solution.\n"};
}

}  // namespace zan::cli
