// zan touschek LATTICE: beam parameters, RF bucket and the Touschek and residual-gas lifetimes
// of a ring, with the momentum acceptance from the linear estimate and, on request, from
// tracking, as the Touschek window computes them.
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/jobs/optics_job.h"
#include "cli/jobs/touschek_inputs.h"
#include "cli/support/output_directory.h"
#include "cli/support/result_files.h"
#include "core/settings/settings_keys.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/output/optics_output.h"
#include "tracking/touschek/touschek_files.h"
#include "tracking/touschek/touschek_study.h"

namespace zan::cli {
namespace {

// An absent value becomes JSON null rather than 0, so a lifetime that was not computed cannot be
// mistaken for a real one. A present value is multiplied by `scale`: 7200 s with 1/3600 gives 2 h.
Json OptionalJson(const std::optional<double>& x, double scale) { return x ? Json(*x * scale) : Json(nullptr); }

// Writes the same output array twice: by display label in display units, and by the fixed keys of
// kTouschekSiOutputs after scaling with toSi. Scripts that need stable units should read the
// second object.
void PrintJson(const TouschekStudy& study, std::ostream& os) {
  const auto outputs = study.Outputs();
  Json labelled = Json::object();
  // Values and labels are paired by index only, so Outputs() and kTouschekOutputs must keep the
  // same order and kTouschekOutputs must be at least as long.
  for (size_t i = 0; i < outputs.size(); ++i) labelled[std::string(kTouschekOutputs[i].label)] = outputs[i];
  Json parameters = Json::object();
  // Here each entry names its output through an enum value used as the index, so this table may
  // have its own order and need not hold every output.
  for (const TouschekSiOutput& o : kTouschekSiOutputs) {
    parameters[o.key] = outputs[static_cast<size_t>(o.output)] * o.toSi;
  }
  // The tracked acceptances are written as null unless the study holds a valid dynamic result, so
  // untracked samples do not show numbers that look like measured limits.
  const bool dynamic = study.DynamicValid();
  Json samples = Json::array();
  for (const TouschekSample& t : study.Samples()) {
    samples.push_back({{"s", t.s},
                       {"ma_lin", t.maLin},
                       {"ma_pos", dynamic ? Json(t.maPos) : Json(nullptr)},
                       {"ma_neg", dynamic ? Json(t.maNeg) : Json(nullptr)}});
  }
  // The two totals are passed on in hours, while the single contributions are divided by 3600 to
  // turn seconds into hours. A change of unit in TouschekLifetimes has to be followed here factor
  // by factor.
  const TouschekLifetimes& l = study.Lifetimes();
  const Json json = {{"outputs", std::move(labelled)},
                     {"parameters", std::move(parameters)},
                     {"lifetime_linear_h", l.totalLinearHours},
                     {"lifetime_dynamic_h", OptionalJson(l.totalDynamicHours, 1.0)},
                     {"touschek_linear_h", l.touschekLinear / 3600.0},
                     {"touschek_dynamic_h", OptionalJson(l.touschekDynamic, 1.0 / 3600.0)},
                     {"gas_elastic_h", l.elastic / 3600.0},
                     {"gas_bremsstrahlung_h", OptionalJson(l.bremsstrahlung, 1.0 / 3600.0)},
                     {"warnings", study.Warnings()},
                     {"samples", std::move(samples)}};
  os << JsonLine(json) << "\n";
}

// A missing lifetime is shown as a dash, the text counterpart of the null in the JSON form.
std::string Hours(const std::optional<double>& hours) { return hours ? FormatFixed(*hours, 15, 3) : "-"; }

void PrintText(const TouschekStudy& study, std::ostream& os) {
  const auto outputs = study.Outputs();
  for (size_t i = 0; i < outputs.size(); ++i) {
    // As in PrintJson, the index ties the value to its label, here also to the precision and
    // decimals it is printed with.
    const TouschekOutputInfo& info = kTouschekOutputs[i];
    os << std::left << std::setw(32) << info.label << std::right << " "
       << (std::isfinite(outputs[i]) ? FormatFixed(outputs[i], info.precision, info.decimals) : "-") << "\n";
  }
  os << std::left << std::setw(32) << "T linear [h]" << std::right << " "
     << Hours(study.Lifetimes().totalLinearHours) << "\n";
  os << std::left << std::setw(32) << "T dynamic [h]" << std::right << " "
     << Hours(study.Lifetimes().totalDynamicHours) << "\n";
}

// Runs from the cheap checks to the expensive work: required options, lattice, remaining inputs,
// optional tracking, files, then the printed result. Results go to io.out and messages to io.err,
// so the JSON on standard output stays parseable. The lattice path is taken from positional[0]
// without a check, so the argument count must be settled before the call.
int RunTouschek(const ParsedArgs& args, Streams io) {
  // Checked against ThreadsOption by the parser: a whole number from 0 to 1024.
  const int threads = static_cast<int>(ParseNumber(args.Value("--threads").value_or("0")).value_or(0.0));
  // Tested before the lattice is read, so a call without the RF options ends as a usage error
  // whatever state the lattice file is in.
  if (!HasRfInputs(args, "touschek", "", io.err)) return kExitUsage;
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  SettingsStore settings;
  RegisterAllSettings(settings);
  // The inputs start from the registered defaults and the lattice's energy; ReadTouschekInputs
  // later receives the same object and changes it according to the command line.
  TouschekInputs inputs = TouschekInputsFromSettings(settings, workspace.lattice.glob.energy);
  // The study on the default inputs gives the circumference the resolution ds is checked with.
  TouschekStudy study(workspace.lattice, inputs);
  if (!ReadTouschekInputs(args, inputs, study.Beam().circumference, "touschek", io.err)) return kExitUsage;
  // The study was built before the options were read, so every listed input is handed over again.
  // This has to come before Failure() and Warnings(), which should speak about the values of this
  // run and not the defaults.
  for (const TouschekInputOption& o : kTouschekInputOptions) study.SetInput(o.input, inputs[o.input]);
  if (const std::string failure = study.Failure(); !failure.empty()) {
    io.err << "zan touschek: " << failure << "\n";
    return kExitUserError;
  }
  for (const std::string& warning : study.Warnings()) io.err << "zan touschek: warning: " << warning << "\n";
  // Remembered instead of returning at once: after Ctrl-C the linear results are still printed,
  // but no file is written and the exit status reports the interruption.
  bool interrupted = false;
  if (args.Has("--track")) {
    InterruptibleWork work(io.err, "samples");
    const ParallelOptions options = work.Options(threads);
    const AcceptanceResult result =
        work.Run([&] { return TrackMomentumAcceptance(study.Model(), study.Search(false), options); });
    // Applied even when the tracking was cut short; PrintJson then relies on DynamicValid() and on
    // the optional lifetimes to tell whether there are dynamic values to show.
    study.ApplyAcceptance(result);
    if (!result.complete) {
      interrupted = true;
      io.err << "zan touschek: interrupted; " << work.Done() << " of " << work.Total()
             << " samples tracked, the dynamic acceptance is not valid\n";
    }
  }
  const std::optional<std::string> dir = OutputDirectory(args, "touschek", io.err);
  // No value at all is a failure, whereas an empty directory is a valid answer that goes on to the
  // default place beside the lattice file.
  if (!dir) return kExitUserError;
  const std::string base = OpticsOutputBase(workspace.lattice, *dir);
  ResultFiles files("touschek", io.err);
  // With a base of "ring" the table goes to ring_touschek.txt, and ring_zaplat.dat follows only
  // when a directory was given. `paths` is kept beside `files` for the messages after the commit.
  std::vector<std::string> paths{base + "_touschek.txt"};
  files.AddText(paths.back(), TouschekTableText(study));
  if (!dir->empty()) {
    paths.push_back(base + "_zaplat.dat");
    // The lattice path is made absolute first, so the text passed on does not depend on the
    // directory the command was started from.
    files.AddText(paths.back(), ZaplatText(study, std::filesystem::absolute(args.positional[0]).string()));
  }
  // After an interruption the collected files are dropped, and the false returned then is no
  // error. Without one, false means that writing failed, and the command ends before any result is
  // printed.
  if (files.Commit(!interrupted)) {
    for (const std::string& path : paths) io.err << "Data saved to text file " << path << "\n";
  } else if (!interrupted) {
    return kExitUserError;
  }
  if (args.Has("--json")) {
    PrintJson(study, io.out);
  } else {
    PrintText(study, io.out);
  }
  // An interrupted run has printed its linear results by now but still ends with the error status,
  // so a script does not take it for a complete one.
  return interrupted ? kExitUserError : kExitOk;
}

}  // namespace

// Joins the options in the order segment, study inputs, then the command's own. The study inputs
// come from TouschekInputOptionSpecs, so an input added there appears among the options without a
// change here; the usage text below is written by hand and needs its own edit.
Command TouschekCommand() {
  std::vector<OptionSpec> options = {SegmentOption()};
  const std::vector<OptionSpec> inputs = TouschekInputOptionSpecs();
  options.insert(options.end(), inputs.begin(), inputs.end());
  const std::vector<OptionSpec> more = {
      {"--track", false, {}, "", "momentum acceptance by tracking as well"},
      ThreadsOption(),
      OutOption("write the files into DIR, and also LATTICE_zaplat.dat (the input of the Touschek code ZAPLAT)"),
      JsonOption("one JSON object: outputs {label: value} (the 13 outputs in display units), parameters (periods, "
                 "circumference [m], energy_loss_eV, energy_spread and momentum_acceptance [fractions], "
                 "emittance_x, emittance_y [m rad], bunch_charge [C], bunch_length [m], synchrotron_tune), "
                 "lifetime_linear_h, lifetime_dynamic_h, touschek_linear_h, touschek_dynamic_h, gas_elastic_h, "
                 "gas_bremsstrahlung_h, warnings [text], samples [{s, ma_lin, ma_pos, ma_neg}]; the dynamic values "
                 "are null without --track")};
  options.insert(options.end(), more.begin(), more.end());
  return {"touschek", "Touschek and residual-gas lifetimes with the local momentum acceptance",
          "Usage: zan touschek LATTICE --voltage MV --harmonic H [--segment NAME]\n"
          "                            [--coupling PERCENT] [--current MA] [--bunches N] [--ds M]\n"
          "                            [--dpp-resolution PERCENT] [--turns N] [--gas-z Z]\n"
          "                            [--gas-n N] [--pressure PBAR] [--track] [--threads N]\n"
          "                            [--out DIR] [--json]\n\n"
          "Samples one period every ds metres (in every element of length), computes beam sizes,\n"
          "bunch volume and the linear momentum acceptance from the apertures, dispersion and the\n"
          "chromatic invariant H, limits it by the RF bucket and integrates the local Touschek loss\n"
          "rate; adds the lifetimes from elastic scattering and bremsstrahlung on residual gas.\n"
          "With --track the momentum acceptance of each side is also found by tracking particles\n"
          "started on the reference orbit (wherever H changes), and the dynamic lifetime computed\n"
          "with each side's own acceptance.\n",
          options,
          RunTouschek,
          1,
          "Ctrl-C during the tracking ends it: the linear results are printed, the dynamic ones\n"
          "are null, no file is written (those of an earlier run stay) and the exit status is 1.\n\n"
          "The RF options are required: no default voltage or harmonic number suits every ring.\n"
          "Without a periodic solution, for a lattice of zero length, or when the voltage does not\n"
          "exceed the energy loss per turn (\"no RF bucket: the voltage X MV is below the energy\n"
          "loss per turn Y MV\") nothing is computed and the exit status is 1. A bucket height above\n"
          "100 % is taken as 100 % by the Touschek formulas, and from 61.5 % on the gas\n"
          "bremsstrahlung formula ends (its lifetime is null and left out of the total); both\n"
          "with a warning on stderr.\n\n"
          "Values outside an input's range are brought into it. The sample table is written as\n"
          "LATTICE_touschek.txt beside the lattice file (or into DIR).\n"};
}

}  // namespace zan::cli
