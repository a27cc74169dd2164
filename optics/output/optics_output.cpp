/*
 * Writes two sets of optics files, text tables and gnuplot input, from a computed optics table and
 * its lattice. The entry points at the end first sample the curves of column 0, then hand the
 * points to a set writer. A set writer builds a common base name and passes a text callback for
 * each of its files to one helper, which records the outcome in the set's result. The two sets do
 * not depend on each other's result.
 */
#include "optics/output/optics_output.h"

#include <functional>

#include "core/files/atomic_file.h"
#include "core/files/document.h"
#include "core/text/text_output.h"
#include "core/settings/paths.h"
#include "optics/output/optics_output_fields.h"
#include "optics/output/optics_output_gnuplot.h"
#include "optics/output/optics_output_text.h"

namespace zan {
namespace {

using FileText = std::function<void(TextOutput&)>;

// Writes one file of an output set, its text handed to the file in chunks as it is made; a
// failure is logged and makes the set incomplete.
bool WriteOutputFile(const std::string& path, const FileText& write, OpticsOutputResult& result, MessageLog& log) {
  // The flag is only ever lowered here, so one failed file leaves the set marked incomplete even
  // when later files succeed. The list of written paths can therefore be non-empty while ok is
  // false.
  if (!WriteFileInChunks(path, write)) {
    log.Log(kLogError, "could not write " + path);
    result.ok = false;
    return false;
  }
  result.written.push_back(path);
  return true;
}

// The points come back empty when sampling is off or when column 0 holds fewer rows than the
// lattice positions plus one; the curve files are then still written, just without sampled points.
std::vector<SamplePoint> SampledColumnZero(const OpticsTable& table, const LatticeModel& model,
                                           const OpticsOutputOptions& options) {
  return FineSampling(table, 0, model, options.nonlinearKicks, options.sampling);
}

OpticsOutputResult WriteTextSet(const OpticsTable& table, const LatticeModel& model,
                                const OpticsOutputOptions& options, const std::vector<SamplePoint>& points,
                                MessageLog& log) {
  OpticsOutputResult result;
  // Must start as true, because the default is false and the helper never raises it.
  result.ok = true;
  const std::string base = OpticsOutputBase(model, options.directory);
  const LatticeSummary& summary = CurrentSummary(table);
  // Without the parameter file the set is abandoned rather than written elsewhere.
  if (!WriteOutputFile(base + "_data.txt", [&](TextOutput& out) { out.Append(LatticeParameterText(summary, model)); },
                       result, log)) {
    // Returns with ok false, no message and no paths. WriteOpticsFiles still goes on to the
    // gnuplot set after this.
    return result;
  }
  WriteOutputFile(base + "_data.html", [&](TextOutput& out) {
    out.Append(LatticeParameterHtml(summary, model, FileNameStem(model.latticeFileName)));
  }, result, log);
  // The return value is ignored from here on: a failure is already in the result, and the
  // remaining files are still attempted.
  WriteOutputFile(base + "_beta.txt", [&](TextOutput& out) {
    WriteBetaText(out, table, model, points, options.sampling);
  }, result, log);
  WriteOutputFile(base + "_mag.txt", [&](TextOutput& out) { WriteMagnetText(out, model); }, result, log);
  if (result.ok) {
    result.message = "Lattice parameters, betas and magnet data written to " + base + "_data/_beta/_mag.txt";
  }
  return result;
}

OpticsOutputResult WriteGnuplotSet(const OpticsTable& table, const LatticeModel& model,
                                   const OpticsOutputOptions& options, const std::vector<SamplePoint>& points,
                                   MessageLog& log) {
  OpticsOutputResult result;
  result.ok = true;
  const std::string base = OpticsOutputBase(model, options.directory);
  WriteOutputFile(base + "_mcod.out", [&](TextOutput& out) { WriteMagnetCodeText(out, table, model); }, result,
                  log);
  WriteOutputFile(base + "_beta.out", [&](TextOutput& out) { WriteSampledCurves(out, points); }, result, log);
  // The script gets the bare lattice name instead of the base, so the file names inside it carry
  // no directory. Its axis ranges come from the same points that went into the curve file.
  WriteOutputFile(base + "_beta.gp", [&](TextOutput& out) {
    out.Append(BetaGnuplotScript(FileNameStem(model.latticeFileName), ExtentOf(points, options.sampling)));
  }, result, log);
  if (result.ok) result.message = "Data exported for GNUplot postprocessing (.gp, .out)";
  return result;
}

}  // namespace

// The working directory is put in front unchanged, so it must already end in a separator; only a
// directory given by the caller goes through DirectoryText.
std::string OpticsOutputBase(const LatticeModel& model, const std::string& directory) {
  const std::string folder = directory.empty() ? model.workingDirectory : DirectoryText(directory);
  return folder + FileNameStem(model.latticeFileName);
}

OpticsOutputResult WriteOpticsText(const OpticsTable& table, const LatticeModel& model,
                                   const OpticsOutputOptions& options, MessageLog& log) {
  return WriteTextSet(table, model, options, SampledColumnZero(table, model, options), log);
}

OpticsOutputResult WriteGnuplotFiles(const OpticsTable& table, const LatticeModel& model,
                                     const OpticsOutputOptions& options, MessageLog& log) {
  return WriteGnuplotSet(table, model, options, SampledColumnZero(table, model, options), log);
}

std::array<OpticsOutputResult, 2> WriteOpticsFiles(const OpticsTable& table, const LatticeModel& model,
                                                   const OpticsOutputOptions& options, MessageLog& log) {
  const std::vector<SamplePoint> points = SampledColumnZero(table, model, options);
  // A braced list is evaluated from left to right, so the text set's files and log lines come
  // before those of the gnuplot set.
  return {WriteTextSet(table, model, options, points, log), WriteGnuplotSet(table, model, options, points, log)};
}

}  // namespace zan
