/*
 * Draws ensemble charts into picture files. WriteEnsemblePictures picks the charts the records
 * have data for and passes each to WriteChartPictures, which writes it in every format this build
 * supports. A failed picture is reported and remembered in the result, but the remaining ones are
 * still attempted.
 */
#include "cli/commands/ensemble_pictures.h"

#include <algorithm>
#include <string>

#include "cli/jobs/ensemble_charts.h"
#include "cli/support/picture_file.h"
#include "plot/pictures/ensemble_plot.h"

namespace zan::cli {

namespace {

using Json = nlohmann::ordered_json;
using Records = EnsembleRecords;

// The pictures' size in pixels.
constexpr int kWidth = 800, kHeight = 450;

}  // namespace

bool WriteChartPictures(const std::filesystem::path& stem, const EnsembleChart& chart, const std::string& command,
                        std::ostream& err) {
  // The size and the resolution grow by the same factor, so an enlarged canvas shows the same
  // layout in finer detail: factor 2 gives 1600 x 900.
  const PictureDrawing draw = [&chart](Canvas& canvas, int factor) {
    VPlot plot(canvas);
    plot.SetResolution(factor, factor);
    plot.SetSize(kWidth * factor, kHeight * factor);
    DrawEnsembleChart(plot, chart);
  };
  bool ok = true;
  for (const PictureFormat format : {PictureFormat::kWmf, PictureFormat::kSvg, PictureFormat::kPng}) {
    if (PictureFormatRefusal(format)) continue;  // SVG and PNG need the Qt back end
    std::string error, extension = PictureFormatName(format);
    // Setting bit 0x20 turns an ASCII capital into its small letter ('W' 0x57 becomes 'w' 0x77),
    // which is enough for these format names.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    if (!WritePicture(stem.string() + "." + extension, format, kWidth, kHeight, draw, error)) {
      err << "zan " << command << ": " << error << "\n";
      ok = false;
    }
  }
  return ok;
}

bool WriteEnsemblePictures(const std::filesystem::path& dir, const Records& records, const Json& design,
                           DaPlane plane, std::ostream& err) {
  bool ok = WriteChartPictures(dir / "ensemble_beta_beating", EnsembleBetaBeatingChart(records), "ensemble", err);
  if (AnyRecordHas(records, "da")) {
    // The call stands left of `&& ok` on purpose: the other way round, one earlier failure would
    // skip this picture.
    ok = WriteChartPictures(dir / "ensemble_da", EnsembleDaChart(records, design, plane), "ensemble", err) && ok;
  }
  if (AnyRecordHas(records, "touschek")) {
    ok = WriteChartPictures(dir / "ensemble_momentum_acceptance", EnsembleAcceptanceChart(records, design),
                            "ensemble", err) &&
         ok;
    ok = WriteChartPictures(dir / "ensemble_lifetime", EnsembleLifetimeChart(records, design), "ensemble", err) && ok;
  }
  return ok;
}

}  // namespace zan::cli
