/*
 * Writes the computed optics of a lattice to disk as one of two sets, a text and HTML set or a set
 * for gnuplot. Both functions derive a common base path, let the text builders compose each file
 * in memory, and pass the result to WriteOutputFile. That helper collects the written paths and
 * clears the success flag in the shared result, and the closing message is set when no file of the
 * set has failed.
 */
#include "optics/optics_output.h"

#include "core/files/atomic_file.h"
#include "core/files/document.h"
#include "core/settings/paths.h"
#include "optics/optics_output_fields.h"
#include "optics/optics_output_gnuplot.h"
#include "optics/optics_output_text.h"

namespace zan {
namespace {

// Writes one file of an output set; a failure is logged and makes the set incomplete.
bool WriteOutputFile(const std::string& path, const std::string& text, OpticsOutputResult& result,
                     MessageLog& log) {
  if (!WriteFileAtomically(path, text)) {
    log.Log(kLogError, "could not write " + path);
    result.ok = false;
    return false;
  }
  // Lists the files actually written, so after a partial failure the caller can still see which
  // ones exist.
  result.written.push_back(path);
  return true;
}

std::vector<SamplePoint> SampledColumnZero(const OpticsTable& table, const LatticeModel& model,
                                           const OpticsOutputOptions& options) {
  // The 0 selects the same optics column that ColumnZeroRow reads for the tables, so curves and
  // tables describe the same solution.
  return FineSampling(table, 0, model, options.nonlinearKicks, options.sampling);
}

}  // namespace

std::string OpticsOutputBase(const LatticeModel& model, const std::string& directory) {
  // Folder and stem are joined without a separator, so the folder text has to end with one. An
  // empty directory argument means the model's working directory.
  const std::string folder = directory.empty() ? model.workingDirectory : DirectoryText(directory);
  return folder + FileNameStem(model.latticeFileName);
}

OpticsOutputResult WriteOpticsText(const OpticsTable& table, const LatticeModel& model,
                                   const OpticsOutputOptions& options, MessageLog& log) {
  OpticsOutputResult result;
  result.ok = true;
  const std::string base = OpticsOutputBase(model, options.directory);
  const LatticeSummary& summary = CurrentSummary(table);
  // Without the parameter file the set is abandoned rather than written elsewhere.
  if (!WriteOutputFile(base + "_data.txt", LatticeParameterText(summary, model), result, log)) return result;
  // From here on a failure no longer ends the set: the remaining files are still tried, and the
  // result keeps ok = false.
  WriteOutputFile(base + "_data.html",
                  LatticeParameterHtml(summary, model, FileNameStem(model.latticeFileName)), result, log);
  const std::vector<SamplePoint> points = SampledColumnZero(table, model, options);
  WriteOutputFile(base + "_beta.txt", BetaText(table, model, points, options.sampling), result, log);
  WriteOutputFile(base + "_mag.txt", MagnetText(model), result, log);
  if (result.ok) {
    result.message = "Lattice parameters, betas and magnet data written to " + base + "_data/_beta/_mag.txt";
  }
  return result;
}

OpticsOutputResult WriteGnuplotFiles(const OpticsTable& table, const LatticeModel& model,
                                     const OpticsOutputOptions& options, MessageLog& log) {
  OpticsOutputResult result;
  result.ok = true;
  const std::string base = OpticsOutputBase(model, options.directory);
  // Sampled once for both the curve file and the extent given to the script, so the plot ranges
  // belong to the data written.
  const std::vector<SamplePoint> points = SampledColumnZero(table, model, options);
  WriteOutputFile(base + "_mcod.out", MagnetCodeText(table, model), result, log);
  WriteOutputFile(base + "_beta.out", SampledCurveText(points), result, log);
  WriteOutputFile(base + "_beta.gp",
                  BetaGnuplotScript(FileNameStem(model.latticeFileName), ExtentOf(points, options.sampling)),
                  result, log);
  // On failure the message is not set; the reason for each file is in the log.
  if (result.ok) result.message = "Data exported for GNUplot postprocessing (.gp, .out)";
  return result;
}

}  // namespace zan
