// zan chroma LATTICE --families F1,F2: corrects the linear ring chromaticity with two sextupole
// families, as the sextupole window's chromaticity correction does, and repeats the correction
// on the chromaticity of the optics (sextupole kicks on) until both agree with the target.
#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "nonlinear/chroma_families.h"
#include "cli/commands/commands.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "core/model/confirm.h"
#include "core/text/format.h"
#include "core/text/json_text.h"

namespace zan::cli {
namespace {

// Splits "a,b" into its two parts; nothing unless there are exactly two non-empty ones.
std::optional<std::pair<std::string, std::string>> SplitPair(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  std::string a = text.substr(0, comma), b = text.substr(comma + 1);
  if (a.empty() || b.empty()) return std::nullopt;
  return std::pair{a, b};
}

std::optional<double> Number(const std::string& text) {
  double x = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Repeated corrections of the file text stop when it gives the target this closely (the
// correction's own tolerance; the file keeps every digit of the strengths, so one round does).
constexpr double kFileTolerance = 1e-9;
constexpr int kMaxFileRounds = 4;

// The correction with the log's lines and the reason of a failure on io.err.
std::optional<ChromaCorrected> CorrectModel(LatticeModel& model, MessageLog& log,
                                            const std::pair<std::string, std::string>& names,
                                            const double (&target)[2], Streams io) {
  StreamLogSink sink(io.err);
  ScopedLogSink route(log, sink);
  std::string error;
  std::optional<ChromaCorrected> c = CorrectChromaticityWithFamilies(model, log, names, target, error);
  if (!c && !error.empty()) io.err << "zan chroma: " << error << "\n";
  return c;
}

int RunChroma(const ParsedArgs& args, Streams io) {
  const std::optional<std::string> familyText = args.Value("--families");
  const auto names = familyText ? SplitPair(ToUpper(*familyText)) : std::nullopt;
  if (!names) {
    io.err << "zan chroma: --families needs two sextupole families, as SF,SD\n";
    return kExitUsage;
  }
  double target[2] = {0.0, 0.0};
  if (const std::optional<std::string> t = args.Value("--target")) {
    const auto parts = SplitPair(*t);
    const std::optional<double> x = parts ? Number(parts->first) : std::nullopt;
    const std::optional<double> y = parts ? Number(parts->second) : std::nullopt;
    if (!x || !y) {
      io.err << "zan chroma: --target needs two numbers XI_X,XI_Y, not \"" << *t << "\"\n";
      return kExitUsage;
    }
    target[0] = *x;
    target[1] = *y;
  }
  const std::optional<std::string> out = args.Value("-o");
  if (out && out->empty()) {
    io.err << "zan chroma: -o needs a file name\n";
    return kExitUsage;
  }

  Workspace workspace;
  const std::string segment = args.Value("--segment").value_or("");
  if (!LoadLattice(workspace, args.positional[0], segment, io)) return kExitUserError;
  LatticeModel model = workspace.lattice;
  std::optional<ChromaCorrected> result;
  std::string text;
  std::vector<std::string> notes;  // how the strengths defined by variables were written
  for (int round = 0;; ++round) {
    result = CorrectModel(model, workspace.log, *names, target, io);
    if (!result) return kExitUserError;
    if (!out) break;
    // The file holds the strengths rounded to its number format; the correction is repeated
    // on the lattice as read back from that text until the text itself gives the target.
    FixedAnswer yes(Answer::kYes);  // the new strengths go into the definitions
    notes.clear();
    CommitOrRevert(model, yes, &notes);
    model.latticeFileName = *out;
    text = GenerateLatticeText(model, LatticeFormat::kZan);
    LatticeModel reread;
    reread.workingDirectory = model.workingDirectory;
    MessageLog quiet;
    CollectingLogSink sink;
    quiet.SetSink(&sink);
    ReadAndExpandLattice(*out, text, reread, quiet, segment);
    result->chromaticity = OpticsChromaticity(reread);
    const bool onTarget = std::abs(result->chromaticity.x - target[0]) <= kFileTolerance &&
                          std::abs(result->chromaticity.y - target[1]) <= kFileTolerance;
    if (onTarget || round == kMaxFileRounds) break;
    model = std::move(reread);
  }

  if (args.Has("--json")) {
    Json families = Json::object();
    for (int i = 0; i < 2; ++i) families[result->names[i]] = result->strength[i];
    io.out << JsonLine({{"families", std::move(families)},
                        {"chromaticity", {result->chromaticity.x, result->chromaticity.y}}})
           << "\n";
  } else {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << std::setprecision(10);
    for (int i = 0; i < 2; ++i) {
      line << std::left << std::setw(12) << result->names[i] << " b3L = " << result->strength[i] << "\n";
    }
    line << "chromaticity " << result->chromaticity.x << ", " << result->chromaticity.y << "\n";
    io.out << line.str();
  }
  if (out) {
    if (!WriteLowerCaseFile(*out, text)) {
      io.err << "zan chroma: could not write " << *out << "\n";
      return kExitUserError;
    }
    for (const std::string& note : notes) io.err << "zan chroma: " << note << "\n";
  }
  return kExitOk;
}

}  // namespace

Command ChromaCommand() {
  return {"chroma", "correct the linear chromaticity with two sextupole families",
          "Usage: zan chroma LATTICE --families F1,F2 [--target XI_X,XI_Y] [-o FILE] [--json]\n\n"
          "Sets the strengths of the two sextupole families so that the ring chromaticities of\n"
          "the optics (periodic solution, sextupole kicks on) take the target values, prints\n"
          "the two integrated strengths b3L (slices times b3L of one slice) and the\n"
          "chromaticities reached, and writes the corrected lattice with -o.\n",
          {{"--families", true, {ValueKind::kText}, "F1,F2", "the element names of the two sextupole families"},
           {"--target", true, {}, "XI_X,XI_Y", "ring chromaticities to reach (default 0,0)"},
           SegmentOption(),
           {"-o", true, {ValueKind::kText}, "FILE", "write the corrected lattice to FILE in ZAN's own format"},
           JsonOption("one JSON object: families {NAME: b3L} and chromaticity [x, y]")},
          RunChroma,
          1,
          "Exit status 1 when a family is unknown or not a sextupole, when the two families\n"
          "cannot correct the chromaticity (singular matrix), or when the lattice has no\n"
          "periodic solution.\n"};
}

}  // namespace zan::cli
